// The main window's keyboard work without a window: leaving while the keyboard is written, the
// pending-edits question on leaving, and what leaving does to the session.
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "SimKeyboard.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/mainwnd/MainController.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// Appends every info text to shown and answers No to every yes/no question. A yes/no/cancel
// question is answered with answer, and asked counts how many were put.
class AnsweringMessages : public UserMessages {
public:
    void ShowInfo(const std::u16string& text) override { shown.push_back(text); }
    bool AskYesNo(const std::u16string&) override { return false; }
    Answer AskYesNoCancel(const std::u16string&) override {
        ++asked;
        return answer;
    }
    Answer answer = Answer::Cancel;
    int asked = 0;
    std::vector<std::u16string> shown;
};

} // namespace

class MainControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SimKeyboard> keyboard_;
    std::unique_ptr<QTemporaryDir> user_;
    std::unique_ptr<KeyboardSession> session_;
    // A plain QObject given to the SessionRunner as its context; cleanup deletes it before the
    // session.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<SessionRunner> runner_;
    AnsweringMessages messages_;
    std::vector<std::string> seen_; // what the controller asked of the window
    std::unique_ptr<MainController> controller_;

    // The pointer is read under the live context's own lock.
    bool LiveImageHeld() {
        std::lock_guard<std::mutex> guard(session_->Contexts().live.lock);
        return session_->Contexts().live.image != nullptr;
    }

private slots:
    // One keyboard for the program: the device service library is bound once per process.
    void initTestCase() {
        keyboard_ = std::make_unique<SimKeyboard>("controller");
        QVERIFY(keyboard_->Ready());
    }
    void cleanupTestCase() { keyboard_.reset(); }

    void init() {
        user_ = std::make_unique<QTemporaryDir>();
        SessionSettings settings;
        settings.userFolder = user_->path().toStdString();
        settings.historyFolder = (user_->path() + "/history").toStdString();
        // Each wait for a keyboard answer ends after one second.
        settings.exchange.answerTimeout = std::chrono::milliseconds(1000);
        session_ = std::make_unique<KeyboardSession>(keyboard_->Api(), settings, nullptr);
        session_->Start(SessionMode::OneShot);
        // Every test starts from a session that has read the keyboard once.
        QVERIFY(Succeeded(session_->Reload()));
        context_ = std::make_unique<QObject>();
        runner_ = std::make_unique<SessionRunner>(*session_, context_.get());
        // A fresh object each test clears answer, asked and shown.
        messages_ = AnsweringMessages();
        seen_.clear();
        MainControllerView view;
        view.refreshKeys = [this] { seen_.push_back("refresh"); };
        view.showActiveProfile = [this](int) { seen_.push_back("profile"); };
        view.hide = [this] { seen_.push_back("hide"); };
        view.writeFinished = [this] { seen_.push_back("written"); };
        view.closeWindows = [this] { seen_.push_back("close"); };
        view.ended = [this] { seen_.push_back("ended"); };
        // Each text lookup returns its key unchanged.
        controller_ = std::make_unique<MainController>(
            *session_, *runner_, messages_,
            [] { return TextLookup([](std::u16string_view key) { return std::u16string(key); }); },
            std::move(view));
    }

    // Everything is torn down in reverse order of creation, so nothing outlives what it refers to.
    void cleanup() {
        controller_.reset();
        runner_.reset();
        context_.reset();
        session_.reset();
        user_.reset();
    }

    void exitWhileTheKeyboardIsWritten_windowGoesAtOnce_programWhenTheWorkEnds() {
        std::mutex gate;
        // The submitted work blocks on this locked mutex, which keeps the session busy until the
        // unlock below.
        gate.lock(); // the keyboard work runs until the test lets it end
        session_->Submit([&gate] { std::lock_guard<std::mutex> wait(gate); }, Busy::Show);
        QVERIFY(controller_->Working());
        bool deferredRan = false;
        // While keyboard work runs, RunOrDefer only holds the action back; it never runs, because
        // the program ends first.
        controller_->RunOrDefer([&deferredRan] { deferredRan = true; });
        // A busy exit only hides the window; the session and its live image stay until the work
        // ends.
        controller_->RequestExit();
        QCOMPARE(seen_, (std::vector<std::string>{"hide"}));
        QVERIFY(!controller_->Ended());
        QVERIFY(LiveImageHeld());

        gate.unlock();
        session_->WaitIdle();
        // The end of the work is passed on to the controller, which now closes the windows, ends,
        // and lets the live image go.
        controller_->WorkEnded();
        QCOMPARE(seen_, (std::vector<std::string>{"hide", "close", "ended"}));
        QVERIFY(controller_->Ended());
        QVERIFY(!deferredRan); // the program ends instead
        QVERIFY(!LiveImageHeld());
    }

    void exitWithEditsPending_cancelStays_noDropsThemAndClosesTheSession() {
        // With edits pending, an exit asks the yes/no/cancel question first.
        session_->MarkChanged();
        messages_.answer = Answer::Cancel;
        // Cancel keeps everything: no view call, and the edits stay pending.
        controller_->RequestExit();
        QCOMPARE(messages_.asked, 1);
        QVERIFY(seen_.empty());
        QVERIFY(session_->ApplyPending());

        messages_.answer = Answer::No;
        // No skips the hide step, drops the edits, closes at once and frees the live image.
        controller_->RequestExit();
        QCOMPARE(seen_, (std::vector<std::string>{"close", "ended"}));
        QVERIFY(!session_->ApplyPending());
        QVERIFY(!LiveImageHeld());
        // Nothing reaches the keyboard any more, and nothing runs for the window.
        bool ran = false;
        controller_->RunOrDefer([&ran] { ran = true; });
        session_->Submit([&ran] { ran = true; });
        session_->WaitIdle();
        QVERIFY(!ran);
    }
};

QTEST_MAIN(MainControllerTest)
#include "MainController_test.moc"
