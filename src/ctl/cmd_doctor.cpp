// brindlectl doctor: checks that everything is in place for Brindle, one line per check with
// the fix; exit 0 when nothing needs mending, 1 otherwise.
#include <cstdio>

#include "core/app/SetupDoctor.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlFocusProbe.h"
#include "ctl/CtlTrayProbe.h"

namespace brindle::ctl {

namespace {

int RunDoctor(CtlContext& context, const CtlArgs& args) {
    if (!args.empty())
        return UsageError(context, "doctor takes no arguments");
    DoctorEnvironment environment = DoctorEnvironment::ForThisUser(ProgramFolder());
    environment.trayHost = &ProbeTrayHost;
    environment.focusBackend = &ProbeFocusBackend;
    const std::vector<DoctorFinding> findings = RunSetupDoctor(environment);
    for (const DoctorFinding& finding : findings)
        std::fprintf(CtlOut(), "%s\n", FormatFinding(finding).c_str());
    return DoctorExitCode(findings) == 0 ? kExitOk : kExitFailed;
}

} // namespace

BRINDLECTL_COMMAND("doctor", "",
                   "check the set-up (keyboard nodes and access, udev rule, library, tray, "
                   "session, focused window, folders); exit 1 when something needs mending",
                   &RunDoctor);

} // namespace brindle::ctl
