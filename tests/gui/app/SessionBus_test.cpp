// The program on the session bus: its org.brindle.Brindle1 object follows every profile change
// (here the keyboard's own profile key), a call switches the keyboard through the window's
// profile switch, and brindlectl, while the program runs, writes the keyboard through the program
// and the window follows at once. Each test starts its own window on a virtual keyboard; the
// test runs under a private session bus (tests/support/private-bus.sh).
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "WindowFixture.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/KeyboardView.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

const QString kService = QStringLiteral("org.brindle.Brindle");
const QString kPath = QStringLiteral("/org/brindle/Brindle");
const QString kInterface = QStringLiteral("org.brindle.Brindle1");
constexpr int kKeyD = 0x20; // a set-1 scan code

// What the object announced in org.freedesktop.DBus.Properties.PropertiesChanged.
class ChangeLog : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    // The last value announced for `name` (invalid when none was).
    QVariant Last(const QString& name) const {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->contains(name))
                return it->value(name);
        return {};
    }
public slots:
    void changed(const QString& interface, const QVariantMap& values, const QStringList&) {
        if (interface == kInterface)
            changes.push_back(values);
    }
};

} // namespace

class SessionBusTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    // A connection of its own, as another program on the bus has: calls go through the bus.
    std::unique_ptr<QDBusConnection> probe_;

    QString Socket() const { return root_.path() + "/run/kbd.sock"; }
    // Byte `offset` of a profile's lighting block on the keyboard.
    int LightingByte(int profile, int offset) {
        const int at = profile * 42 + offset;
        return keyboard_->Ctl({"dump", "lighting"})
            .split('\n')
            .value(at / 16)
            .split(' ', Qt::SkipEmptyParts)
            .value(1 + at % 16)
            .toInt(nullptr, 16);
    }
    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call.setArguments(arguments);
        // The window answers on this very thread: its events run while the call waits.
        return probe_->call(call, QDBus::BlockWithGui, 20000);
    }
    QVariant Property(const QString& name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kInterface << name;
        const QDBusMessage answer = probe_->call(get, QDBus::BlockWithGui, 20000);
        return answer.arguments().isEmpty() ? QVariant()
                                            : answer.arguments()[0].value<QDBusVariant>().variant();
    }
    bool WaitIdle() {
        for (int i = 0; i < 3; ++i) {
            window_->Session().WaitIdle();
            QCoreApplication::processEvents();
        }
        return WaitWindowIdle(*window_);
    }
    // brindlectl as a user runs it beside the program; the window keeps running meanwhile.
    struct CtlRun {
        int exitCode = -1;
        QString out, err;
    };
    CtlRun Brindlectl(const QStringList& words) {
        QProcess ctl;
        ctl.start(BinDir() + "/brindlectl", QStringList{"--device", keyboard_->Device()} + words);
        CtlRun run;
        if (!ctl.waitForStarted(5000))
            return run;
        QElapsedTimer waited;
        waited.start();
        while (ctl.state() != QProcess::NotRunning && waited.elapsed() < 30000)
            QTest::qWait(10);
        run.exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
        run.out = QString::fromUtf8(ctl.readAllStandardOutput());
        run.err = QString::fromUtf8(ctl.readAllStandardError());
        return run;
    }
    // The window's profile as it shows it: the marked profile button and the lighting's page.
    int ShownProfile() {
        for (int n = 0; n < 3; ++n)
            if (window_->Button(KeyboardView::kProfileButtons[n])->IsSelected())
                return window_->Lighting().Model().shownProfile == n ? n : -1;
        return -1;
    }
    // An edit waiting for Apply: key D given B through the key assignment dialog.
    bool EditKeyD() {
        bool opened = false;
        QTimer::singleShot(50, this, [&] {
            auto* d = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (d == nullptr)
                return;
            opened = true;
            QTest::keyClick(d, Qt::Key_B);
            QTest::mouseClick(d->Button(Keyweave_DlgComposite::kOk), Qt::LeftButton);
        });
        for (size_t n = 0; n < kViewKeyCount; ++n)
            if (KeyViewButton(n).keyIndex == kKeyD)
                ClickControl(*window_, KeyViewButton(n).controlId);
        return opened && window_->ApplyPending();
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no private session bus: run under tests/support/private-bus.sh");
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        probe_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe")));
        QVERIFY(probe_->isConnected());
    }
    void init() {
        keyboard_->Ctl({"profile-key", "0"});
        messages_ = ScriptedMessages();
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        QVERIFY(StartWindow(setup));
        QVERIFY(WaitIdle());
        QTRY_COMPARE_WITH_TIMEOUT(Property("ActiveProfile").toInt(), 1, 10000);
    }
    void cleanup() {
        if (window_ && !window_->Ended()) {
            WaitIdle();
            window_->Session().ClearChanged();
            window_->ExitSequence();
        }
        window_.reset();
        QFile::rename(Socket() + ".moved", Socket());
        keyboard_->Ctl({"plug"}); // a test that failed while it was out leaves it in all the same
    }
    void cleanupTestCase() {
        probe_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        if (keyboard_)
            keyboard_->Stop();
    }

    // The keyboard's own profile key: the property follows with a change signal, as the window
    // does; the keyboard's presence is a property too.
    void ActiveProfile_followsTheProfileKey_andAnnouncesIt() {
        ChangeLog log;
        QVERIFY(probe_->connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), &log,
                                SLOT(changed(QString, QVariantMap, QStringList))));
        QCOMPARE(Property("KeyboardPresent").toBool(), true);
        keyboard_->Ctl({"profile-key", "2"});
        QTRY_COMPARE_WITH_TIMEOUT(log.Last("ActiveProfile").toInt(), 3, 10000);
        QCOMPARE(Property("ActiveProfile").toInt(), 3);
        QCOMPARE(ShownProfile(), 2);

        keyboard_->Ctl({"unplug"});
        QTRY_COMPARE_WITH_TIMEOUT(log.Last("KeyboardPresent").toBool(), false, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Property("ActiveProfile").toInt(), 0, 10000);
        QCOMPARE(Property("KeyboardPresent").toBool(), false);
        keyboard_->Ctl({"plug"});
        QTRY_COMPARE_WITH_TIMEOUT(log.Last("KeyboardPresent").toBool(), true, 10000);
    }

    // A call switches the keyboard and is answered once it has; a profile outside 1-3 is refused
    // and changes nothing.
    void SwitchProfile_switchesTheKeyboard_answersWhenDone() {
        QDBusMessage answer = Call(QStringLiteral("SwitchProfile"), {2});
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QCOMPARE(keyboard_->ActiveProfile(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(ShownProfile(), 1, 10000);
        QCOMPARE(Property("ActiveProfile").toInt(), 2);

        answer = Call(QStringLiteral("SwitchProfile"), {4});
        QCOMPARE(answer.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QCOMPARE(keyboard_->ActiveProfile(), 1);
    }

    // Brightness and effect: written to the active profile, the properties and the window's
    // panel follow; a value the keyboard cannot take is refused and writes nothing.
    void SetBrightnessAndEffect_writeTheKeyboard_propertiesFollow() {
        QDBusMessage answer = Call(QStringLiteral("SetBrightness"), {2});
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QCOMPARE(LightingByte(0, 1), 2);
        QTRY_COMPARE_WITH_TIMEOUT(Property("Brightness").toInt(), 2, 5000);
        QCOMPARE(window_->Lighting().Model().BrightnessPosition(), 2);

        answer = Call(QStringLiteral("SetEffect"), {6});
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QCOMPARE(LightingByte(0, 0), 6);
        QTRY_COMPARE_WITH_TIMEOUT(Property("Effect").toInt(), 6, 5000);

        answer = Call(QStringLiteral("SetBrightness"), {6});
        QCOMPARE(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QCOMPARE(LightingByte(0, 1), 2);
    }

    // The call takes the window's one way to another profile: an edit waiting for Apply is asked
    // about first (No drops it) and the keyboard switches after.
    void SwitchProfile_withAnEditWaiting_asksFirst() {
        QVERIFY(EditKeyD());
        messages_.answers = {false};
        const QDBusMessage answer = Call(QStringLiteral("SwitchProfile"), {3});
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QCOMPARE(messages_.asked.size(), size_t(1));
        QCOMPARE(keyboard_->ActiveProfile(), 2);
        QVERIFY(!window_->ApplyPending());
    }

    // brindlectl while the program runs: the program runs the command on its own connection to
    // the keyboard (the keyboard's socket is moved away, so no other process could open it) and
    // the window follows at once.
    void Brindlectl_whileTheProgramRuns_writesThroughIt_windowFollows() {
        QVERIFY(QFile::rename(Socket(), Socket() + ".moved"));
        CtlRun run = Brindlectl({"profile", "2"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("2\n"));
        QCOMPARE(Property("ActiveProfile").toInt(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(ShownProfile(), 2, 5000);

        // The program keeps every write it makes in its history; brindlectl says so rather than
        // letting --no-history pass as taken.
        run = Brindlectl({"--no-history", "lighting", "set", "brightness", "1"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("--no-history is not taken"), qPrintable(run.err));
        QTRY_COMPARE_WITH_TIMEOUT(window_->Lighting().Model().BrightnessPosition(), 1, 5000);
        QCOMPARE(Property("Brightness").toInt(), 1);

        // A failure comes back as brindlectl's own: its message and exit code.
        run = Brindlectl({"lighting", "set", "brightness", "9"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("bad value '9' for brightness"), qPrintable(run.err));

        QVERIFY(QFile::rename(Socket() + ".moved", Socket()));
        QCOMPARE(keyboard_->ActiveProfile(), 2);
    }

    // A command that reads the keyboard into the window's image would throw away an edit the
    // window has not applied: it is refused and the edit stays.
    void Brindlectl_whileAnEditWaits_leavesTheEdit() {
        QVERIFY(EditKeyD());
        const QString before = keyboard_->Ctl({"dump", "keytable", "0"});
        const CtlRun run = Brindlectl({"assign", "A", "key", "C"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("not applied yet"), qPrintable(run.err));
        QVERIFY(window_->ApplyPending());
        QCOMPARE(keyboard_->Ctl({"dump", "keytable", "0"}), before);
    }
};

QTEST_MAIN(SessionBusTest)
#include "SessionBus_test.moc"
