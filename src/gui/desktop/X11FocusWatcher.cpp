#include "gui/desktop/X11FocusWatcher.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace brindle {

namespace {

uint32_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The bytes of a window property of any type, at most `maxLength` 32-bit units.
std::string ReadProperty(xcb_connection_t* c, uint32_t window, uint32_t property,
                         uint32_t maxLength = 256) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLength),
        nullptr);
    std::string bytes;
    if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
        const int length = xcb_get_property_value_length(reply);
        bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(length > 0 ? length : 0));
    }
    std::free(reply);
    return bytes;
}

uint32_t ReadCardinal(xcb_connection_t* c, uint32_t window, uint32_t property) {
    const std::string bytes = ReadProperty(c, window, property, 1);
    uint32_t value = 0;
    if (bytes.size() >= sizeof value)
        std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace

X11FocusWatcher::X11FocusWatcher(Reports reports) : FocusSource(std::move(reports)) {}

X11FocusWatcher::~X11FocusWatcher() {
    Stop();
}

void X11FocusWatcher::Stop() {
    notifier_.reset();
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

bool X11FocusWatcher::Start() {
    if (connection_ != nullptr)
        return true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return false;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(c);
        return false;
    }
    connection_ = c;
    root_ = screens.data->root;
    activeAtom_ = InternAtom(c, "_NET_ACTIVE_WINDOW");
    pidAtom_ = InternAtom(c, "_NET_WM_PID");
    gtkIdAtom_ = InternAtom(c, "_GTK_APPLICATION_ID");
    kdeIdAtom_ = InternAtom(c, "_KDE_NET_WM_DESKTOP_FILE");
    // Property changes of the root window: this connection's own event mask, so whatever other
    // clients (Qt included) selected there stays as it is.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    ReadActiveWindow(true);
    // The replies just read may have queued events the socket will not announce.
    QMetaObject::invokeMethod(
        this, [this] { ReadEvents(); }, Qt::QueuedConnection);
    return true;
}

void X11FocusWatcher::ReadEvents() {
    // Reading a reply may move further events into xcb's queue, which the socket does not
    // signal again: after every read of the active window the queue is looked at once more.
    while (connection_ != nullptr) {
        int notices = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (change->window == root_ && change->atom == activeAtom_)
                    ++notices;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) {
            // The X server went away: nothing more to follow.
            Stop();
            Ended();
            return;
        }
        if (notices == 0)
            return;
        // Several changes read together may have taken the focus away and back: that counts as
        // a change even when the same window has it again.
        ReadActiveWindow(notices > 1);
    }
}

void X11FocusWatcher::ReadActiveWindow(bool evenIfSame) {
    const uint32_t window = ReadCardinal(connection_, root_, activeAtom_);
    // A window manager may write the same window again (a click into it): no change.
    if (window == activeWindow_ && known_ && !evenIfSame)
        return;
    activeWindow_ = window;
    const FocusedApp app = window != 0 ? Describe(window) : FocusedApp();
    known_ = app.Known();
    Focused(app);
}

FocusedApp X11FocusWatcher::Describe(uint32_t window) {
    FocusedApp app;
    // WM_CLASS: the instance and the class, each ended by a zero byte.
    const std::string wmClass = ReadProperty(connection_, window, XCB_ATOM_WM_CLASS);
    const size_t end = wmClass.find('\0');
    app.instance = wmClass.substr(0, end);
    if (end != std::string::npos) {
        const std::string rest = wmClass.substr(end + 1);
        app.appClass = rest.substr(0, rest.find('\0'));
    }
    for (uint32_t idAtom : {gtkIdAtom_, kdeIdAtom_})
        if (app.appId.empty() && idAtom != XCB_ATOM_NONE)
            app.appId = ReadProperty(connection_, window, idAtom);
    app.appId.resize(std::min(app.appId.size(), app.appId.find('\0')));
    const uint32_t pid =
        pidAtom_ != XCB_ATOM_NONE ? ReadCardinal(connection_, window, pidAtom_) : 0u;
    app.own = pid != 0 && pid == static_cast<uint32_t>(getpid());
    return app;
}

} // namespace brindle
