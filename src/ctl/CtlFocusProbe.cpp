/*
 * Chooses how the focused window can be watched by asking the desktop. Under Wayland, a compositor
 * whose registry offers the wlroots foreign-toplevel manager wins, then KWin's name on the session
 * bus. Otherwise an X display, else none. Each probe opens and closes its own connection and keeps
 * no state.
 */
#include "ctl/CtlFocusProbe.h"

#include "ctl/CtlBus.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <wayland-client.h>

namespace brindle::ctl {

namespace {

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// One registry roundtrip delivers every announced global to the listener, which sets the flag when
// the toplevel manager is among them.
bool WlrootsToplevelListOffered() {
    // Without WAYLAND_DISPLAY the library would try "wayland-0" on its own.
    if (!Set(std::getenv("WAYLAND_DISPLAY")))
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return false;
    bool offered = false;
    // `data` points at the local flag, which stays valid because the roundtrip completes before
    // the function returns. The second handler ignores global removals.
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
            if (std::strcmp(interface, "zwlr_foreign_toplevel_manager_v1") == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offered);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return offered;
}

bool KWinOnSessionBus() {
    if (!SessionBusReachable())
        return false; // no session bus to ask (and none started for the asking)
    // Qt's bus connection runs on the application's event machinery.
    static char name[] = "brindlectl";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    std::unique_ptr<QCoreApplication> application;
    // An application is created only when none exists, and is destroyed when the function returns.
    if (QCoreApplication::instance() == nullptr)
        application = std::make_unique<QCoreApplication>(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QDBusReply<bool> reply =
        bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"));
    return reply.isValid() && reply.value();
}

} // namespace

// Under Wayland, when neither probe succeeds, DISPLAY is still checked, so an X server beside the
// compositor yields X11.
FocusBackend ProbeFocusBackend() {
    if (Set(std::getenv("WAYLAND_DISPLAY"))) {
        if (WlrootsToplevelListOffered())
            return FocusBackend::Wlroots;
        if (KWinOnSessionBus())
            return FocusBackend::KWin;
    }
    if (Set(std::getenv("DISPLAY")))
        return FocusBackend::X11;
    return FocusBackend::None;
}

} // namespace brindle::ctl
