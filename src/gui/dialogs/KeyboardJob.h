// Runs a profile operation on the keyboard's worker and hands its result back to the GUI thread,
// so no dialog waits for the keyboard:
//
//     RunKeyboardJob(keyboard, this, [](ProfileKeyboard& k) { return k.Reload(); },
//                    [this](KeyboardResult r) { ... on the GUI thread ... }, BusyLook::Show);
//
// A result whose context object is gone by then is dropped.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <type_traits>
#include <utility>

#include "core/profiles/ProfileKeyboard.h"

namespace brindle {

template <class Work, class Done>
void RunKeyboardJob(ProfileKeyboard& keyboard, QObject* context, Work work, Done done,
                    BusyLook busy = BusyLook::Quiet) {
    // The result travels through the application object, which outlives every window; the
    // context is checked on the GUI thread, where it can only be deleted.
    QPointer<QObject> guard = context;
    ProfileKeyboard* target = &keyboard;
    keyboard.Submit(
        [target, guard, work = std::move(work), done = std::move(done)]() mutable {
            using Result = std::invoke_result_t<Work&, ProfileKeyboard&>;
            if constexpr (std::is_void_v<Result>) {
                work(*target);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, done = std::move(done)]() mutable {
                        if (guard)
                            done();
                    },
                    Qt::QueuedConnection);
            } else {
                Result result = work(*target);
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

} // namespace brindle
