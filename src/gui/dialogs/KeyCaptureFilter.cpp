#include "gui/dialogs/KeyCaptureFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "core/keys/KeyCodeMaps.h"

namespace brindle {
namespace {

constexpr std::uint32_t kFlagExtended = 1u << 24;
constexpr std::uint32_t kFlagPreviousDown = 1u << 30;
constexpr std::uint32_t kFlagReleased = 1u << 31;
constexpr unsigned kXkbKeycodeOffset = 8; // XKB key code = evdev code + 8

// Shift, Ctrl, Alt, AltGr and the two Windows keys: one virtual key (or Qt key) for a left and a
// right key, which only the scan code tells apart.
bool IsSidedModifier(std::uint32_t virtualKey) {
    switch (virtualKey) {
    case 0x10: // Shift
    case 0x11: // Ctrl
    case 0x12: // Alt
    case 0xA5: // AltGr (right Alt)
    case 0x5B: // left Windows key (Qt's Meta and Super_L)
    case 0x5C: // right Windows key
        return true;
    default:
        return false;
    }
}

} // namespace

HookKeyEvent TranslateKeyEvent(const QKeyEvent& event) {
    HookKeyEvent hook;
    hook.released = event.type() == QEvent::KeyRelease;
    // X11 repeats a held key as a release and a press, both marked auto-repeat: neither is a
    // key going up or down, so both are repeats.
    hook.repeat = event.isAutoRepeat();

    KeyCode scan = kNoKey;
    if (event.nativeScanCode() > kXkbKeycodeOffset)
        scan = EvdevToKeyCode(event.nativeScanCode() - kXkbKeycodeOffset);
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    hook.virtualKey = QtKeyToVirtualKey(event.key(), keypad);
    // The shifted symbol of a key (Shift+1 gives '!') has no virtual key of its own, and a
    // modifier's side (left or right) is known only from its scan code: the scan decides both.
    if (scan != kNoKey && IsSidedModifier(hook.virtualKey))
        hook.virtualKey = kNoVirtualKey;
    hook.keystrokeFlags = static_cast<std::uint32_t>(scan & 0xFF) << 16;
    if (scan & 0x100)
        hook.keystrokeFlags |= kFlagExtended;
    if (hook.released)
        hook.keystrokeFlags |= kFlagReleased | kFlagPreviousDown;
    else if (hook.repeat)
        hook.keystrokeFlags |= kFlagPreviousDown;
    hook.key = HookEventToKeyCode(hook.virtualKey, hook.keystrokeFlags);
    hook.timestampMs = static_cast<std::uint32_t>(event.timestamp());
    return hook;
}

KeyCaptureFilter::KeyCaptureFilter(QObject* parent) : QObject(parent) {}

KeyCaptureFilter::~KeyCaptureFilter() {
    SetHandler({});
}

void KeyCaptureFilter::SetHandler(Handler handler) {
    const bool wasActive = Active();
    handler_ = std::move(handler);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (Active() && !wasActive)
            app->installEventFilter(this);
        else if (!Active() && wasActive)
            app->removeEventFilter(this);
    }
}

bool KeyCaptureFilter::eventFilter(QObject* watched, QEvent* event) {
    if (handler_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        // A key event that a child ignores travels to its parents; the filter sees it once per
        // receiver, but a swallowed event never travels, and a passed one is passed each time.
        return handler_(TranslateKeyEvent(*static_cast<QKeyEvent*>(event)));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace brindle
