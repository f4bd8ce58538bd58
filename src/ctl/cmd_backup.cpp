// brindlectl backup FILE: reads the keyboard's three profiles and its macros into a profile file.
#include <cstdio>
#include <string>

#include "ctl/CtlDevice.h"

namespace brindle::ctl {

namespace {

int RunBackup(CtlContext& context, const CtlArgs& args) {
    if (args.size() != 1)
        return UsageError(context, args.empty() ? "no file given" : "too many arguments");
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    std::string problem;
    if (!Succeeded(device->Session().BackupKeyboard(CtlPath(args[0]), &problem))) {
        // Either the keyboard did not answer as it should or the file could not be written.
        if (problem.empty() || problem.rfind("reading", 0) == 0)
            std::fprintf(CtlErr(), "brindlectl: reading the keyboard failed; %s was not written\n",
                         args[0].c_str());
        else
            std::fprintf(CtlErr(), "brindlectl: %s\n", problem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("backup", "FILE", "read the keyboard's profiles and macros into a profile file",
                   &RunBackup);

} // namespace brindle::ctl
