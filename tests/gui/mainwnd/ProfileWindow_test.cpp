// Where the main window uses the profile parts: the tray's single click pops the fast-switch menu,
// the profile buttons and the menu switch through the fast switch, button 1005 names the active
// profile and opens the profile manager, and the button menu opens the update dialog. Against a
// virtual keyboard attached from the start; menus are real popups clicked with the mouse.
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "WindowFixture.h"
#include "core/wire/Report.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/CompositeLauncher.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

// All tests share one window created in initTestCase and run in declaration order, so each starts
// on the profile the previous test left: profile 0 for the caption test, then 1 after the tray
// menu, then 2 after the profile button.
class ProfileWindowTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    QStringList shownMenu_;

    // Clicks the item of the next popup menu whose command is `command`, noting what it showed.
    void ClickInNextMenu(int command) {
        // The list is cleared before arming, so it holds only the next menu's items.
        shownMenu_.clear();
        // A timer repeating every 10 ms waits for a popup, because the menu only appears after the
        // click the caller makes next.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, command] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped and scheduled for deletion on the first popup it sees, so it handles exactly
            // one menu.
            poll->stop();
            poll->deleteLater();
            // Records each item: separators as "-" and checked items with " *", for example
            // "Profile 1 *".
            for (QAction* a : menu->actions())
                shownMenu_ << (a->isSeparator() ? QString("-")
                                                : a->text() + (a->isChecked() ? " *" : ""));
            // Finds the item by its data and clicks the centre of its geometry; when no item
            // matches, the menu is closed so the test does not hang on it.
            for (QAction* a : menu->actions())
                if (a->data().toInt() == command) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            menu->close();
        });
        poll->start(10);
    }
    std::u16string Lookup(std::u16string_view key) const { return window_->Lookup()(key); }
    // Returns the view position whose key index is 0x1E, or position 0 if none matches.
    static size_t KeyPositionOfA() {
        for (size_t k = 0; k < kViewKeyCount; ++k)
            if (KeyViewButton(k).keyIndex == 0x1E)
                return k;
        return 0;
    }
    bool WaitForSwitch() {
        // The spy exists only from this call on, so it waits up to 10 s for the next
        // switchFinished.
        QSignalSpy finished(&window_->Switcher(), &ProfileSwitcher::switchFinished);
        return finished.wait(10000);
    }

private slots:
    void initTestCase() {
        // The default skin as the build draws it, so the window looks as it will.
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        MainWindowSetup setup = Setup();
        setup.trayAvailable = [] { return true; };
        // Any exit request fails the test and reports the exit code.
        setup.exitProcess = [](int code) { QFAIL(qPrintable(QString("exit %1").arg(code))); };
        setup.openDocument = [](const std::string&) { return 0; };
        setup.exchange.answerTimeout = std::chrono::milliseconds(1000);
        // A busy delay of zero and a single-click delay of 20 ms keep the waits in these tests
        // short.
        setup.busyShowDelay = std::chrono::milliseconds(0);
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        QTRY_VERIFY_WITH_TIMEOUT(window_->TrayStepDone(), 5000);
        // Allows up to 30 s for the window to become visible, since later tests click its buttons.
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        window_->Tray().SetSingleClickDelay(20);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 10000);
    }
    void init() { messages_ = ScriptedMessages(); }
    // No test ends while an apply is still running, so the next test starts on an idle window.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 10000); }

    void caption_namesTheActiveProfile() {
        QCOMPARE(window_->Session().ActiveProfile(), 0);
        CPngButton* caption = window_->Button(ids::kProfileManager);
        QCOMPARE(caption->text(), QString("Current profile: Profile 1"));
        QVERIFY(caption->isEnabled());
        // A screenshot is saved only when BRINDLE_SHOT_DIR is set.
        const QByteArray shots = qgetenv("BRINDLE_SHOT_DIR");
        if (!shots.isEmpty())
            window_->grab().save(QDir(QString::fromUtf8(shots)).filePath("main-window.png"));
    }

    void traySingleClick_popsTheMenu_theSecondProfileItemMakesProfileOneActive() {
        // Armed before the tray click, since that click is what pops the menu.
        ClickInNextMenu(9002);
        window_->Tray().OnTrayNotification(ids::kTrayIconId, CTrayIcon::Mouse::LeftButtonDown);
        QVERIFY(WaitForSwitch());
        // The names are 1-based, so active profile 0 shows as "Profile 1 *".
        QCOMPARE(shownMenu_,
                 QStringList({"Default profile", "-", "Profile 1 *", "Profile 2", "Profile 3"}));
        QCOMPARE(keyboard_->ActiveProfile(), 1);
        QVERIFY(window_->Button(1136)->IsSelected());
        QVERIFY(!window_->Button(1135)->IsSelected());
        QCOMPARE(window_->Button(ids::kProfileManager)->text(),
                 QString("Current profile: Profile 2"));

        // A double click opens the window instead; the single-click menu does not follow.
        shownMenu_.clear();
        // A button-down followed by a double click opens the window, and after 100 ms no popup is
        // up.
        window_->Tray().OnTrayNotification(ids::kTrayIconId, CTrayIcon::Mouse::LeftButtonDown);
        window_->Tray().OnTrayNotification(ids::kTrayIconId,
                                           CTrayIcon::Mouse::LeftButtonDoubleClick);
        QTest::qWait(100);
        QVERIFY(!QApplication::activePopupWidget());
    }

    void profileButtons_goThroughTheSwitch_withTheQuestionAndTheEditorCheck() {
        // A pending edit: No drops it before the switch.
        window_->Session().MarkChanged();
        QTRY_VERIFY(window_->Button(ids::kApply)->isEnabled());
        messages_.answers = {false};
        QTest::mouseClick(window_->Button(1137), Qt::LeftButton);
        QVERIFY(WaitForSwitch());
        QCOMPARE(messages_.asked.size(), size_t(1));
        QCOMPARE(keyboard_->ActiveProfile(), 2);
        QVERIFY(window_->Button(1137)->IsSelected());
        QTRY_VERIFY(!window_->Button(ids::kApply)->isEnabled());

        // While the key assignment is open (a click on the A key opened it) a switch from the
        // profile menu is refused with its text and the keyboard stays.
        bool wasOpen = false;
        QTimer poll;
        // Runs inside the modal dialog's event loop: it sends the profile menu command while the
        // dialog is open, then rejects the dialog.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            wasOpen = OpenCompositeDialogs() == 1;
            window_->OnCommand(kProfileMenuFirst);
            dialog->reject();
        });
        poll.start(10);
        QTest::mouseClick(window_->Button(KeyViewButton(KeyPositionOfA()).controlId),
                          Qt::LeftButton);
        QVERIFY(wasOpen);
        // The refused switch gives exactly one message, the close-editor-first text.
        QCOMPARE(messages_.shown,
                 std::vector<std::u16string>{Lookup(u"IDS_PROFILE_CLOSE_EDITOR_FIRST")});
        QCOMPARE(keyboard_->ActiveProfile(), 2);
        QVERIFY(window_->Button(1137)->IsSelected());
        QVERIFY(!window_->Button(1135)->IsSelected());
    }

    void profileManagerButton_opensTheManager_removalClosesIt() {
        QTest::mouseClick(window_->Button(ids::kProfileManager), Qt::LeftButton);
        CKeyweave_DlgProfile* manager = window_->ProfileManager();
        QVERIFY(manager->isVisible());
        QCOMPARE(manager->List()->topLevelItemCount(), 3);
        // The manager's checked row matches the keyboard's active profile, and exactly one manager
        // is open.
        QCOMPARE(manager->CheckedRow(), keyboard_->ActiveProfile());
        QCOMPARE(CKeyweave_DlgProfile::Open().Count(), 1);

        // Unplugging closes the manager; the replug waits for keyboardAttached so that later tests
        // have a keyboard again.
        keyboard_->Ctl({"unplug"});
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isVisible(), 5000);
        QCOMPARE(CKeyweave_DlgProfile::Open().Count(), 0);
        QSignalSpy attached(window_.get(), &CKeyweaveDlg::keyboardAttached);
        keyboard_->Ctl({"plug"});
        QVERIFY(attached.wait(10000));
    }

    void buttonMenu_perApplicationProfiles_opensTheRulesDialog() {
        ClickInNextMenu(ids::kAppRules);
        QTest::mouseClick(window_->Button(ids::kButtonMenu), Qt::LeftButton);
        QTRY_VERIFY(window_->RulesDialog() && window_->RulesDialog()->isVisible());
        QVERIFY(shownMenu_.contains("Per-Application Profiles..."));
        CKeyweave_DlgRules* rules = window_->RulesDialog();
        QVERIFY(rules->isModal());
        QCOMPARE(rules->windowTitle(), QString("Per-application profiles"));
        // Clicking the rules dialog's button 2 hides it.
        QTest::mouseClick(rules->Button(2), Qt::LeftButton);
        QVERIFY(!rules->isVisible());
    }

    void buttonMenu_updateFirmware_opensTheUpdateDialog() {
        ClickInNextMenu(ids::kUpdateFirmware);
        QTest::mouseClick(window_->Button(ids::kButtonMenu), Qt::LeftButton);
        QTRY_VERIFY(window_->UpdateDialog()->isVisible());
        QVERIFY(shownMenu_.contains("Update Firmware..."));
        // Cancelling the update dialog hides it again.
        QTest::mouseClick(window_->UpdateDialog()->Button(CKeyweave_DlgUpdate::kCancelUpdate),
                          Qt::LeftButton);
        QVERIFY(!window_->UpdateDialog()->isVisible());
    }
};

QTEST_MAIN(ProfileWindowTest)
#include "ProfileWindow_test.moc"
