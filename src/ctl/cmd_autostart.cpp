// brindlectl autostart on|off|status: whether the desktop starts Brindle (in the tray) with the
// session, through the same autostart entry as the tray menu's "Start with the desktop".
#include <cstdio>
#include <string>

#include "core/app/Autostart.h"
#include "core/app/ProgramPaths.h"
#include "ctl/CtlCommand.h"

namespace brindle::ctl {

namespace {

int RunAutostart(CtlContext& context, const CtlArgs& args) {
    if (args.size() != 1)
        return UsageError(context, args.empty() ? "on, off or status is needed"
                                                : "unexpected argument '" + args[1] + "'");
    const std::string& action = args[0];
    if (action == "status") {
        std::fprintf(CtlOut(), "%s\n", AutostartEnabled() ? "on" : "off");
        return kExitOk;
    }
    if (action != "on" && action != "off")
        return UsageError(context, "unknown action '" + action + "' (on, off or status)");
    // The windowed program lives in the same program folder as brindlectl.
    const std::string program = ProgramPaths::ForRunningProgram().programFolder + "brindle";
    std::string problem;
    if (!SetAutostart(action == "on", program, problem)) {
        std::fprintf(CtlErr(), "brindlectl: %s\n", problem.c_str());
        return kExitFailed;
    }
    if (action == "on")
        std::fprintf(CtlOut(), "on: %s\n", AutostartEntryPath().c_str());
    else
        std::fprintf(CtlOut(), "off\n");
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("autostart", "on|off|status",
                   "start Brindle in the tray with the desktop session (an XDG autostart entry), "
                   "stop doing so, or tell which",
                   &RunAutostart);

} // namespace brindle::ctl
