// The main window's clicks that open the key assignment dialog: a key button, an extra key and
// the Macros button (the ninth extra key in macro-only mode), against a virtual keyboard.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "core/config/ConfigImage.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

class CompositeFromWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    std::unique_ptr<KeyboardProcess> keyboard_;
    std::unique_ptr<WindowParts> parts_;
    ScriptedMessages messages_;
    MainShared shared_;
    std::unique_ptr<CKeyweaveDlg> window_;
    int exitCode_ = -1;

    // Clicks `controlId` in the main window; `inDialog` runs in the dialog it opens.
    bool ClickAndUse(int controlId, const std::function<void(Keyweave_DlgComposite&)>& inDialog) {
        bool opened = false;
        QTimer::singleShot(50, this, [&] {
            auto* d = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (d == nullptr)
                d = window_->findChild<Keyweave_DlgComposite*>();
            if (d == nullptr)
                return;
            opened = true;
            inDialog(*d);
            if (d->isVisible())
                d->reject();
        });
        CPngButton* button = window_->Button(controlId);
        if (controlId == ids::kMacroEditor) {
            // The fixture skin has no place for the Macros button: its command, as a click sends.
            window_->OnCommand(controlId);
        } else {
            if (button == nullptr || !button->isEnabled())
                return false;
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        return opened;
    }

    KeyEntry Entry(int index) {
        ConfigContext& live = window_->Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        return live.image->pages[window_->ActivePage()].entries[index];
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        UsePrivateFolders(root_.path());
        const QString program = root_.path() + "/program";
        MakeProgramFolder(program);
        // The key assignment dialog's skin: the build's default one.
        const QDir skins(BinDir() + "/Skins");
        for (const QString& name : skins.entryList(
                 {"Composite*", "key_*", "macro_*", "macro2_*", "media_*", "function_*"}))
            QFile::copy(skins.filePath(name), program + "/Skins/" + name);
        keyboard_ = std::make_unique<KeyboardProcess>(root_.path() + "/run/kbd.sock",
                                                      root_.path() + "/kbd.state");
        QVERIFY(keyboard_->Start());
        setenv("BRINDLE_DEVICE", keyboard_->Device().toUtf8().constData(), 1);
        parts_ = std::make_unique<WindowParts>();
        MainWindowSetup setup = parts_->Setup(root_.path(), program, messages_, shared_);
        setup.exitProcess = [this](int code) { exitCode_ = code; };
        setup.openDocument = [](const std::string&) { return 42; };
        setup.popupMenu = [](QMenu&) { return 0; };
        window_ = std::make_unique<CKeyweaveDlg>(setup);
        QVERIFY(window_->Initialise());
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible() && window_->Session()->Present(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 20000);
    }
    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }

    void keyButton_capsLockMadeCtrl_thenApplyWritesIt() {
        const int capsLock = 1069;
        const bool opened = ClickAndUse(capsLock, [](Keyweave_DlgComposite& d) {
            QTest::keyClick(&d, Qt::Key_Control);
            QTest::mouseClick(d.Button(Keyweave_DlgComposite::kOk), Qt::LeftButton);
        });
        QVERIFY(opened);
        QCOMPARE(exitCode_, -1);
        QCOMPARE(Entry(0x03A).type, std::uint16_t(kKeySingleKey));
        QCOMPARE(Entry(0x03A).payload, 0x01Du);
        QVERIFY(window_->ApplyPending());
        QVERIFY(window_->Button(capsLock)->IsSelected()); // the view shows the assignment
        QVERIFY(window_->Button(capsLock)->TooltipText().contains(QStringLiteral("Ctrl")));
        window_->OnCommand(ids::kApply);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 20000);
        QVERIFY(!window_->ApplyPending());
    }

    void extraKeyAndMacrosButton_openTheirEntries() {
        int entry = -1;
        bool macroOnly = true;
        QVERIFY(ClickAndUse(1000, [&](Keyweave_DlgComposite& d) {
            macroOnly = d.MacroOnly();
            entry = d.Control(Keyweave_DlgComposite::kKeyName)->isVisible() ? 1 : 0;
        }));
        QVERIFY(!macroOnly);
        QCOMPARE(entry, 1); // G1 opens on the single-key page
        QVERIFY(ClickAndUse(ids::kMacroEditor,
                            [&](Keyweave_DlgComposite& d) { macroOnly = d.MacroOnly(); }));
        QVERIFY(macroOnly);
    }
};

QTEST_MAIN(CompositeFromWindowTest)
#include "CompositeFromWindow_test.moc"
