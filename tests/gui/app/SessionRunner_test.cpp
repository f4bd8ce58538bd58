// The worker-to-GUI runner: results come back on the GUI thread, in order, and a result whose
// context object is gone is dropped without touching it.
#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gui/desktop/SessionRunner.h"

using namespace brindle;

namespace {

// Runs submitted jobs in order on its own thread, as the keyboard's worker does.
class Worker {
public:
    Worker() : thread_([this] { Loop(); }) {}
    ~Worker() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Submit(std::function<void()> job, Busy busy) {
        std::lock_guard<std::mutex> guard(lock_);
        if (busy == Busy::Show)
            ++shown;
        jobs_.push_back(std::move(job));
        wake_.notify_all();
    }
    std::thread::id Id() const { return thread_.get_id(); }
    int shown = 0;

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

class SessionRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void results_runOnTheGuiThreadInOrder_workOnTheWorker() {
        Worker worker;
        QObject context;
        std::vector<int> results;
        std::atomic<bool> workOnWorker{true};
        bool voidDone = false;
        for (int n = 0; n < 3; ++n)
            RunOnWorker(
                worker, &context,
                [n, &worker, &workOnWorker](Worker&) {
                    if (std::this_thread::get_id() != worker.Id())
                        workOnWorker = false;
                    return n;
                },
                [&results](int n) {
                    QVERIFY(QThread::currentThread() == qApp->thread());
                    results.push_back(n);
                },
                Busy::Show);
        RunOnWorker(
            worker, &context, [](Worker&) {},
            [&voidDone] {
                QVERIFY(QThread::currentThread() == qApp->thread());
                voidDone = true;
            });
        QTRY_VERIFY(voidDone);
        QCOMPARE(results, (std::vector<int>{0, 1, 2}));
        QVERIFY(workOnWorker);
        QCOMPARE(worker.shown, 3);
    }

    void contextGoneBeforeTheResult_resultDropped() {
        Worker worker;
        auto context = std::make_unique<QObject>();
        std::mutex gate;
        gate.lock(); // the job waits until the context is gone
        bool delivered = false;
        bool finished = false;
        RunOnWorker(
            worker, context.get(),
            [&gate](Worker&) {
                std::lock_guard<std::mutex> wait(gate);
                return 7;
            },
            [&delivered](int) { delivered = true; });
        context.reset();
        gate.unlock();
        // A later job for a living context marks the point where the first result would be in.
        QObject alive;
        RunOnWorker(
            worker, &alive, [](Worker&) { return 0; }, [&finished](int) { finished = true; });
        QTRY_VERIFY(finished);
        QVERIFY(!delivered);

        // Deleted after the result was posted but before the GUI thread ran it: dropped too.
        context = std::make_unique<QObject>();
        std::atomic<bool> posted{false};
        RunOnWorker(
            worker, context.get(),
            [&posted](Worker&) {
                posted = true;
                return 1;
            },
            [&delivered](int) { delivered = true; });
        while (!posted)
            QThread::msleep(1);
        QThread::msleep(20); // the worker has queued its result by now (nothing ran it yet)
        context.reset();
        finished = false;
        RunOnWorker(
            worker, &alive, [](Worker&) { return 0; }, [&finished](int) { finished = true; });
        QTRY_VERIFY(finished);
        QVERIFY(!delivered);
    }
};

QTEST_MAIN(SessionRunnerTest)
#include "SessionRunner_test.moc"
