// brindlectl profile [N]: prints the keyboard's active profile (0, 1 or 2), or makes N active.
#include <cstdio>
#include <string>

#include "ctl/CtlDevice.h"

namespace brindle::ctl {

namespace {

// Takes at most one argument. Without one it reads the active profile and prints it; with one it
// switches to that profile. Either way the device is opened first, and a keyboard that is not
// present returns ReportAbsent's exit code.
int RunProfile(CtlContext& context, const CtlArgs& args) {
    if (args.size() > 1)
        return UsageError(context, "unexpected argument '" + args[1] + "'");
    int profile = -1;
    if (!args.empty()) {
        // Only a single character from '0' to '2' is accepted, so "", "00", "3" and "-1" all fail
        // here before the keyboard is opened.
        if (args[0].size() != 1 || args[0][0] < '0' || args[0][0] > '2')
            return UsageError(context, "profile must be 0, 1 or 2, not '" + args[0] + "'");
        // -1 stays the marker for "read only" below; a valid digit gives 0, 1 or 2.
        profile = args[0][0] - '0';
    }
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    KeyboardSession& session = device->Session();
    if (profile < 0) {
        int active = -1;
        const KeyboardResult r = session.ReadActiveProfile(active);
        if (!Succeeded(r))
            return ReportFailure("reading the settings block", r);
        std::fprintf(CtlOut(), "%d\n", active);
        return kExitOk;
    }
    const KeyboardResult r = session.SwitchActiveProfile(profile);
    if (!Succeeded(r))
        return ReportFailure("setting the active profile", r);
    // The requested number is echoed back and the profile is not read again from the keyboard.
    std::fprintf(CtlOut(), "%d\n", profile);
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("profile", "[N]", "print the active profile, or make profile N (0-2) active",
                   &RunProfile);

} // namespace brindle::ctl
