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

#include "gui/desktop/FocusSource.h"

class QSocketNotifier;
struct xcb_connection_t;

namespace brindle {

class X11FocusWatcher : public QObject, public FocusSource {
    Q_OBJECT
public:
    explicit X11FocusWatcher(Reports reports);
    ~X11FocusWatcher() override;

    // Connects to the X server of $DISPLAY; false when there is none to ask.
    bool Start() override;

private:
    void ReadEvents();
    void ReadActiveWindow(bool evenIfSame);
    FocusedApp Describe(uint32_t window);
    void Stop();

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t activeAtom_ = 0, pidAtom_ = 0, gtkIdAtom_ = 0, kdeIdAtom_ = 0;
    uint32_t activeWindow_ = 0;
    bool known_ = false; // a window's application has been reported
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace brindle
