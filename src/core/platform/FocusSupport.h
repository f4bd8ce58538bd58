// Whether this session lets the program see which application has the focus. The X server tells
// other programs about the active window (_NET_ACTIVE_WINDOW on the root window), but under
// Wayland it knows only the windows of X programs (XWayland). A Wayland compositor tells only
// through an interface of its own (FocusBackend below), which is found by asking it, not from
// the environment.
#pragma once

#include <string_view>

namespace brindle {

enum class FocusSupport {
    X11,      // an X11 session: every window
    XWayland, // a Wayland session with an X server: the X programs' windows only
    None,     // no X server: nothing from X11
};

// From $DISPLAY, $WAYLAND_DISPLAY and $XDG_SESSION_TYPE (null or empty when unset).
FocusSupport FocusSupportFrom(const char* display, const char* waylandDisplay,
                              const char* sessionType);
// The same from this process's environment.
FocusSupport FocusSupportOfSession();

// How the program learns which application has the focus, in the order it tries them: on Wayland
// a wlroots compositor's foreign toplevel list, then KWin's script interface, then (XWayland or a
// plain X11 session) the X server's active window.
enum class FocusBackend {
    None,    // nothing tells the program about the focus
    X11,     // _NET_ACTIVE_WINDOW on the X server's root window
    Wlroots, // zwlr_foreign_toplevel_management_v1: each toplevel's app id and activated state
    KWin,    // a KWin script that reports the active window over the session bus
};

// "X11", "wlroots", "KWin", or "none".
std::string_view FocusBackendName(FocusBackend backend);

// The string key of the note shown wherever following windows is limited or impossible:
// "per-application profiles need an X11 session or XWayland windows".
inline constexpr std::u16string_view kFocusNeedsX11Key = u"IDS_RULES_NEED_X11";

} // namespace brindle
