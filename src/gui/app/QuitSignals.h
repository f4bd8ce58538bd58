// SIGTERM and SIGINT (a logout, `kill`, Ctrl+C in a terminal) turned into an orderly quit on the
// GUI thread, so the program ends as it does from the tray's Exit: mailbox socket and lock removed,
// the keyboard session closed, a demo keyboard stopped. The signal handler only writes the signal's
// number into a pipe; the GUI thread reads it through a socket notifier.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace brindle {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on and calls `quit` on the GUI thread for each one caught. The
    // signals get their default action back when the object goes.
    explicit QuitSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe could not be made: the signals then keep their default action.
    bool Active() const { return notifier_ != nullptr; }

private:
    std::function<void(int)> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace brindle
