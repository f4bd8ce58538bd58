// Key capture for the key assignment dialog: one application-wide event filter that turns each Qt
// key event into the (virtual key, keystroke flags) pair a Windows keyboard hook would have been
// given, finds its key with HookEventToKeyCode and lets a handler swallow it or pass it on.
//
// The key tables that translate them are in core/keys/KeyCodeMaps.h. The scan code comes from the
// native scan code where the platform gives one (X11 and Wayland: the XKB key code, which is the
// evdev code + 8); the virtual key from the Qt key, which Qt takes from the keysym, so a remapped
// layout gives the key of its own letter. Without a native scan code (synthetic events) the virtual
// key alone decides.
#pragma once

#include <cstdint>
#include <functional>

#include <QObject>

#include "core/keys/KeyTables.h"

class QKeyEvent;

namespace brindle {

// One key event as a keyboard hook sees it.
struct HookKeyEvent {
    std::uint32_t virtualKey = 0xFF;  // 0xFF: none known; the scan code decides
    std::uint32_t keystrokeFlags = 0; // bits 16-23 scan code, 24 extended, 30 was down, 31 release
    KeyCode key = kNoKey;             // HookEventToKeyCode of the two
    bool released = false;
    bool repeat = false; // an auto-repeated press, or the release X11 sends before one
    // When the key was pressed, in the window system's milliseconds (0: not known). Recording
    // measures waits with it, so a busy moment of the window does not bunch the keys together.
    std::uint32_t timestampMs = 0;
};

// The hook's view of a Qt key event (press or release).
HookKeyEvent TranslateKeyEvent(const QKeyEvent& event);

class KeyCaptureFilter : public QObject {
    Q_OBJECT
public:
    // Returns true to swallow the event (nobody else sees it), false to pass it on.
    using Handler = std::function<bool(const HookKeyEvent& event)>;

    explicit KeyCaptureFilter(QObject* parent = nullptr);
    ~KeyCaptureFilter() override;

    // Installs the filter on the application with `handler`, or removes it (empty handler).
    void SetHandler(Handler handler);
    bool Active() const { return static_cast<bool>(handler_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
};

} // namespace brindle
