// Per-application profiles on a wlroots compositor: a headless sway (started here, as a plain
// user, for sway refuses to run as root) with two native Wayland clients of their own app ids
// (foot --app-id). Focusing each through sway's IPC (swaymsg '[app_id=...] focus') switches the
// virtual keyboard to its rule's profile; pending edits hold the switch until applied. The
// program itself draws offscreen; only the focus comes from the compositor, through
// WAYLAND_DISPLAY.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "WindowFixture.h"
#include "core/profiles/AppProfileRules.h"
#include "gui/desktop/ActiveWindowWatcher.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// The plain user sway and its clients run as when the test runs as root; it stays on the system
// (it owns no files and no home), everything it runs is ended.
constexpr const char* kSwayUser = "brindle-wltest";

struct Runner {
    uid_t uid = 0;
    gid_t gid = 0;
    bool drop = false; // switch to uid/gid in the child
};

// A process in a process group of its own, as `runner`, with exactly `env`; its output goes to
// `log` (or nowhere). Everything is prepared before the fork: the test runs threads.
pid_t Spawn(const Runner& runner, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& log = "/dev/null") {
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (runner.drop &&
            (setgroups(0, nullptr) != 0 || setgid(runner.gid) != 0 || setuid(runner.uid) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Ends a process group started by Spawn and waits for its leader.
void End(pid_t pid) {
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int Run(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(Runner{}, args, {}, "/dev/null");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString();
}

// The headless compositor: its runtime folder, sockets and processes, all ended and removed by
// the destructor.
struct HeadlessSway {
    Runner runner;
    std::string folder;  // private temporary folder: config, log, runtime folder
    std::string runtime; // sway's XDG_RUNTIME_DIR, owned by the runner
    std::string waylandSocket, ipcSocket;
    pid_t sway = -1;
    std::vector<pid_t> clients;

    ~HeadlessSway() {
        for (pid_t client : clients)
            End(client);
        End(sway);
        if (!folder.empty())
            QDir(QString::fromStdString(folder)).removeRecursively();
    }

    std::string Start() {
        if (geteuid() == 0) {
            if (getpwnam(kSwayUser) == nullptr &&
                Run({Tool("useradd"), "--system", "--no-create-home", "--home-dir", "/nonexistent",
                     "--shell", "/usr/sbin/nologin", kSwayUser}) != 0)
                return std::string("cannot create the user ") + kSwayUser;
            const passwd* user = getpwnam(kSwayUser);
            if (user == nullptr)
                return "no user " + std::string(kSwayUser);
            runner = Runner{user->pw_uid, user->pw_gid, true};
        } else {
            runner = Runner{getuid(), getgid(), false};
        }
        std::string pattern = QDir::tempPath().toStdString() + "/brindle-sway-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return "no temporary folder";
        folder = pattern;
        // The runner must reach its runtime folder and the config inside this one.
        chmod(folder.c_str(), 0711);
        runtime = folder + "/run";
        mkdir(runtime.c_str(), 0700);
        if (runner.drop && chown(runtime.c_str(), runner.uid, runner.gid) != 0)
            return "cannot hand the runtime folder to the user";
        const std::string config = folder + "/sway.config";
        FILE* f = std::fopen(config.c_str(), "w");
        if (f == nullptr)
            return "cannot write the sway config";
        std::fputs("xwayland disable\n", f);
        std::fclose(f);
        chmod(config.c_str(), 0644);
        const std::string log = folder + "/sway.log";
        sway = Spawn(runner, {Tool("sway"), "--config", config},
                     {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "PATH=/usr/bin:/bin",
                      "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
                     log);
        // The Wayland socket (wayland-N) and the IPC socket appear once sway runs.
        for (int i = 0; i < 1000 && (waylandSocket.empty() || ipcSocket.empty()); ++i) {
            usleep(10000);
            if (waitpid(sway, nullptr, WNOHANG) == sway) {
                sway = -1;
                break;
            }
            for (const QFileInfo& entry :
                 QDir(QString::fromStdString(runtime)).entryInfoList(QDir::System | QDir::Files)) {
                const QString name = entry.fileName();
                if (name.startsWith("wayland-") && !name.endsWith(".lock"))
                    waylandSocket = entry.absoluteFilePath().toStdString();
                else if (name.startsWith("sway-ipc.") && name.endsWith(".sock"))
                    ipcSocket = entry.absoluteFilePath().toStdString();
            }
        }
        if (waylandSocket.empty() || ipcSocket.empty()) {
            QFile out(QString::fromStdString(log));
            out.open(QIODevice::ReadOnly);
            return "sway did not start: " + out.readAll().right(2000).toStdString();
        }
        return {};
    }

    // A native Wayland terminal with the given app id.
    void OpenClient(const std::string& appId) {
        clients.push_back(
            Spawn(runner, {Tool("foot"), "--app-id", appId, Tool("cat")},
                  {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "PATH=/usr/bin:/bin",
                   "LC_ALL=C.UTF-8", "WAYLAND_DISPLAY=" + waylandSocket}));
    }

    // swaymsg '[app_id=...] focus'; false while no such window is mapped.
    bool Focus(const std::string& appId) {
        return Run({Tool("swaymsg"), "--socket", ipcSocket, "[app_id=\"" + appId + "\"] focus"}) ==
               0;
    }
};

HeadlessSway* gSway = nullptr;

} // namespace

class AppProfilesWaylandTest : public QObject, public AttachedWindow {
    Q_OBJECT

    // Focuses the app's window and waits until the program has seen it.
    bool Focus(const std::string& appId) {
        if (!gSway->Focus(appId))
            return false;
        QElapsedTimer wait;
        wait.start();
        while (window_->AppSwitcher().Watcher().Current().appId != appId) {
            if (wait.elapsed() > 5000)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    // Past the least time between two switches.
    static void PastTheSwitchInterval() { QTest::qWait(kMinSwitchIntervalMs + 20); }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        QVERIFY(QDir().mkpath(root_.path() + "/user"));
        QFile::setPermissions(root_.path() + "/user",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The game gets profile 2, the editor profile 0; everything else profile 1.
        KeyStore store(kRulesKeyPath);
        AppProfileRules rules;
        QVERIFY(rules.Set("brindletest-game", 2));
        QVERIFY(rules.Set("brindletest-editor", 0));
        rules.defaultProfile = 1;
        QVERIFY(SaveAppProfileRules(store, rules));

        // Both windows mapped before the program starts: it reads the compositor's list as it
        // is then, and follows every change after.
        gSway->OpenClient("brindletest-game");
        gSway->OpenClient("brindletest-editor");
        for (const char* app : {"brindletest-game", "brindletest-editor"}) {
            QElapsedTimer wait;
            wait.start();
            while (!gSway->Focus(app)) {
                QVERIFY2(wait.elapsed() < 10000, app);
                QTest::qWait(50);
            }
        }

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
        QCOMPARE(window_->AppSwitcher().Backend(), FocusBackend::Wlroots);
        QVERIFY(window_->AppSwitcher().Watcher().SeesEveryWindow());
        // The editor had the focus when the program started, and its profile follows.
        QCOMPARE(window_->AppSwitcher().Watcher().Current().appId,
                 std::string("brindletest-editor"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(0, 8000) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Switcher().Switching(), 5000);
        PastTheSwitchInterval();
    }

    void focus_switchesToEachWindowsRuleProfile() {
        QVERIFY(Focus("brindletest-game"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 8000) >= 0);
        QTRY_COMPARE(window_->Session().ActiveProfile(), 2);
        QVERIFY(!window_->AppSwitcher().Watcher().Current().own);
        PastTheSwitchInterval();

        QVERIFY(Focus("brindletest-editor"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(0, 8000) >= 0);
        QTRY_COMPARE(window_->Session().ActiveProfile(), 0);
        // A new rule is offered for the application that had the focus last.
        QCOMPARE(window_->AppSwitcher().Watcher().LastOtherApp().Name(),
                 std::string("brindletest-editor"));
        PastTheSwitchInterval();
    }

    void closingTheFocusedWindow_followsTheWindowThatGetsTheFocus() {
        // A third window, for the default profile; when it closes, sway gives the focus to one
        // of the others, whose profile follows.
        const size_t scratch = gSway->clients.size();
        gSway->OpenClient("brindletest-scratch");
        QElapsedTimer wait;
        wait.start();
        while (!gSway->Focus("brindletest-scratch")) {
            QVERIFY(wait.elapsed() < 10000);
            QTest::qWait(50);
        }
        QVERIFY(keyboard_->TimeUntilActiveProfile(1, 8000) >= 0);
        PastTheSwitchInterval();
        End(gSway->clients[scratch]);
        gSway->clients.erase(gSway->clients.begin() + static_cast<std::ptrdiff_t>(scratch));
        QTRY_VERIFY_WITH_TIMEOUT(
            window_->AppSwitcher().Watcher().Current().appId != "brindletest-scratch", 5000);
        const std::string now = window_->AppSwitcher().Watcher().Current().appId;
        QVERIFY2(now == "brindletest-game" || now == "brindletest-editor", now.c_str());
        QVERIFY(keyboard_->TimeUntilActiveProfile(now == "brindletest-game" ? 2 : 0, 8000) >= 0);
        PastTheSwitchInterval();
    }

    void brindlectl_namesTheCompositorAsTheFocusSource() {
        // The set-up check asks the compositor as the program does; `rules` then has nothing
        // to warn about.
        QProcess ctl;
        ctl.start(BinDir() + "/brindlectl", {"doctor"});
        QVERIFY(ctl.waitForFinished(20000));
        const QString doctor = QString::fromUtf8(ctl.readAllStandardOutput());
        QVERIFY2(doctor.contains("per-application profiles: the focused window comes from the "
                                 "wlroots compositor"),
                 qPrintable(doctor));
        ctl.start(BinDir() + "/brindlectl", {"rules", "list"});
        QVERIFY(ctl.waitForFinished(20000));
        QCOMPARE(ctl.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(ctl.readAllStandardError()), QString());
    }

    void pendingEdits_holdTheSwitch_untilApplied() {
        QVERIFY(Focus("brindletest-editor"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(0, 8000) >= 0);
        PastTheSwitchInterval();
        window_->Session().MarkChanged();
        QTRY_VERIFY(window_->Button(ids::kApply)->isEnabled());
        QVERIFY(Focus("brindletest-game"));
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 600) < 0);
        QVERIFY(messages_.asked.empty());
        QVERIFY2(window_->Tray().Tooltip().contains("apply or discard your changes first"),
                 qPrintable(window_->Tray().Tooltip()));

        QSignalSpy applied(window_.get(), &CKeyweaveDlg::applyFinished);
        QTest::mouseClick(window_->Button(ids::kApply), Qt::LeftButton);
        QVERIFY(applied.wait(5000));
        QVERIFY(messages_.shown.empty());
        QVERIFY(keyboard_->TimeUntilActiveProfile(2, 8000) >= 0);
        PastTheSwitchInterval();
    }

    // Last: it ends the compositor.
    void compositorGone_stopsFollowing_programRunsOn() {
        QSignalSpy changed(&window_->AppSwitcher().Watcher(), &ActiveWindowWatcher::focusChanged);
        End(gSway->sway);
        gSway->sway = -1;
        QTRY_VERIFY_WITH_TIMEOUT(!window_->AppSwitcher().Watcher().Watching(), 5000);
        QCOMPARE(window_->AppSwitcher().Backend(), FocusBackend::None);
        QVERIFY(!window_->AppSwitcher().Watcher().Current().Known());
        QVERIFY(changed.count() >= 1);
        // Once a switch the last reports asked for is done, nothing switches any more and the
        // window goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Switcher().Switching(), 5000);
        PastTheSwitchInterval();
        const int profile = keyboard_->ActiveProfile();
        QTest::qWait(300);
        QCOMPARE(keyboard_->ActiveProfile(), profile);
        QVERIFY(window_->isVisible());
    }
};

int main(int argc, char** argv) {
    // All come with tools/install-deps.sh; without them this test cannot show anything.
    for (const char* tool : {"sway", "swaymsg", "foot", "cat"})
        if (Tool(tool).empty()) {
            std::fprintf(stderr, "%s is not installed (tools/install-deps.sh installs it)\n", tool);
            return 1;
        }
    int result = 1;
    {
        HeadlessSway sway;
        const std::string problem = sway.Start();
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
        } else {
            gSway = &sway;
            // Only the compositor's word about the focus: no X server to fall back on.
            setenv("WAYLAND_DISPLAY", sway.waylandSocket.c_str(), 1);
            setenv("XDG_SESSION_TYPE", "wayland", 1);
            unsetenv("DISPLAY");
            QApplication app(argc, argv);
            AppProfilesWaylandTest test;
            result = QTest::qExec(&test, argc, argv);
            gSway = nullptr;
        }
    }
    return result;
}

#include "AppProfilesWayland_test.moc"
