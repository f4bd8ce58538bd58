// The main window started while no keyboard is there: it stays hidden, even when the keyboard is
// plugged in later, and a show request only gives the no-keyboard message.
#include <QTest>
#include <memory>
#include <optional>

#include "WindowFixture.h"
#include "gui/mainwnd/CKeyweaveDlg.h"

using namespace brindle;
using namespace brindle::testing;

// Counts the window's Show events and hands the window a scripted set-up finding, so each test can
// check both that the window stays hidden and which message a show request gives.
class NoKeyboardStartTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    int shows_ = 0;
    // Read by the window through setup.keyboardProblem each time it asks, so a test can change it
    // between two commands; when it is empty, the window gets no finding.
    std::optional<DoctorFinding> problem_; // what the set-up check finds

    // Counts only Show events of the window itself and returns false, so the window still gets
    // every event; shows before init installs the filter are not counted.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_.get() && event->type() == QEvent::Show)
            ++shows_;
        return false;
    }

private slots:
    // The window parts are prepared once with the keyboard stopped, so every window in this test
    // case starts with no keyboard present.
    void initTestCase() { QVERIFY(PrepareWindowParts(ProgramFolder::Drawn, Keyboard::Stopped)); }

    // Every test starts from a window of its own, with no keyboard there.
    void init() {
        // The previous window goes first, so its callbacks and filter are gone before the counters
        // and scripted messages are reset for the new one.
        window_.reset();
        keyboard_->Stop();
        messages_ = ScriptedMessages();
        shows_ = 0;
        problem_.reset();
        MainWindowSetup setup = Setup();
        // Starting without a keyboard must not end the process, so any exit request fails the
        // test.
        setup.exitProcess = [](int) { QFAIL("the window must start without a keyboard"); };
        setup.openDocument = [](const std::string&) { return 42; };
        // Captures this rather than a copy, so the window sees whatever finding the test has
        // stored at the moment it asks.
        setup.keyboardProblem = [this] { return problem_; };
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        window_->installEventFilter(this);
        // Tests begin only once the tray step has finished, so a later show could not come from
        // start-up still running.
        QTRY_VERIFY(window_->TrayStepDone());
    }
    void cleanup() { window_.reset(); }

    void noKeyboard_staysHiddenAndShowRequestGivesMessage() {
        // Gives the event loop 100 ms for any delayed show before asserting that none happened.
        QTest::qWait(100);
        QCOMPARE(shows_, 0);
        window_->OnCommand(ids::kTrayOpen);
        QCOMPARE(messages_.shown.size(), size_t{1});
        QCOMPARE(messages_.shown[0],
                 window_->Slots().Resolve(TextSlot::NoKeyboard, window_->Lookup()));
        QCOMPARE(shows_, 0);
    }

    // A keyboard that is there but out of reach: the message says why, in the user's language.
    void keyboardOutOfReach_messageAddsTheCause() {
        struct Case {
            DoctorTopic topic;
            bool ruleInstalled;
            const char16_t* key;
        };
        // Covers three cases: an access finding without the rule installed, an access finding with
        // it installed, and a keyboard finding; each case expects its own cause text.
        for (const Case& c : {Case{DoctorTopic::Access, false, u"IDS_MAIN_NO_KEYBOARD_NODE_ACCESS"},
                              Case{DoctorTopic::Access, true, u"IDS_MAIN_NO_KEYBOARD_NODE_SEAT"},
                              Case{DoctorTopic::Keyboard, false, u"IDS_MAIN_NO_KEYBOARD_PARTS"}}) {
            DoctorFinding finding;
            finding.topic = c.topic;
            finding.level = DoctorLevel::Problem;
            // Only access findings carry a device node, and the cause text's %s is replaced by it,
            // so only those messages name /dev/hidraw3.
            finding.node = c.topic == DoctorTopic::Access ? "/dev/hidraw3" : "";
            finding.ruleInstalled = c.ruleInstalled;
            problem_ = finding;
            window_->OnCommand(ids::kTrayOpen);
            QCOMPARE(messages_.shown.size(), size_t{1});
            const QString shown = QString::fromStdU16String(messages_.shown.back());
            QString cause = QString::fromStdU16String(window_->Lookup()(c.key));
            // Proves the key was translated: a missing translation would come back empty or as the
            // key itself.
            QVERIFY(!cause.isEmpty() && cause != QString::fromStdU16String(c.key));
            cause.replace(QStringLiteral("%s"), QString::fromStdString(finding.node));
            // Expected text is the no-keyboard message, a blank line, then the cause.
            QCOMPARE(shown, QString::fromStdU16String(
                                window_->Slots().Resolve(TextSlot::NoKeyboard, window_->Lookup())) +
                                QStringLiteral("\n\n") + cause);
            if (c.topic == DoctorTopic::Access)
                QVERIFY(shown.contains(QStringLiteral("/dev/hidraw3")));
            // Popping the message keeps the next case's size check at exactly one.
            messages_.shown.pop_back();
        }
        problem_.reset();
        QCOMPARE(shows_, 0);
    }

    void keyboardPluggedLater_readButNotShown() {
        // The keyboard starts after the window; each wait allows 5 s for the window to see the
        // keyboard and read its active profile.
        QVERIFY(keyboard_->Start());
        QTRY_VERIFY_WITH_TIMEOUT(window_->Session().Present(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window_->Session().ActiveProfile() >= 0, 5000);
        QTest::qWait(200);
        QCOMPARE(shows_, 0);
        // Now a show request opens it.
        window_->OnInstanceRequest(InstanceRequest::Open);
        // Only an explicit Open request shows the window, exactly once, and with no message.
        QCOMPARE(shows_, 1);
        QVERIFY(messages_.shown.empty());
    }

    // The window is destroyed before the keyboard it is attached to.
    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(NoKeyboardStartTest)
#include "NoKeyboardStart_test.moc"
