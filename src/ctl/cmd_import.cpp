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
    const std::string& path = args[0];
    CtlLanguage language;
    const TextLookup lookUp = language.CurrentLookup();
    StderrMessages messages;
    // An invalid file touches neither the keyboard nor the snapshot.
    if (ValidateProfileFile(path, &messages) != ProfileFileResult::Valid) {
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
        std::fprintf(stderr, "brindlectl: %s cannot be read\n", path.c_str());
        return kExitFailed;
    }
    if (imported.status != ImportStatus::Written)
        return ReportFailure("writing the keyboard", imported.write.keyboard);
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("import", "FILE",
                   "write a profile file's three profiles and macros to the keyboard", &RunImport);

} // namespace brindle::ctl
