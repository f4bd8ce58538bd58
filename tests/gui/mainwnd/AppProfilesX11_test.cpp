// Per-application profiles under a real X server with a window manager that publishes the active
// window (Xvfb and openbox, started here): two windows of other applications with their own
// WM_CLASS, a rule for one of them. Focusing a window switches the virtual keyboard's active
// profile; pending edits or an open dialog hold the switch (the tray tooltip says so) until they
// are gone. The program itself draws offscreen; only the focus comes from the X server.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <xcb/xcb.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "Spawn.h"
#include "WindowFixture.h"
#include "Xvfb.h"
#include "core/profiles/AppProfileRules.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// How long a focus change is given to reach the keyboard before the test says that it did not
// (it takes tens of milliseconds; the time is printed, not judged: a busy machine is slower).
constexpr qint64 kFollowLimitMs = 500;

uint32_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// Windows of "other applications", made on a connection of their own.
class OtherApps {
public:
    OtherApps() {
        c_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        active_ = Atom(c_, "_NET_ACTIVE_WINDOW");
    }
    ~OtherApps() { xcb_disconnect(c_); }
    bool Ok() const { return xcb_connection_has_error(c_) == 0; }

    // A mapped window whose WM_CLASS is `instance` and `appClass`, with an application id as
    // GTK sets it when `appId` is given and the process id of its owner when `pid` is.
    uint32_t Open(const std::string& instance, const std::string& appClass,
                  const std::string& appId = {}, uint32_t pid = 0) {
        const uint32_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string wmClass = instance + '\0' + appClass + '\0';
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass.size()), wmClass.data());
        if (!appId.empty())
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(c_, "_GTK_APPLICATION_ID"),
                                Atom(c_, "UTF8_STRING"), 8, static_cast<uint32_t>(appId.size()),
                                appId.data());
        if (pid != 0)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, Atom(c_, "_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(c_, w);
        xcb_flush(c_);
        return w;
    }
    // What `xdotool windowactivate` does: asks the window manager to activate the window.
    void Activate(uint32_t w) {
        xcb_client_message_event_t m = {};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = active_;
        m.data.data32[0] = 2; // from a pager: the window manager does not second-guess it
        m.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }
    uint32_t ActiveWindow() {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1), nullptr);
        uint32_t w = 0;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&w, xcb_get_property_value(reply), 4);
        std::free(reply);
        return w;
    }

private:
    xcb_connection_t* c_ = nullptr;
    uint32_t root_ = 0, active_ = 0;
};

} // namespace

class AppProfilesX11Test : public QObject, protected AttachedWindow {
    Q_OBJECT

    std::unique_ptr<OtherApps> apps_;
    uint32_t game_ = 0, editor_ = 0;

    // Focuses `w` and waits until the window manager says so.
    bool Focus(uint32_t w) {
        apps_->Activate(w);
        QElapsedTimer wait;
        wait.start();
        while (apps_->ActiveWindow() != w) {
            if (wait.elapsed() > 3000)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    QString Tooltip() const { return window_->Tray().Tooltip(); }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        // The per-user folder of the snapshot files, private as the program makes it.
        QVERIFY(QDir().mkpath(root_.path() + "/user"));
        QFile::setPermissions(root_.path() + "/user",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The game gets profile 2; everything else profile 1.
        KeyStore store(kRulesKeyPath);
        AppProfileRules rules;
        QVERIFY(rules.Set("brindletest-game", 2));
        rules.defaultProfile = 1;
        QVERIFY(SaveAppProfileRules(store, rules));

        apps_ = std::make_unique<OtherApps>();
        QVERIFY(apps_->Ok());
        game_ = apps_->Open("brindletest-game", "BrindleTestGame");
        editor_ = apps_->Open("brindletest-editor", "BrindleTestEditor", "org.brindletest.Editor");

        MainWindowSetup setup = Setup();
        setup.trayAvailable = [] { return true; };
        setup.exitProcess = [](int code) { QFAIL(qPrintable(QString("exit %1").arg(code))); };
        setup.openDocument = [](const std::string&) { return 0; };
        setup.busyShowDelay = std::chrono::milliseconds(0);
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        QTRY_VERIFY_WITH_TIMEOUT(window_->TrayStepDone(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 10000);
        QVERIFY(window_->AppSwitcher().Watcher().Watching());
        // The window came up on whatever had the focus then; it counts from the game's focus on.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Switcher().Switching(), 5000);
    }

    void focus_followsTheRule_andTheDefault() {
        QVERIFY(Focus(editor_));
        QCOMPARE(keyboard_->TimeUntilActiveProfile(1, 2000) >= 0, true);
        QTest::qWait(kMinSwitchIntervalMs + 10); // past the least time between two switches

        QVERIFY(Focus(game_));
        qint64 took = keyboard_->TimeUntilActiveProfile(2, 2000);
        qInfo("focus to profile 2: %lld ms", static_cast<long long>(took));
        QVERIFY(took >= 0);
        QTRY_COMPARE(window_->Session().ActiveProfile(), 2);
        QTRY_VERIFY(window_->Button(1137)->IsSelected());
        QTest::qWait(kMinSwitchIntervalMs + 10);

        QVERIFY(Focus(editor_));
        took = keyboard_->TimeUntilActiveProfile(1, 2000);
        qInfo("focus to profile 1: %lld ms", static_cast<long long>(took));
        QVERIFY(took >= 0);
        // The tray names the profile a rule chose.
        QTRY_COMPARE(Tooltip(), QString("Brindle keyboard settings\nCurrent profile: Profile 2"));
        const FocusedApp& seen = window_->AppSwitcher().Watcher().Current();
        QCOMPARE(seen.instance, std::string("brindletest-editor"));
        QCOMPARE(seen.appClass, std::string("BrindleTestEditor"));
        QCOMPARE(seen.appId, std::string("org.brindletest.Editor"));
        QVERIFY(!seen.own);
        QTest::qWait(kMinSwitchIntervalMs + 10);
    }

    void pendingEdits_holdTheSwitch_untilApplied() {
        // The editor's rule first, whatever ran before.
        QVERIFY(Focus(editor_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 2000) >= 0);
        QTest::qWait(kMinSwitchIntervalMs + 10);
        QCOMPARE(keyboard_->ActiveProfile(), 1);
        // Apply saves the edits into the active profile's snapshot, which must be there.
        const QString user = root_.path() + "/user/";
        QVERIFY(QFile::exists(user + "$Profile1") ||
                QFile::copy(user + "$Profile0", user + "$Profile1"));
        window_->Session().MarkChanged();
        QTRY_VERIFY(window_->Button(ids::kApply)->isEnabled());
        QVERIFY(Focus(game_));
        QCOMPARE(keyboard_->TimeUntilActiveProfile(2, kFollowLimitMs), qint64(-1));
        QVERIFY(messages_.asked.empty()); // no question either
        QVERIFY2(Tooltip().contains("apply or discard your changes first"), qPrintable(Tooltip()));

        // Apply writes the edits to profile 1; then the game's profile follows.
        QSignalSpy applied(window_.get(), &CKeyweaveDlg::applyFinished);
        QTest::mouseClick(window_->Button(ids::kApply), Qt::LeftButton);
        QVERIFY(applied.wait(5000));
        QVERIFY(messages_.shown.empty());
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 5000) >= 0);
        QTRY_COMPARE(Tooltip(), QString("Brindle keyboard settings\nCurrent profile: Profile 3"));
        QTest::qWait(kMinSwitchIntervalMs + 10);
    }

    void openDialog_holdsTheSwitch_untilClosed() {
        // The game has the focus and its profile.
        QVERIFY(Focus(game_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 2000) >= 0);
        QTest::qWait(kMinSwitchIntervalMs + 10);
        window_->OpenRulesDialog();
        QVERIFY(window_->RulesDialog()->isVisible());
        QVERIFY(Focus(editor_));
        QCOMPARE(keyboard_->TimeUntilActiveProfile(1, kFollowLimitMs), qint64(-1));
        QVERIFY2(Tooltip().contains("a dialog is open"), qPrintable(Tooltip()));

        // The dialog's Add offers the application that had the focus.
        QTest::mouseClick(window_->RulesDialog()->Button(CKeyweave_DlgRules::kAdd), Qt::LeftButton);
        QCOMPARE(window_->RulesDialog()->List()->topLevelItemCount(), 2);
        QCOMPARE(window_->RulesDialog()->List()->topLevelItem(1)->text(0),
                 QString("brindletest-editor"));
        QTest::mouseClick(window_->RulesDialog()->Button(2), Qt::LeftButton); // Cancel
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 2000) >= 0);
        QCOMPARE(LoadAppProfileRules(KeyStore(kRulesKeyPath)).rules.size(), size_t(1));
        QTest::qWait(kMinSwitchIntervalMs + 10);
    }

    void switchedOff_leavesTheProfile() {
        // The editor's profile first, whatever had the focus at the start.
        QVERIFY(Focus(editor_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 2000) >= 0);
        QTest::qWait(kMinSwitchIntervalMs + 10);
        // Following switched off (as `brindlectl rules off` does): focus moves, nothing switches.
        KeyStore store(kRulesKeyPath);
        AppProfileRules rules = LoadAppProfileRules(store);
        rules.follow = false;
        QVERIFY(SaveAppProfileRules(store, rules));
        QVERIFY(Focus(game_));
        QCOMPARE(keyboard_->TimeUntilActiveProfile(2, kFollowLimitMs), qint64(-1));
        rules.follow = true;
        QVERIFY(SaveAppProfileRules(store, rules));
    }

    void ownWindow_leavesTheProfile() {
        // A window of this very process, as the program's own windows are on X11: opening
        // Brindle to edit a profile must not switch away from it.
        const uint32_t own = apps_->Open("brindle", "brindle", {}, static_cast<uint32_t>(getpid()));
        QVERIFY(Focus(editor_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 2000) >= 0);
        QTest::qWait(kMinSwitchIntervalMs + 10);
        QVERIFY(Focus(game_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 2000) >= 0);
        QTest::qWait(kMinSwitchIntervalMs + 10);
        QVERIFY(Focus(own));
        QCOMPARE(keyboard_->TimeUntilActiveProfile(1, kFollowLimitMs), qint64(-1));
        QVERIFY(window_->AppSwitcher().Watcher().Current().own);
        // A new rule is offered for the application before the program's own window.
        QCOMPARE(window_->AppSwitcher().Watcher().LastOtherApp().Name(),
                 std::string("brindletest-game"));
    }

    void burstOfFocusChanges_endsInTheLastWindowsProfile() {
        QVERIFY(Focus(editor_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 2000) >= 0);
        QSignalSpy switches(&window_->Switcher(), &ProfileSwitcher::switchFinished);
        // Alt-tab: game, editor, game, 30 ms apart.
        QVERIFY(Focus(game_));
        QTest::qWait(30);
        QVERIFY(Focus(editor_));
        QTest::qWait(30);
        QVERIFY(Focus(game_));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 2000) >= 0);
        QTest::qWait(600);
        QCOMPARE(keyboard_->ActiveProfile(), 2);
        // One switch per 250 ms at most: the burst took far less than three times that.
        QVERIFY2(switches.size() <= 2, qPrintable(QString::number(switches.size())));
    }
};

namespace {

// Waits until a window manager has announced itself on the root window.
bool WaitForWindowManager() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const uint32_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    bool found = false;
    for (int i = 0; i < 500 && !found; ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        found = reply && xcb_get_property_value_length(reply) >= 4;
        std::free(reply);
        if (!found)
            usleep(10000);
    }
    xcb_disconnect(c);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    // Both come with tools/install-deps.sh; without them this test cannot show anything.
    for (const char* tool : {"Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (tools/install-deps.sh installs it)\n", tool);
            return 1;
        }
    std::string display;
    const pid_t xvfb = StartXvfb(display, "1024x768x24");
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("XDG_SESSION_TYPE", "x11", 1);
    // The window manager's chatter is not the test's.
    const pid_t openbox = Spawn({"openbox", "--sm-disable"}, "/dev/null");
    int result = 1;
    if (!WaitForWindowManager()) {
        std::fprintf(stderr, "openbox did not start\n");
    } else {
        QApplication app(argc, argv);
        AppProfilesX11Test test;
        result = QTest::qExec(&test, argc, argv);
    }
    kill(openbox, SIGTERM);
    waitpid(openbox, nullptr, 0);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return result;
}

#include "AppProfilesX11_test.moc"
