/*
 * Works out from the session's environment variables how much the X server can report about the
 * focused window, and gives each focus backend a short name for display.
 */
#include "core/platform/FocusSupport.h"

#include <cstdlib>
#include <cstring>

namespace brindle {

namespace {

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

} // namespace

FocusSupport FocusSupportFrom(const char* display, const char* waylandDisplay,
                              const char* sessionType) {
    // Without $DISPLAY there is no X server to ask, whatever the Wayland variables say.
    if (!Set(display))
        return FocusSupport::None;
    // Either Wayland sign is enough; $XDG_SESSION_TYPE counts only when it is exactly "wayland".
    if (Set(waylandDisplay) || (Set(sessionType) && std::strcmp(sessionType, "wayland") == 0))
        return FocusSupport::XWayland;
    return FocusSupport::X11;
}

std::string_view FocusBackendName(FocusBackend backend) {
    switch (backend) {
    case FocusBackend::X11:
        return "X11";
    case FocusBackend::Wlroots:
        return "wlroots";
    case FocusBackend::KWin:
        return "KWin";
    case FocusBackend::None:
        break;
    }
    return "none";
}

FocusSupport FocusSupportOfSession() {
    return FocusSupportFrom(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                            std::getenv("XDG_SESSION_TYPE"));
}

} // namespace brindle
