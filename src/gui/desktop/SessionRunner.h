// Runs keyboard operations on the keyboard's worker and hands their results back to the GUI
// thread, so no window ever waits for the keyboard:
//
//     runner.Run([rate](KeyboardSession& s) { return s.WriteReportRate(s.ShownProfile(), rate); },
//                [this](KeyboardResult r) { ... on the GUI thread ... }, Busy::Show);
//
// or, for any other worker (the profile dialogs' ProfileKeyboard):
//
//     RunOnWorker(keyboard, this, [](ProfileKeyboard& k) { return k.Reload(); },
//                 [this](KeyboardResult r) { ... on the GUI thread ... }, Busy::Show);
//
// The result travels through the application object, which outlives every window; the context
// object is looked at only on the GUI thread (the one thread that may delete it), and a result
// whose context is gone by then is dropped.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <type_traits>
#include <utility>

#include "core/device/Busy.h"
#include "core/device/KeyboardSession.h"

namespace brindle {

// `target` is anything that runs jobs in order on its worker: Submit(std::function<void()>, Busy).
// `work` runs there with the target; `done` runs on the GUI thread with work's result (nothing
// for a void work) unless `context` is gone.
template <class Target, class Work, class Done>
void RunOnWorker(Target& target, QObject* context, Work work, Done done, Busy busy = Busy::Quiet) {
    QPointer<QObject> guard = context;
    Target* on = &target;
    target.Submit(
        [on, guard, work = std::move(work), done = std::move(done)]() mutable {
            using Result = std::invoke_result_t<Work&, Target&>;
            if constexpr (std::is_void_v<Result>) {
                work(*on);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, done = std::move(done)]() mutable {
                        if (guard)
                            done();
                    },
                    Qt::QueuedConnection);
            } else {
                Result result = work(*on);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, done = std::move(done), result = std::move(result)]() mutable {
                        if (guard)
                            done(std::move(result));
                    },
                    Qt::QueuedConnection);
            }
        },
        busy);
}

// RunOnWorker over a keyboard session, for one window and its parts.
class SessionRunner {
public:
    // `context` lives on the GUI thread; results for it are dropped once it is gone.
    SessionRunner(KeyboardSession& session, QObject* context)
        : session_(session), context_(context) {}

    KeyboardSession& Session() { return session_; }

    template <class Work, class Done>
    void Run(Work work, Done done, Busy busy = Busy::Quiet) {
        RunOnWorker(session_, context_, std::move(work), std::move(done), busy);
    }

    // Fire and forget: the result is not needed on the GUI thread.
    template <class Work>
    void Run(Work work, Busy busy = Busy::Quiet) {
        KeyboardSession* session = &session_;
        session_.Submit([session, work = std::move(work)]() mutable { (void)work(*session); },
                        busy);
    }

private:
    KeyboardSession& session_;
    QObject* context_;
};

} // namespace brindle
