// The real `brindle` program as processes: the single-instance hand-over, the tray's Exit and a
// skin that cannot be read. Each run gets private XDG folders; the device is a virtual keyboard
// socket.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "core/app/DemoKeyboard.h"
#include "core/platform/KeyStore.h"

class ProgramTest : public QObject {
    Q_OBJECT

    QString bin_;

    QProcessEnvironment Environment(const QTemporaryDir& root) {
        for (const char* name : {"config", "data", "run", "home/Documents"})
            QDir().mkpath(root.path() + "/" + name);
        QFile::setPermissions(root.path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", root.path() + "/config");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
        env.insert("XDG_RUNTIME_DIR", root.path() + "/run");
        env.insert("HOME", root.path() + "/home");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Nobody listens there: the program runs with no keyboard and stays in the tray.
        env.insert("BRINDLE_DEVICE", "sim:" + root.path() + "/run/nobody.sock");
        return env;
    }

    // Starts the program and waits until it answers on its mailbox (initialised).
    bool StartInstance(QProcess& process, const QProcessEnvironment& env, const QString& root,
                       const QStringList& args = {}) {
        process.setProcessEnvironment(env);
        process.start(bin_ + "/brindle", args);
        if (!process.waitForStarted(5000))
            return false;
        const QString mailbox =
            root + "/run/brindle-instances/" + QString::number(process.processId());
        for (int i = 0; i < 1000; ++i) {
            if (QFile::exists(mailbox))
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(10);
        }
        return false;
    }

    // What the program left in its runtime folder (the mailbox folder, the lock file).
    static QStringList LeftInRuntime(const QString& root) {
        return QDir(root + "/run")
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    int Run(const QProcessEnvironment& env, const QStringList& args,
            const QString& program = QString()) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program.isEmpty() ? bin_ + "/brindle" : program, args);
        if (!process.waitForFinished(15000)) {
            process.kill();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

private slots:
    void initTestCase() {
        const char* dir = std::getenv("BRINDLE_BIN_DIR");
        bin_ = QString::fromUtf8(dir ? dir : BRINDLE_BIN_DIR);
        if (!QFile::exists(bin_ + "/Skins/Main.ini"))
            QSKIP("the default skin has not been generated");
    }

    void secondCopy_exitsZeroAndFirstRunsOn_killInAnyCaseEndsIt() {
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        QProcess first;
        QVERIFY(StartInstance(first, env, root.path(), {"/Start"}));
        QCOMPARE(Run(env, {}), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(Run(env, {"/kIlL", "/Start"}), 0);
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitCode(), 0);
        // The mailbox and the lock are gone with it.
        QCOMPARE(LeftInRuntime(root.path()), QStringList());
    }

    void namesakeWithLowerPid_secondStartAndKillReachTheProgram() {
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        // Another program called "brindle", started first: its process id is the lower one.
        QDir().mkpath(root.path() + "/other");
        const QString namesakePath = root.path() + "/other/brindle";
        QVERIFY(QFile::copy("/bin/sleep", namesakePath));
        QFile::setPermissions(namesakePath, QFile::ReadOwner | QFile::ExeOwner);
        QProcess namesake;
        namesake.start(namesakePath, {"60"});
        QVERIFY(namesake.waitForStarted(5000));
        QProcess first;
        QVERIFY(StartInstance(first, env, root.path(), {"/Start"}));
        QVERIFY2(namesake.processId() < first.processId(), "process ids wrapped around");
        QCOMPARE(Run(env, {}), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(Run(env, {"/Kill"}), 0);
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(LeftInRuntime(root.path()), QStringList());
        QCOMPARE(namesake.state(), QProcess::Running); // left alone
        namesake.kill();
        namesake.waitForFinished(5000);
    }

    // The tray's Exit as a user reaches it: a real tray host (trayer) on a virtual X display, a
    // right click on the icon, a click on the last item of the icon's menu.
    void trayExit_endsWithCodeZeroAndLeavesNothing() {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString trayer = QStandardPaths::findExecutable("trayer");
        const QString xdotool = QStandardPaths::findExecutable("xdotool");
        if (xvfb.isEmpty() || trayer.isEmpty() || xdotool.isEmpty())
            QFAIL("needs Xvfb, trayer and xdotool for a real tray (tools/install-deps.sh)");
        QTemporaryDir root;
        QProcessEnvironment env = Environment(root);
        QProcess display;
        display.start(xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        QVERIFY(display.waitForStarted(5000));
        QString number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            display.waitForReadyRead(100);
            number += QString::fromLatin1(display.readAllStandardOutput());
        }
        QVERIFY2(!number.trimmed().isEmpty(), "Xvfb gave no display number");
        env.insert("DISPLAY", ":" + number.trimmed());
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Without a session bus Qt docks the icon in the X tray, the one trayer hosts.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("WAYLAND_DISPLAY");
        QProcess tray;
        tray.setProcessEnvironment(env);
        tray.start(trayer, {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                            "120", "--heighttype", "pixel", "--height", "32"});
        QVERIFY(tray.waitForStarted(5000));

        QProcess program;
        QVERIFY(StartInstance(program, env, root.path(), {"/Start"}));
        const QString pid = QString::number(program.processId());
        auto xdo = [&](const QStringList& args) {
            QProcess run;
            run.setProcessEnvironment(env);
            run.start(xdotool, args);
            run.waitForFinished(5000);
            return QString::fromLatin1(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        };
        // The main window stays hidden: the program's only visible windows are the icon and,
        // once it is open, the menu. (xdotool's own --pid filter lets windows without a pid
        // through, so each window's pid is asked.)
        // Up to 30 s: on a busy machine the program, the tray and xdotool all start slowly.
        auto visibleWindows = [&](int count) {
            QStringList windows;
            QElapsedTimer waited;
            waited.start();
            while (windows.size() < count && waited.elapsed() < 30000) {
                QTest::qWait(50);
                windows.clear();
                for (const QString& window : xdo({"search", "--onlyvisible", ""}))
                    if (xdo({"getwindowpid", window}) == QStringList{pid})
                        windows << window;
            }
            return windows;
        };
        const QStringList icon = visibleWindows(1);
        QVERIFY2(icon.size() == 1, "the tray icon did not show");
        // The icon can be visible a moment before the tray has embedded it and passes it
        // clicks: a click that opened nothing is given again.
        QStringList withMenu;
        for (int attempt = 0; attempt < 3 && withMenu.size() < 2; ++attempt) {
            xdo({"mousemove", "--window", icon[0], "4", "4", "click", "3"});
            withMenu = visibleWindows(2);
        }
        QVERIFY2(withMenu.size() == 2, "the icon's menu did not open");
        withMenu.removeAll(icon[0]);
        QMap<QString, int> geometry;
        for (const QString& line : xdo({"getwindowgeometry", "--shell", withMenu[0]})) {
            const QStringList pair = line.split('=');
            if (pair.size() == 2)
                geometry[pair[0]] = pair[1].toInt();
        }
        QVERIFY(geometry["HEIGHT"] > 0);
        // Open, About, Exit: the last item.
        xdo({"mousemove", QString::number(geometry["X"] + geometry["WIDTH"] / 2),
             QString::number(geometry["Y"] + geometry["HEIGHT"] * 5 / 6), "click", "1"});

        QVERIFY(program.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable("crashed: " + said));
        QVERIFY2(program.exitCode() == 0,
                 qPrintable(QString("exit code %1: %2").arg(program.exitCode()).arg(said)));
        QCOMPARE(LeftInRuntime(root.path()), QStringList());
        tray.kill();
        tray.waitForFinished(5000);
        display.kill();
        display.waitForFinished(5000);
    }

    void help_printsUsageAndEnds_startingNothing() {
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(bin_ + "/brindle", {"--help"});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY2(said.startsWith("usage: brindle") && said.contains("/Kill"), qPrintable(said));
        // Neither the instance lock nor a mailbox: no tray program was started.
        QCOMPARE(LeftInRuntime(root.path()), QStringList());
    }

    // SIGTERM (logout, kill) and SIGINT (Ctrl+C) end the program as /Kill does.
    void quitSignal_endsCleanly_leavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
    }
    void quitSignal_endsCleanly_leavesNothing() {
        QFETCH(int, signal);
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        QProcess program;
        QVERIFY(StartInstance(program, env, root.path(), {"/Start"}));
        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(LeftInRuntime(root.path()), QStringList());
    }

    // The demo's virtual keyboard was started for this program and ends with it, whichever way.
    void demo_keyboardEndsWithTheProgram_data() {
        QTest::addColumn<QString>("how");
        QTest::addRow("Exit by /Kill") << "kill";
        QTest::addRow("SIGTERM") << "sigterm";
    }
    void demo_keyboardEndsWithTheProgram() {
        QFETCH(QString, how);
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        const QString socket = root.path() + "/run/brindle-demo.sock";
        QProcess program;
        QVERIFY(StartInstance(program, env, root.path(), {"--demo", "/Start"}));
        QVERIFY(brindle::DemoKeyboardListening(socket.toStdString()));
        if (how == "kill")
            QCOMPARE(Run(env, {"/Kill"}), 0);
        else
            program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        for (int i = 0; i < 300 && QFile::exists(socket); ++i)
            QTest::qWait(10);
        const bool listening = brindle::DemoKeyboardListening(socket.toStdString());
        if (listening) // not left behind by a failed test
            brindle::StopDemoKeyboard(socket.toStdString());
        QVERIFY(!listening);
        QCOMPARE(LeftInRuntime(root.path()), QStringList());
    }

    // A record-delay choice that an older version kept under its French name, the program now
    // in Turkish: the start keeps it under the fixed name, where every language finds it.
    void start_keepsAnOldTranslatedRecordDelayUnderItsFixedName() {
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        const std::string config = (root.path() + "/config").toStdString();
        QVERIFY(brindle::KeyStore(brindle::kSettingsKeyPath, config)
                    .WriteDword(u"dwLanguageId", 0x041F));
        const std::string_view profilesKey =
            "HKEY_CURRENT_USER\\Software\\Keyweave_Orvane\\Brindle\\PROFILES";
        QVERIFY(brindle::KeyStore(profilesKey, config).WriteString(u"Avec délais", u"1"));
        QProcess program;
        QVERIFY(StartInstance(program, env, root.path()));
        QCOMPARE(Run(env, {"/kill"}), 0);
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(brindle::KeyStore(profilesKey, config).ReadString(u"RecordDelay"),
                 std::optional<std::u16string>(u"1"));
    }

    void killWithNoneRunning_startsNormally() {
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        QProcess lone;
        QVERIFY(StartInstance(lone, env, root.path(), {"/KILL"}));
        QCOMPARE(Run(env, {"/kill"}), 0);
        QVERIFY(lone.waitForFinished(5000));
        QCOMPARE(lone.exitCode(), 0);
    }

    // Without XDG_RUNTIME_DIR the lock and the mailbox go into <tmp>/brindle-<uid>; when a
    // stranger could have put things there the program refuses to start and says why.
    void squattedRuntimeFolder_refusedWithAMessage() {
        QTemporaryDir root;
        QProcessEnvironment env = Environment(root);
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", root.path());
        const QString folder = root.path() + "/brindle-" + QString::number(getuid());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(bin_ + "/brindle", {"/Start"});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(err.contains(folder) && err.contains("written by other users"), qPrintable(err));
        QVERIFY(QDir(folder).isEmpty());
    }

    // A skin that cannot be used ends the program with exit code 0, as it always did, and one
    // line on standard error names the file at fault. A FIFO is refused at once, never waited
    // on.
    void brokenSkin_endsWithExitCodeZero_andOneLineNamingTheFile_data() {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<QString>("fifo");
        QTest::addColumn<QString>("named");
        const QByteArray rest =
            "Link=https://keyweave.example/\n[BUTTONINFO]\nCONTROL_OK=1,1,1,1\n";
        QTest::addRow("no Main picture")
            << QByteArray("[SCREEN]\n" + rest) << QString() << "Skins/Main.ini (no Main picture)";
        QTest::addRow("layout file a FIFO") << QByteArray() << "Skins/Main.ini"
                                            << "Skins/Main.ini (not a regular file)";
        QTest::addRow("picture a FIFO")
            << QByteArray("[SCREEN]\nMain=back.jpg\n" + rest) << "Skins/back.jpg"
            << "Skins/back.jpg";
    }
    void brokenSkin_endsWithExitCodeZero_andOneLineNamingTheFile() {
        QFETCH(QByteArray, layout);
        QFETCH(QString, fifo);
        QFETCH(QString, named);
        QTemporaryDir root;
        const QProcessEnvironment env = Environment(root);
        const QString folder = root.path() + "/copy";
        QDir().mkpath(folder + "/Skins");
        QVERIFY(QFile::copy(bin_ + "/brindle", folder + "/brindle"));
        QFile::setPermissions(folder + "/brindle", QFile::ReadOwner | QFile::ExeOwner);
        QFile::link(bin_ + "/libHidServ.so", folder + "/libHidServ.so");
        if (!layout.isEmpty()) {
            QFile ini(folder + "/Skins/Main.ini");
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(layout);
            ini.close();
        }
        if (!fifo.isEmpty())
            QCOMPARE(mkfifo(QFile::encodeName(folder + "/" + fifo).constData(), 0600), 0);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(folder + "/brindle", {});
        QVERIFY(process.waitForFinished(15000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        QCOMPARE(err.count(QLatin1Char('\n')), 0);
        QVERIFY2(err.startsWith("brindle: ") && err.contains(folder + "/" + named),
                 qPrintable(err));
    }
};

QTEST_MAIN(ProgramTest)
#include "Program_test.moc"
