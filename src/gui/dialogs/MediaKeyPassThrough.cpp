#include "gui/dialogs/MediaKeyPassThrough.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "core/keys/KeyCodeMaps.h"
#include "core/keys/KeyTables.h"

namespace brindle {
namespace {

constexpr unsigned kXkbKeycodeOffset = 8; // X key code = evdev code + 8
// A new grab refused (another client grabbed meanwhile) is tried again this often, so the dialog
// does not go on without the keyboard.
constexpr int kRegrabAttempts = 20;
constexpr int kRegrabIntervalMs = 50;

xcb_connection_t* QtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool HasXTest(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    return ext != nullptr && ext->present;
}

xcb_grab_keyboard_cookie_t RequestGrab(xcb_connection_t* c, xcb_window_t window) {
    return xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
}

// Waits for the answer to a grab; false when the server refused it.
bool Granted(xcb_connection_t* c, xcb_grab_keyboard_cookie_t cookie) {
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(c, cookie, nullptr);
    const bool ok = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return ok;
}

} // namespace

MediaKeyPassThrough::~MediaKeyPassThrough() {
    Stop();
}

bool MediaKeyPassThrough::IsPassedOn(std::uint8_t xKeyCode) {
    if (xKeyCode <= kXkbKeycodeOffset)
        return false;
    return IsMediaKey(EvdevToKeyCode(xKeyCode - kXkbKeycodeOffset));
}

void MediaKeyPassThrough::Start(QWidget* grabber) {
    if (active_ || grabber == nullptr)
        return;
    xcb_connection_t* c = QtConnection();
    if (c == nullptr || !HasXTest(c))
        return;
    grabber_ = grabber;
    active_ = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

void MediaKeyPassThrough::Stop() {
    if (!active_)
        return;
    active_ = false;
    grabber_.clear();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool MediaKeyPassThrough::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!active_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release share their layout.
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (!IsPassedOn(key->detail))
        return false;
    const bool echo =
        key->detail == echoKey_ && event->full_sequence - echoFirst_ <= echoLast_ - echoFirst_;
    // The real release (the fake key was released already) and the fake key coming back are
    // nobody's business here; every real press is handed on.
    if (type == XCB_KEY_PRESS && !echo)
        PassOn(key->detail);
    return true;
}

void MediaKeyPassThrough::PassOn(std::uint8_t xKeyCode) {
    xcb_connection_t* c = QtConnection();
    QWidget* grabber = grabber_.data();
    if (c == nullptr || grabber == nullptr)
        return;
    const auto window = static_cast<xcb_window_t>(grabber->window()->winId());
    // One batch, handled by the server in this order: nothing of the user's can come between the
    // fake key and the new grab except in the time the server takes for four requests.
    const xcb_void_cookie_t ungrab = xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_test_fake_input(c, XCB_KEY_PRESS, xKeyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, xKeyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const xcb_grab_keyboard_cookie_t grab = RequestGrab(c, window);
    echoFirst_ = ungrab.sequence;
    echoLast_ = grab.sequence;
    echoKey_ = xKeyCode;
    if (!Granted(c, grab))
        RetryGrab(window, kRegrabAttempts);
}

void MediaKeyPassThrough::RetryGrab(unsigned long window, int attemptsLeft) {
    // Refused: another client holds the keyboard for a moment (a desktop's shortcut that grabs
    // while it runs). Without the grab Super would reach the desktop again, so try again while
    // the grab is still wanted.
    if (attemptsLeft <= 0 || grabber_.isNull())
        return;
    QTimer::singleShot(kRegrabIntervalMs, grabber_.data(), [this, window, attemptsLeft] {
        xcb_connection_t* c = QtConnection();
        if (!active_ || c == nullptr)
            return;
        if (!Granted(c, RequestGrab(c, static_cast<xcb_window_t>(window))))
            RetryGrab(window, attemptsLeft - 1);
    });
}

} // namespace brindle
