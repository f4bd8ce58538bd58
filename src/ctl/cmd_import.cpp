// brindlectl import FILE: checks a profile file, loads it, saves it as the active profile's
// snapshot and writes all three profiles and the macros to the keyboard.
#include <cstdio>

#include "core/config/ProfileFile.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlLanguage.h"

namespace brindle::ctl {

namespace {

int RunImport(CtlContext& context, const CtlArgs& args) {
    if (args.size() != 1)
        return UsageError(context, args.empty() ? "no file given" : "too many arguments");
    const std::string path = CtlPath(args[0]);
    CtlLanguage language;
    const TextLookup lookUp = language.CurrentLookup();
    StderrMessages messages;
    // An invalid file touches neither the keyboard nor the snapshot. The window's wrong-format
    // message speaks of going back to default values, which an import here never does: the
    // reason is told plainly instead.
    if (const ProfileCheck check = CheckProfileFile(path);
        check.result != ProfileFileResult::Valid) {
        std::fprintf(CtlErr(), "brindlectl: %s: %s%s%s\n", path.c_str(),
                     check.headerFault ? "wrong file format (" : "", check.reason.c_str(),
                     check.headerFault ? ")" : "");
        messages.ShowInfo(lookUp(u"IDS_MAIN_PROMPT_INPORT"));
        return kExitFailed;
    }
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    const ImportOutcome imported = device->Session().Import(path);
    if (imported.status == ImportStatus::BadFile) {
        std::fprintf(CtlErr(), "brindlectl: %s cannot be read\n", path.c_str());
        return kExitFailed;
    }
    if (imported.status != ImportStatus::Written)
        return ReportFailure("writing the keyboard", imported.write.keyboard);
    if (!imported.write.snapshotProblem.empty()) {
        // The keyboard holds the file, but the record of it does not: not a success.
        std::fprintf(CtlErr(), "brindlectl: the keyboard holds %s now, but %s\n", path.c_str(),
                     imported.write.snapshotProblem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("import", "FILE",
                   "write a profile file's three profiles and macros to the keyboard", &RunImport);

} // namespace brindle::ctl
