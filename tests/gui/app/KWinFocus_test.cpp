// Per-application profiles on KDE Plasma: the program loads its script into KWin over the session
// bus and the script calls back with each newly active window. There is no KWin here: a private
// session bus (a dbus-daemon started by this test) carries a stand-in for KWin's scripting object,
// and the test calls the program back exactly as the script does (callDBus with the resource
// class, resource name, desktop file name and pid, all strings). The virtual keyboard shows the
// switches.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "Spawn.h"
#include "WindowFixture.h"
#include "core/profiles/AppProfileRules.h"
#include "gui/desktop/ActiveWindowWatcher.h"
#include "gui/desktop/KWinFocusWatcher.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/mainwnd/CKeyweaveDlg.h"

using namespace brindle;
using namespace brindle::testing;

// KWin's scripting object as far as the program uses it: it records what it was asked.
class StandInKWinScripting : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    QStringList calls;   // "loadScript <path> <name>", "start", "unloadScript <name>"
    bool refuse = false; // loadScript answers -1, as KWin does for a script it does not take

public slots:
    Q_SCRIPTABLE int loadScript(const QString& path, const QString& name) {
        calls << "loadScript " + path + " " + name;
        return refuse ? -1 : 7;
    }
    Q_SCRIPTABLE void start() { calls << "start"; }
    Q_SCRIPTABLE bool unloadScript(const QString& name) {
        calls << "unloadScript " + name;
        return true;
    }
    // Not KWin's: answered after every call sent before it on the same connection.
    Q_SCRIPTABLE void sync() {}
};

namespace {

QString gBusAddress;

// What the script's callDBus sends, from a connection of its own as KWin's would be.
bool CallAsTheScript(const QString& resourceClass, const QString& resourceName,
                     const QString& desktopFileName, int pid) {
    QDBusConnection kwin = QDBusConnection::connectToBus(gBusAddress, "script");
    QDBusMessage call = QDBusMessage::createMethodCall(
        KWinFocusWatcher::kServiceName, KWinFocusWatcher::kObjectPath, KWinFocusWatcher::kInterface,
        "WindowActivated");
    call << resourceClass << resourceName << desktopFileName << QString::number(pid);
    return kwin.send(call);
}

} // namespace

class KWinFocusTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    StandInKWinScripting scripting_;

    bool Seen(const std::string& instance) {
        QElapsedTimer wait;
        wait.start();
        while (window_->AppSwitcher().Watcher().Current().instance != instance) {
            if (wait.elapsed() > 5000)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    static void PastTheSwitchInterval() { QTest::qWait(kMinSwitchIntervalMs + 20); }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        // A Wayland session whose compositor offers no toplevel list (nothing listens there),
        // and no X server: KWin is the one to ask.
        setenv("WAYLAND_DISPLAY", (root_.path() + "/no-compositor").toUtf8().constData(), 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        unsetenv("DISPLAY");
        QDBusConnection kwin = QDBusConnection::connectToBus(gBusAddress, "kwin");
        QVERIFY(
            kwin.registerObject("/Scripting", &scripting_, QDBusConnection::ExportScriptableSlots));
        QVERIFY(kwin.registerService("org.kde.KWin"));

        QVERIFY(QDir().mkpath(root_.path() + "/user"));
        QFile::setPermissions(root_.path() + "/user",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::link(BinDir() + "/kwin", program_ + "/kwin"));

        KeyStore store(kRulesKeyPath);
        AppProfileRules rules;
        QVERIFY(rules.Set("steam_app_570", 2));
        QVERIFY(rules.Set("org.kde.kate", 0));
        rules.defaultProfile = 1;
        QVERIFY(SaveAppProfileRules(store, rules));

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
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Switcher().Switching(), 5000);
    }

    void start_loadsTheProgramFoldersScript_andRunsIt() {
        QCOMPARE(window_->AppSwitcher().Backend(), FocusBackend::KWin);
        QVERIFY(window_->AppSwitcher().Watcher().SeesEveryWindow());
        const QString script = QDir(program_).filePath("kwin/brindle-focus.js");
        QTRY_VERIFY(scripting_.calls.contains("start"));
        QVERIFY2(scripting_.calls.contains("loadScript " + script + " brindle-focus"),
                 qPrintable(scripting_.calls.join(" | ")));
        // A script of the same name from an earlier run goes first; the load comes before start.
        QVERIFY(scripting_.calls.indexOf("unloadScript brindle-focus") <
                scripting_.calls.indexOf("loadScript " + script + " brindle-focus"));
        QVERIFY(scripting_.calls.indexOf("loadScript " + script + " brindle-focus") <
                scripting_.calls.indexOf("start"));
    }

    void scriptReports_switchTheProfile_byClassNameOrDesktopFile() {
        // The game by its resource name (an X11 window's WM_CLASS instance), the editor by its
        // desktop file name (a Wayland window), anything else by the default.
        QVERIFY(CallAsTheScript("steam_app_570", "steam_app_570", "", 4242));
        QVERIFY(Seen("steam_app_570"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 8000) >= 0);
        QTRY_COMPARE(window_->Session().ActiveProfile(), 2);
        PastTheSwitchInterval();

        QVERIFY(CallAsTheScript("kate", "kate", "org.kde.kate", 4243));
        QVERIFY(Seen("kate"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(0, 8000) >= 0);
        PastTheSwitchInterval();

        QVERIFY(CallAsTheScript("org.kde.dolphin", "dolphin", "org.kde.dolphin", 4244));
        QVERIFY(Seen("dolphin"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 8000) >= 0);
        QCOMPARE(window_->AppSwitcher().Watcher().LastOtherApp().Name(), std::string("dolphin"));
        PastTheSwitchInterval();
    }

    void ownWindow_leavesTheProfile() {
        QVERIFY(CallAsTheScript("steam_app_570", "steam_app_570", "", 4242));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 8000) >= 0);
        PastTheSwitchInterval();
        // The program's own window, told by its process id: opening Brindle to edit a profile
        // must not switch away from it.
        QVERIFY(CallAsTheScript("brindle", "brindle", "", static_cast<int>(getpid())));
        QVERIFY(Seen("brindle"));
        QVERIFY(window_->AppSwitcher().Watcher().Current().own);
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 600) < 0);
        QCOMPARE(window_->AppSwitcher().Watcher().LastOtherApp().Name(),
                 std::string("steam_app_570"));
    }

    void refusedScript_endsTheWatcher() {
        // A KWin that does not take the script (-1) tells nothing: the watcher says so.
        scripting_.refuse = true;
        ActiveWindowWatcher watcher;
        watcher.SetProgramFolder(program_);
        QSignalSpy changed(&watcher, &ActiveWindowWatcher::focusChanged);
        // The window's own watcher holds the bus name; this one is refused it and finds no other
        // source: closing the window frees the name.
        window_.reset();
        QVERIFY(watcher.Start());
        QCOMPARE(watcher.Backend(), FocusBackend::KWin);
        QTRY_VERIFY(!watcher.Watching());
        QCOMPARE(watcher.Backend(), FocusBackend::None);
        QVERIFY(!watcher.Current().Known());
        QVERIFY(changed.count() >= 1);
        scripting_.refuse = false;
    }

    void closingTheWindow_unloadsTheScript_data() {
        QTest::addColumn<bool>("waitForTheLoad");
        QTest::newRow("after KWin ran the script") << true;
        // Closed before KWin answered the load: the load is on its way and KWin takes it, so the
        // unload must follow it all the same.
        QTest::newRow("before KWin answered the load") << false;
    }
    void closingTheWindow_unloadsTheScript() {
        QFETCH(bool, waitForTheLoad);
        window_.reset();
        // What the closed window sent is through before the watcher's own calls are counted.
        QDBusMessage sync = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting",
                                                           "org.kde.kwin.Scripting", "sync");
        QCOMPARE(QDBusConnection::sessionBus().call(sync, QDBus::BlockWithGui).type(),
                 QDBusMessage::ReplyMessage);
        scripting_.calls.clear();
        const QString load =
            "loadScript " + QDir(program_).filePath("kwin/brindle-focus.js") + " brindle-focus";
        {
            ActiveWindowWatcher watcher;
            watcher.SetProgramFolder(program_);
            QVERIFY(watcher.Start());
            if (waitForTheLoad)
                QTRY_VERIFY(scripting_.calls.contains("start"));
        }
        const QStringList expected =
            waitForTheLoad
                ? QStringList{"unloadScript brindle-focus", load, "start",
                              "unloadScript brindle-focus"}
                : QStringList{"unloadScript brindle-focus", load, "unloadScript brindle-focus"};
        QTRY_COMPARE(scripting_.calls, expected);
    }
};

int main(int argc, char** argv) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) {
        std::fprintf(stderr, "dbus-daemon is not installed (tools/install-deps.sh installs it)\n");
        return 1;
    }
    // A private session bus in a private folder, ended with the test.
    QTemporaryDir folder;
    const QString socket = folder.path() + "/bus";
    gBusAddress = "unix:path=" + socket;
    const pid_t parent = getpid();
    const pid_t bus = fork();
    if (bus == 0) {
        // The bus ends with the test on every path (QTest's -functions leaves by exit()).
        if (!brindle::testing::EndWithParent(parent))
            _exit(127);
        const std::string address = "--address=" + gBusAddress.toStdString();
        const std::string program = daemon.toStdString();
        execl(program.c_str(), program.c_str(), "--session", "--nofork", "--nopidfile",
              address.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 500 && !QFile::exists(socket); ++i)
        usleep(10000);
    int result = 1;
    if (QFile::exists(socket)) {
        setenv("DBUS_SESSION_BUS_ADDRESS", gBusAddress.toUtf8().constData(), 1);
        QApplication app(argc, argv);
        KWinFocusTest test;
        result = QTest::qExec(&test, argc, argv);
    } else {
        std::fprintf(stderr, "dbus-daemon did not start\n");
    }
    kill(bus, SIGTERM);
    waitpid(bus, nullptr, 0);
    return result;
}

#include "KWinFocus_test.moc"
