// brindlectl idle-lights on|off|status: whether Brindle turns the keyboard's lighting off while the
// desktop is locked or its screen saver runs, through the same setting as the tray menu's item.
// A running Brindle reads the setting again at each lock, unlock and screen saver change.
#include <cstdio>
#include <string>

#include "core/app/DarkLighting.h"
#include "core/platform/KeyStore.h"
#include "ctl/CtlCommand.h"

namespace brindle::ctl {

namespace {

int RunIdleLights(CtlContext& context, const CtlArgs& args) {
    if (args.size() != 1)
        return UsageError(context, args.empty() ? "on, off or status is needed"
                                                : "unexpected argument '" + args[1] + "'");
    const std::string& action = args[0];
    if (action != "on" && action != "off" && action != "status")
        return UsageError(context, "unknown action '" + action + "' (on, off or status)");
    KeyStore settings(kSettingsKeyPath);
    if (action == "status") {
        std::fprintf(CtlOut(), "%s\n", IdleLightsEnabled(settings) ? "on" : "off");
        return kExitOk;
    }
    if (!SetIdleLightsEnabled(settings, action == "on")) {
        std::fprintf(CtlErr(), "brindlectl: the setting could not be written to %s\n",
                     settings.HoldsKey() ? settings.FilePath().c_str()
                                         : "the settings folder (it cannot be created)");
        return kExitFailed;
    }
    std::fprintf(CtlOut(), "%s\n", action.c_str());
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("idle-lights", "on|off|status",
                   "turn the keyboard's lighting off while the desktop is locked or its screen "
                   "saver runs, and back on after, or stop doing so, or tell which",
                   &RunIdleLights);

} // namespace brindle::ctl
