/*
 * Turns quit signals into calls on the GUI thread through a pipe. The handler writes one byte per
 * signal, and a socket notifier on the read end drains the bytes and calls quit_ for each. The
 * descriptors are file-scope, so only one instance can be active at a time.
 */
#include "gui/app/QuitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace brindle {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT};

// The pipe's write end, for the handler: one program, one main window, one set of handlers.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

// Uses only write and errno, which a signal handler may call. It restores errno so the interrupted
// code sees its own value.
extern "C" void OnQuitSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0)
        (void)!write(writeEnd, &number, 1); // non-blocking: a full pipe already holds a quit
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int signal)> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    int fds[2];
    // A second instance, or a failed pipe2, leaves notifier_ null and installs no handlers.
    if (writeEnd >= 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        // The read end is non-blocking, so the loop drains every queued byte and stops when the
        // pipe is empty.
        while (read(readEnd, &number, 1) == 1)
            if (quit_)
                quit_(number);
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kQuitSignals)
        sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (notifier_ == nullptr)
        return;
    for (int signal : kQuitSignals)
        std::signal(signal, SIG_DFL);
    // The default actions are restored first. writeEnd is cleared before closing, so a late
    // handler never writes to a closed or reused descriptor.
    const int end = writeEnd;
    writeEnd = -1;
    close(end);
    close(readEnd);
    readEnd = -1;
}

} // namespace brindle
