// Starting Brindle with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/brindle.desktop (~/.config when the variable is unset or not an
// absolute path), that starts the program with "/Start" so it comes up in the tray. The tray
// menu's "Start with the desktop" item and `brindlectl autostart` both use these functions.
#pragma once

#include <string>

namespace brindle {

// The entry's file name, from the environment as it is now.
std::string AutostartEntryPath();

// True when the entry exists and the desktop would start it: a desktop's own settings switch an
// entry off with Hidden=true or X-GNOME-Autostart-enabled=false and leave the file in place.
bool AutostartEnabled();

// The entry for the program at `programPath`, or empty when that path cannot be written into an
// entry (it holds a line break or a control character).
std::string AutostartEntryText(const std::string& programPath);

// Writes the entry for `programPath` (on) or removes it (off; no entry is fine). False with the
// reason in `problem` when the file cannot be written or removed.
bool SetAutostart(bool on, const std::string& programPath, std::string& problem);

} // namespace brindle
