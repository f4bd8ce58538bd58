// The real `brindle` program as processes: the single-instance hand-over and a skin that cannot
// be read. Each run gets private XDG folders; the device is a virtual keyboard socket.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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
        QVERIFY(!QFile::exists(root.path() + "/run/brindle-instances/" +
                               QString::number(first.processId())));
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
    // line on standard error names the file at fault. A FIFO is refused at once, never waited on.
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
