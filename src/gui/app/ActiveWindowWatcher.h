// Follows which window has the focus on the X server: the window manager publishes it as
// _NET_ACTIVE_WINDOW on the root window, and a change of that property is an event, so nothing
// is polled. The watcher has its own connection to the server (it works whatever Qt itself draws
// on, offscreen included) and reads it from the GUI thread's event loop through a socket notifier.
//
// For the active window it reads WM_CLASS (instance and class), the application id GTK or KDE
// sets (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE) and _NET_WM_PID, which marks the program's
// own windows.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "core/profiles/AppProfileRules.h"

class QSocketNotifier;
struct xcb_connection_t;

namespace brindle {

class ActiveWindowWatcher : public QObject {
    Q_OBJECT
public:
    explicit ActiveWindowWatcher(QObject* parent = nullptr);
    ~ActiveWindowWatcher() override;

    // Connects to the X server of $DISPLAY and reads the window that has the focus now. False
    // when there is no X server to ask: the program cannot see other applications' windows.
    bool Start();
    bool Watching() const { return connection_ != nullptr; }

    // The window that has the focus; nothing known when no window has it or it is not an X one.
    const FocusedApp& Current() const { return current_; }
    // The last window of another application that had the focus (what a new rule is made for).
    const FocusedApp& LastOtherApp() const { return lastOther_; }

signals:
    // The focus went to another window (Current() tells which).
    void focusChanged();

private:
    void ReadEvents();
    void ReadActiveWindow(bool evenIfSame);
    FocusedApp Describe(uint32_t window);
    void Stop();

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t activeAtom_ = 0, pidAtom_ = 0, gtkIdAtom_ = 0, kdeIdAtom_ = 0;
    uint32_t activeWindow_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    FocusedApp current_;
    FocusedApp lastOther_;
};

} // namespace brindle
