// The main window on its keyboard session, driven by clicks on the real skinned buttons: each test
// starts its own window against a virtual keyboard whose state the test sets first.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "WindowFixture.h"
#include "core/config/ConfigImage.h"
#include "core/device/KeyboardSession.h"
#include "core/wire/Report.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// Milliseconds each thread of this program has waited for a processor since it started (the
// second field of the kernel's schedstat): time a loaded machine gave to other programs.
std::map<std::string, qint64> RunQueueWaits() {
    std::map<std::string, qint64> waits;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        long long onCpu = 0, waiting = 0;
        if (in >> onCpu >> waiting)
            waits[task.path().filename().string()] = waiting / 1000000;
    }
    return waits;
}

// The longest a thread waited for a processor between two readings: the window may have waited
// that long for a thread of its own (Qt draws large pictures on helper threads).
qint64 LongestRunQueueWait(const std::map<std::string, qint64>& before,
                           const std::map<std::string, qint64>& after) {
    qint64 longest = 0;
    for (const auto& [thread, waited] : after) {
        const auto it = before.find(thread);
        longest = std::max(longest, waited - (it == before.end() ? 0 : it->second));
    }
    return longest;
}

} // namespace

class WindowSessionTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    // brindlectl against the test's keyboard; its exit code.
    int Ctl(const QStringList& args) {
        QProcess ctl;
        ctl.start(BinDir() + "/brindlectl", args);
        ctl.waitForFinished(20000);
        return ctl.exitCode();
    }
    std::vector<int> Dump(const QString& area) {
        std::vector<int> bytes;
        for (const QString& line : keyboard_->Ctl({"dump", area}).split('\n', Qt::SkipEmptyParts))
            for (const QString& hex :
                 line.mid(line.indexOf(':') + 1).split(' ', Qt::SkipEmptyParts))
                bytes.push_back(hex.toInt(nullptr, 16));
        return bytes;
    }
    // A fresh window; true once the keyboard's arrival has reached it.
    bool OpenWindow() {
        messages_ = ScriptedMessages();
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        return StartWindow(setup);
    }
    bool WaitIdle() { return WaitWindowIdle(*window_); }
    void Click(int controlId) { ClickControl(*window_, controlId); }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts());
        setenv("BRINDLE_ANSWER_TIMEOUT_MS", "1000", 1);
    }

    void init() {
        keyboard_->Ctl({"fault", "clear"});
        keyboard_->Ctl({"plug"});
    }

    void cleanup() {
        window_.reset();
        keyboard_->Ctl({"fault", "clear"});
    }

    void start_profileTwoActive_drawsItsAssignedKey() {
        QCOMPARE(Ctl({"profile", "2"}), 0);
        QCOMPARE(Ctl({"assign", "A", "key", "B"}), 0);
        QVERIFY(OpenWindow());
        QCOMPARE(window_->ActivePage(), 2);
        QVERIFY(window_->Button(KeyboardView::kProfileButtons[2])->IsSelected());
        QVERIFY(!window_->Button(KeyboardView::kProfileButtons[0])->IsSelected());
        size_t a = 0;
        while (KeyViewButton(a).keyIndex != 0x1E)
            ++a;
        QVERIFY(window_->Button(KeyViewButton(a).controlId)->IsSelected());
        QCOMPARE(Ctl({"assign", "A", "default"}), 0);
    }

    void profileClick_slowKeyboard_windowStaysResponsiveAndSwitches() {
        QCOMPARE(Ctl({"profile", "0"}), 0);
        QVERIFY(OpenWindow());
        keyboard_->Ctl({"fault", "delay", "300"});
        // A timer every 20 ms measures how late the event loop turns while the keyboard works.
        // Time threads only waited for a processor (other tests, a loaded machine) is not
        // counted: a window that waits for the keyboard is late while it could run.
        constexpr qint64 kTickMs = 20;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, worstLate = 0;
        std::map<std::string, qint64> lastWaits;
        bool busySeen = false;
        QTimer probe;
        probe.setInterval(static_cast<int>(kTickMs));
        connect(&probe, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            std::map<std::string, qint64> waits = RunQueueWaits();
            worstLate =
                std::max(worstLate, now - last - kTickMs - LongestRunQueueWait(lastWaits, waits));
            last = now;
            lastWaits = std::move(waits);
            busySeen |= window_->BusyVisible();
        });
        probe.start();
        last = clock.elapsed();
        lastWaits = RunQueueWaits();
        Click(KeyboardView::kProfileButtons[1]);
        QVERIFY(window_->Applying());
        QVERIFY(WaitIdle());
        probe.stop();
        QVERIFY2(clock.elapsed() > 600, "the slow keyboard took the switch at once");
        // One answer of this keyboard takes 300 ms: a window that waited for it would be late at
        // least that long.
        QVERIFY2(worstLate <= 100, qPrintable(QString("event loop late by %1 ms").arg(worstLate)));
        QVERIFY(busySeen);
        QVERIFY(window_->Button(KeyboardView::kProfileButtons[1])->IsSelected());
        QCOMPARE(window_->ActivePage(), 1);
        QCOMPARE(Dump("settings").at(10), 1);
    }

    void reportRateClick_writesTheShownProfilesByte() {
        QCOMPARE(Ctl({"profile", "1"}), 0);
        QVERIFY(OpenWindow());
        Click(KeyboardView::kReportRateButtons[3]);
        QVERIFY(window_->Button(KeyboardView::kReportRateButtons[3])->IsSelected());
        QVERIFY(WaitIdle());
        QCOMPARE(Dump("lighting").at(1 * 42 + 15), 3);
        QVERIFY(!window_->ApplyPending());
    }

    void applyRefused_saysSoAndKeepsApply() {
        QVERIFY(OpenWindow());
        Click(ids::kModeSwitch);
        messages_.shown.clear();           // the note that the keyboard cannot hold the marks
        Click(KeyViewButton(0).controlId); // a light flag: something to apply
        QVERIFY(window_->Button(ids::kApply)->isEnabled());
        keyboard_->Ctl({"fault", "status", "ff", "30"});
        Click(ids::kApply);
        QVERIFY(WaitIdle());
        QCOMPARE(messages_.shown.size(), size_t{1});
        QVERIFY2(QString::fromStdU16String(messages_.shown[0]).contains("0xFF"),
                 qPrintable(QString::fromStdU16String(messages_.shown[0])));
        QVERIFY(window_->ApplyPending());
        QVERIFY(window_->Button(ids::kApply)->isEnabled());
        keyboard_->Ctl({"fault", "clear"});
        Click(ids::kApply);
        QVERIFY(WaitIdle());
        QCOMPARE(messages_.shown.size(), size_t{1});
        QVERIFY(!window_->Button(ids::kApply)->isEnabled());
        Click(ids::kModeSwitch);
    }

    void defaultClick_yes_clearsTheKeysAndWritesTheTable() {
        QCOMPARE(Ctl({"profile", "0"}), 0);
        QCOMPARE(Ctl({"assign", "Caps Lock", "disable"}), 0);
        QVERIFY(OpenWindow());
        messages_.answers = {true};
        keyboard_->Ctl({"clear-log"});
        Click(ids::kDefaultProfile);
        QVERIFY(WaitIdle());
        QCOMPARE(messages_.asked.size(), size_t{1});
        bool tableWritten = false;
        for (const auto& report : keyboard_->Reports())
            tableWritten |= report[3] == cmd::kWriteKeyTable;
        QVERIFY(tableWritten);
        std::lock_guard<std::mutex> guard(window_->Contexts().live.lock);
        QCOMPARE(window_->Contexts().live.image->pages[0].entries[0x3A].type,
                 uint16_t{kKeyDefault});
    }

    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(WindowSessionTest)
#include "WindowSession_test.moc"
