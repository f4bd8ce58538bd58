// The per-application profile rules dialog on the build's default skin and English texts: the
// rows come from the key store, Add offers the last other application, Apply writes only usable
// rules, Cancel keeps the stored ones, and the note names the desktop interface that shows the
// focused window, or says what is missing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "WindowFixture.h"
#include "core/lang/Language.h"
#include "core/platform/KeyStore.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

// Each test gets a fresh rules store seeded with `firefox` on profile index 1 and the
// leave-profile default. Settings and language are loaded once, inside a temporary folder.
class RulesDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    std::unique_ptr<KeyStore> settings_;
    std::unique_ptr<Language> language_;
    std::unique_ptr<KeyStore> store_;
    ScriptedMessages messages_;

    // Builds a dialog on the build's Skins folder and language texts, with scripted messages, the
    // seeded store and a fixed suggestion. A missing skin picture fails the test instead of ending
    // the process. The dialog is opened before it is returned.
    std::unique_ptr<CKeyweave_DlgRules> Open(bool focusVisible = true,
                                             FocusBackend backend = FocusBackend::X11) {
        RulesDialogSetup setup;
        setup.skinFolder = BinDir() + "/Skins/";
        setup.lookup = [this] { return language_->Lookup(5); };
        setup.messages = &messages_;
        setup.rules = store_.get();
        setup.suggestedApp = [] { return std::string("steam_app_570"); };
        setup.focusVisible = focusVisible;
        setup.backend = backend;
        setup.exitProcess = [](int) { QFAIL("a skin picture of the build is missing"); };
        auto dialog = std::make_unique<CKeyweave_DlgRules>(std::move(setup));
        dialog->OpenModal();
        return dialog;
    }
    // Asserts the button exists, is visible and is enabled before clicking its centre. A failed
    // check returns from this helper, not from the calling test.
    static void Click(CKeyweave_DlgRules& d, int id) {
        CPngButton* b = d.Button(id);
        QVERIFY(b != nullptr && b->isVisible() && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // The profile choice is the item widget in column 1 of a row; `qobject_cast` yields null if it
    // is not a combo box.
    static QComboBox* ProfileBox(CKeyweave_DlgRules& d, int row) {
        return qobject_cast<QComboBox*>(d.List()->itemWidget(d.List()->topLevelItem(row), 1));
    }
    // Saves a picture only when `BRINDLE_SHOT_DIR` is set, so normal runs write nothing.
    void Shot(QWidget& w, const char* name) {
        const QByteArray shots = qgetenv("BRINDLE_SHOT_DIR");
        if (!shots.isEmpty())
            w.grab().save(QDir(QString::fromUtf8(shots)).filePath(name));
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        // Redirects the private folders before any `KeyStore` is made, so every store opened below
        // lives under `root_`.
        UsePrivateFolders(root_.path());
        settings_ = std::make_unique<KeyStore>(kSettingsKeyPath);
        language_ = std::make_unique<Language>(BinDir().toStdString() + "/", *settings_);
    }
    void init() {
        // Resets both the scripted answers and the recorded messages, so nothing carries over
        // between tests.
        messages_ = ScriptedMessages();
        store_ = std::make_unique<KeyStore>(kRulesKeyPath);
        AppProfileRules rules;
        // Profile index 1 is shown as "Profile 2" in the list.
        rules.Set("firefox", 1);
        rules.defaultProfile = kLeaveProfile;
        QVERIFY(SaveAppProfileRules(*store_, rules));
    }

    void opens_withTheStoredRules() {
        auto d = Open();
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowTitle(), QString("Per-application profiles"));
        QCOMPARE(d->List()->topLevelItemCount(), 1);
        QCOMPARE(d->List()->topLevelItem(0)->text(0), QString("firefox"));
        QCOMPARE(ProfileBox(*d, 0)->currentText(), QString("Profile 2"));
        QCOMPARE(d->DefaultChoice()->currentText(), QString("Leave as is"));
        QVERIFY(d->FollowCheck()->isChecked());
        QCOMPARE(d->Note()->text(), QString("Focused window followed through X11"));
        // Apply stays disabled until something in the dialog changes.
        QVERIFY(!d->Button(CKeyweave_DlgRules::kApply)->isEnabled());
    }

    void addChangeApply_writesTheRules() {
        auto d = Open();
        Click(*d, CKeyweave_DlgRules::kAdd);
        QCOMPARE(d->List()->topLevelItemCount(), 2);
        // The new row starts with the last other application and is open for editing.
        QCOMPARE(d->List()->topLevelItem(1)->text(0), QString("steam_app_570"));
        // Add opens an inline editor on the new row, and Return commits the suggested name.
        auto* editor = d->List()->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr && editor->isVisible());
        QTest::keyClick(editor, Qt::Key_Return);
        // Combo index 2 is stored as profile 2, as checked below.
        ProfileBox(*d, 1)->setCurrentIndex(2);
        // Selects the default entry whose data is 0, which is stored as `defaultProfile` 0.
        d->DefaultChoice()->setCurrentIndex(d->DefaultChoice()->findData(0));
        QVERIFY(d->Button(CKeyweave_DlgRules::kApply)->isEnabled());
        Shot(*d, "rules-dialog.png");
        Click(*d, CKeyweave_DlgRules::kApply);
        QVERIFY(messages_.shown.empty());
        QVERIFY(!d->Button(CKeyweave_DlgRules::kApply)->isEnabled());

        const AppProfileRules stored = LoadAppProfileRules(*store_);
        QCOMPARE(stored.rules.size(), size_t(2));
        QCOMPARE(stored.rules[1].app, std::string("steam_app_570"));
        QCOMPARE(stored.rules[1].profile, 2);
        QCOMPARE(stored.defaultProfile, 0);

        // A second Add does not offer the same application again.
        Click(*d, CKeyweave_DlgRules::kAdd);
        // `steam_app_570` is already in the list, so the new row starts empty.
        QCOMPARE(d->List()->topLevelItem(2)->text(0), QString());
    }

    void emptyName_isRefusedWithAMessage_andNothingIsWritten() {
        auto d = Open();
        d->List()->setCurrentItem(d->List()->topLevelItem(0));
        // A name of only spaces counts as empty. OK must refuse it, keep the dialog open and leave
        // the store unchanged.
        d->List()->topLevelItem(0)->setText(0, "   ");
        Click(*d, 1); // OK
        QVERIFY(d->isVisible());
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(QString::fromStdU16String(messages_.shown[0]),
                 QString("An application name must not be empty, longer than 255 characters or "
                         "hold line breaks."));
        QCOMPARE(LoadAppProfileRules(*store_).rules[0].app, std::string("firefox"));
    }

    void removeThenCancel_keepsTheStoredRules_removeThenOk_dropsTheRule() {
        auto d = Open();
        d->List()->setCurrentItem(d->List()->topLevelItem(0));
        Click(*d, CKeyweave_DlgRules::kRemove);
        QCOMPARE(d->List()->topLevelItemCount(), 0);
        // With the only row gone nothing is selected, so Remove disables itself.
        QVERIFY(!d->Button(CKeyweave_DlgRules::kRemove)->isEnabled());
        Click(*d, 2); // Cancel
        QVERIFY(!d->isVisible());
        // Cancel closes the dialog without writing, so the stored rule remains.
        QCOMPARE(LoadAppProfileRules(*store_).rules.size(), size_t(1));

        // Reassigning `d` destroys the first dialog before the second is used.
        d = Open();
        d->List()->setCurrentItem(d->List()->topLevelItem(0));
        Click(*d, CKeyweave_DlgRules::kRemove);
        // The follow box starts checked, so this click clears it, and OK stores `follow` as false.
        QTest::mouseClick(d->FollowCheck(), Qt::LeftButton);
        Click(*d, 1); // OK
        QVERIFY(!d->isVisible());
        const AppProfileRules stored = LoadAppProfileRules(*store_);
        QVERIFY(stored.rules.empty());
        QVERIFY(!stored.follow);
    }

    void note_namesTheFocusSource_orWhatIsMissing_data() {
        QTest::addColumn<bool>("focusVisible");
        // The backend is passed as `int` and cast back in the test function.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("note");
        QTest::addRow("wlroots") << true << int(FocusBackend::Wlroots)
                                 << "Focused window followed through wlroots";
        QTest::addRow("KWin") << true << int(FocusBackend::KWin)
                              << "Focused window followed through KWin";
        // X11 with `focusVisible` false gives the note that only XWayland windows are seen.
        QTest::addRow("XWayland only")
            << false << int(FocusBackend::X11)
            << "Focused window followed through X11: only XWayland windows are seen; native "
               "Wayland windows need a wlroots compositor or KDE Plasma";
    }

    void note_namesTheFocusSource_orWhatIsMissing() {
        QFETCH(bool, focusVisible);
        QFETCH(int, backend);
        QFETCH(QString, note);
        auto d = Open(focusVisible, static_cast<FocusBackend>(backend));
        QVERIFY(d->Note()->isVisible());
        QCOMPARE(d->Note()->text(), note);
    }

    void withoutFocusInformation_theNoteSaysWhatIsNeeded() {
        auto d = Open(false, FocusBackend::None);
        QVERIFY(d->Note()->isVisible());
        QCOMPARE(d->Note()->text(),
                 QString("No desktop interface shows the focused window here: per-application "
                         "profiles need X11, a wlroots compositor (sway, labwc, river, Hyprland) "
                         "or KDE Plasma"));
        // The list makes room: nothing overlaps.
        QVERIFY(d->List()->geometry().bottom() < d->DefaultChoice()->geometry().top());
        // The note is the longest here, so the layout must still keep list, default choice, note
        // and buttons apart.
        QVERIFY(d->DefaultChoice()->geometry().bottom() < d->Note()->geometry().top());
        QVERIFY(d->Note()->geometry().bottom() < d->Button(CKeyweave_DlgRules::kAdd)->y());
        Shot(*d, "rules-dialog-no-x11.png");
    }

    void unwritableStore_saysSo_andKeepsTheEdits() {
        auto d = Open();
        // The key file's folder turned into a file: nothing can be written.
        const std::string file = store_->FilePath();
        QVERIFY(QFile::remove(QString::fromStdString(file)));
        QVERIFY(QDir().rmdir(QFileInfo(QString::fromStdString(file)).path()));
        QFile blocker(QFileInfo(QString::fromStdString(file)).path());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Click(*d, CKeyweave_DlgRules::kAdd);
        QTest::keyClick(d->List()->findChild<QLineEdit*>(), Qt::Key_Return);
        // Saving fails, so OK keeps the dialog open with one message and keeps both rows: the
        // stored one and the added one.
        Click(*d, 1); // OK
        QVERIFY(d->isVisible());
        QCOMPARE(messages_.shown.size(), size_t(1));
        QVERIFY(QString::fromStdU16String(messages_.shown[0]).contains("could not be saved"));
        QCOMPARE(d->List()->topLevelItemCount(), 2);
        // Removes the file that stood in for the folder before the test ends.
        QVERIFY(blocker.remove());
    }
};

QTEST_MAIN(RulesDialogTest)
#include "RulesDialog_test.moc"
