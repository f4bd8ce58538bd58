// Runs keyboard operations on the session's worker and hands their results back to the GUI
// thread, so no window ever waits for the keyboard:
//
//     runner.Run([rate](KeyboardSession& s) { return s.WriteReportRate(s.ShownProfile(), rate); },
//                [this](KeyboardResult r) { ... on the GUI thread ... }, Busy::Show);
//
// A result whose context object is gone by then is dropped.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <type_traits>
#include <utility>

#include "core/device/KeyboardSession.h"

namespace brindle {

class SessionRunner {
public:
    // `context` lives on the GUI thread; results are delivered through its event queue.
    SessionRunner(KeyboardSession& session, QObject* context)
        : session_(session), context_(context) {}

    KeyboardSession& Session() { return session_; }

    template <class Work, class Done>
    void Run(Work work, Done done, Busy busy = Busy::Quiet) {
        QPointer<QObject> context = context_;
        KeyboardSession* session = &session_;
        session_.Submit(
            [session, context, work = std::move(work), done = std::move(done)]() mutable {
                using Result = std::invoke_result_t<Work&, KeyboardSession&>;
                if constexpr (std::is_void_v<Result>) {
                    work(*session);
                    if (context)
                        QMetaObject::invokeMethod(
                            context.data(), [done = std::move(done)]() mutable { done(); },
                            Qt::QueuedConnection);
                } else {
                    Result result = work(*session);
                    if (context)
                        QMetaObject::invokeMethod(
                            context.data(),
                            [done = std::move(done), result = std::move(result)]() mutable {
                                done(std::move(result));
                            },
                            Qt::QueuedConnection);
                }
            },
            busy);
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
