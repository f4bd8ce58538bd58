// brindlectl history: the keyboard writes that can be undone, newest first.
// brindlectl restore [N]: writes back what the keyboard held before write N of that list (1, the
// newest, when no number is given): all three key tables and the macro area, or for a lighting or
// colour write the lighting blocks and the key colours it replaced. The restore is itself a
// keyboard write, so it can be undone in turn.
#include <charconv>
#include <cstdio>

#include "core/config/WriteHistory.h"
#include "core/device/KeyboardSession.h"
#include "ctl/CtlDevice.h"

namespace brindle::ctl {

namespace {

std::string ProfileText(int profile) {
    return profile >= 0 ? "profile " + std::to_string(profile) : "profile ?";
}

int RunHistory(CtlContext& context, const CtlArgs& args) {
    if (!args.empty())
        return UsageError(context, "unexpected argument '" + args[0] + "'");
    const WriteHistory history;
    const std::vector<HistoryEntry> entries = history.List();
    if (entries.empty()) {
        std::fprintf(CtlOut(), "no keyboard writes in %s\n", history.Folder().c_str());
        return kExitOk;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& e = entries[i];
        std::fprintf(CtlOut(), "%3zu  %s  %-12s  %-9s  %s\n", i + 1, e.local.c_str(),
                     e.operation.c_str(), ProfileText(e.profile).c_str(),
                     DescribeChange(e.change).c_str());
    }
    return kExitOk;
}

int RunRestore(CtlContext& context, const CtlArgs& args) {
    if (args.size() > 1)
        return UsageError(context, "too many arguments");
    std::size_t number = 1;
    if (!args.empty()) {
        const std::string& text = args[0];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number == 0)
            return UsageError(context, "N must be a number from 1 on, not '" + text + "'");
    }
    const WriteHistory history;
    const std::vector<HistoryEntry> entries = history.List();
    if (number > entries.size()) {
        if (entries.empty())
            std::fprintf(CtlErr(), "brindlectl: no keyboard writes in %s\n",
                         history.Folder().c_str());
        else
            std::fprintf(CtlErr(), "brindlectl: there is no entry %zu; the history has %zu\n",
                         number, entries.size());
        return kExitFailed;
    }
    const HistoryEntry entry = entries[number - 1];
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    const ImportOutcome restored = device->Session().Restore(entry);
    if (restored.status == ImportStatus::BadFile) {
        std::fprintf(CtlErr(), "brindlectl: %s cannot be read\n",
                     (entry.lightingFile.empty() ? entry.file : entry.lightingFile).c_str());
        return kExitFailed;
    }
    // The colours before that write were never known: the session has said so.
    if (restored.write.messageKeys ==
        std::vector<std::u16string>{std::u16string(kColoursUnknownTextKey)})
        return kExitFailed;
    if (restored.status != ImportStatus::Written)
        return ReportFailure("writing the keyboard", restored.write.keyboard);
    std::fprintf(CtlOut(), "restored what the keyboard held before the %s of %s\n",
                 entry.operation.c_str(), entry.local.c_str());
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("history", "",
                   "list the keyboard writes that can be undone (number, time, operation, "
                   "profile, what changed)",
                   &RunHistory);
BRINDLECTL_COMMAND("restore", "[N]",
                   "write back what the keyboard held before write N of the history (1, the "
                   "newest, by default)",
                   &RunRestore);

} // namespace brindle::ctl
