/*
 * Tells whether a tray host is present. It asks the session bus for a StatusNotifierWatcher first
 * and, only if that answer is no, asks the X server who owns the tray selection. Each helper
 * answers false when it cannot connect or ask, so ProbeTrayHost returns the first positive answer
 * or None.
 */
#include "ctl/CtlTrayProbe.h"

#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <optional>
#include <xcb/xcb.h>

namespace brindle::ctl {

namespace {

bool StatusNotifierWatcherPresent() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Either variable is taken as a way to reach a session bus; the probe gives up only when both
    // are empty.
    if ((address == nullptr || *address == '\0') && (runtime == nullptr || *runtime == '\0'))
        return false; // no session bus to ask
    // Qt's bus connection runs on the application's event machinery.
    static char name[] = "brindlectl";
    // argv is static and writable because QCoreApplication takes char** and needs argc and argv to
    // outlive it. argc is declared before the optional, so it is destroyed after the application
    // the optional ends on return.
    static char* argv[] = {name, nullptr};
    int argc = 1;
    std::optional<QCoreApplication> application; // the program has its own
    if (QCoreApplication::instance() == nullptr)
        application.emplace(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QDBusReply<bool> reply =
        bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
    return reply.isValid() && reply.value();
}

bool X11TrayPresent() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;
    int screen = 0;
    // With a null name xcb connects to $DISPLAY and stores that display's screen number in screen.
    // The connection is disconnected even when it reports an error.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    bool owned = false;
    if (xcb_connection_has_error(connection) == 0) {
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        // The atom was interned with only_if_exists set, so XCB_ATOM_NONE means no client ever
        // made it and nothing can own it.
        if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

} // namespace

TrayHost ProbeTrayHost() {
    // On a desktop that offers both, StatusNotifier is reported and the X server is never asked.
    if (StatusNotifierWatcherPresent())
        return TrayHost::StatusNotifier;
    if (X11TrayPresent())
        return TrayHost::X11Tray;
    return TrayHost::None;
}

} // namespace brindle::ctl
