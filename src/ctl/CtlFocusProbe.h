// Which desktop interface would show the program the focused window, asked the way the program
// asks, in the same order: on Wayland the compositor's globals (a wlroots compositor offers
// zwlr_foreign_toplevel_manager_v1), then the session bus (KWin owns org.kde.KWin); then the X
// server named by $DISPLAY (on Wayland it knows only the XWayland windows).
#pragma once

#include "core/platform/FocusSupport.h"

namespace brindle::ctl {

FocusBackend ProbeFocusBackend();

} // namespace brindle::ctl
