// The running program's place on the session bus, and brindlectl's way through it.
#pragma once

#include <optional>
#include <string>

#include "ctl/CtlCommand.h"

namespace brindle::ctl {

// The well-known name the program owns while it runs, its one object and its interface.
inline constexpr const char* kBusService = "org.brindle.Brindle";
inline constexpr const char* kBusPath = "/org/brindle/Brindle";
inline constexpr const char* kBusInterface = "org.brindle.Brindle1";
// Errors of the interface: the program is ending and runs nothing more (RunCommand was not run).
inline constexpr const char* kBusErrorEnding = "org.brindle.Brindle1.Error.Ending";

// Whether a session bus is there to connect to: named in DBUS_SESSION_BUS_ADDRESS, or the
// socket $XDG_RUNTIME_DIR/bus. Without one nothing is asked of the bus: the bus library would try
// to start a bus of its own, which outlives the process.
bool SessionBusReachable();

// The keyboard a device choice names: "" (no --device, no BRINDLE_DEVICE) is the real one.
std::string KeyboardOfChoice(const std::string& device);

// When the program runs on the session bus on the keyboard `device` chooses, it runs the command
// line of `context` (with brindlectl's working folder and what it read from standard input);
// what the command printed is printed here and its exit code returned. Nothing when no program
// runs, or it runs on another keyboard: brindlectl then opens the keyboard itself.
std::optional<int> RunInProgram(const CtlContext& context, const std::string& device);

} // namespace brindle::ctl
