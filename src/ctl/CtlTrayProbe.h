// Is there a tray host for the program's icon? Asked of the session bus (a StatusNotifierItem
// host registers org.kde.StatusNotifierWatcher) and of the X server (an XEmbed tray owns the
// selection _NET_SYSTEM_TRAY_S<screen>), the two ways the window's tray icon can be shown.
#pragma once

#include "core/app/SetupDoctor.h"

namespace brindle::ctl {

TrayHost ProbeTrayHost();

} // namespace brindle::ctl
