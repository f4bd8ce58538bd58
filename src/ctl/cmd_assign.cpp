// brindlectl assign KEY TARGET [--profile P]: reads the keyboard into the active profile's
// snapshot, changes what one key does and writes it back as the main window's Apply does.
//
// TARGET: key NAME | macro NAME | media NAME | function N | disable | default
// KEY and NAME are key names (without regard to case); G1-G9 are the extra keys of the current
// bank. --profile changes profile P instead of the active one; all three profiles are then sent.
// The keyboard's key table has no place for the extra keys: assign refuses them, with the reason
// the window gives too (KeyboardCanHold).
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "core/config/KeyAssignment.h"
#include "core/platform/Utf.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlLanguage.h"

namespace brindle::ctl {

namespace {

std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

int RunAssign(CtlContext& context, const CtlArgs& args) {
    std::vector<std::string> words;
    std::optional<int> profile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile" || args[i].rfind("--profile=", 0) == 0) {
            std::string value;
            if (args[i] == "--profile") {
                if (i + 1 >= args.size())
                    return UsageError(context, "--profile needs 0, 1 or 2");
                value = args[++i];
            } else {
                value = args[i].substr(10);
            }
            profile = ParseNumber(value, 0, 2);
            if (!profile)
                return UsageError(context, "profile must be 0, 1 or 2, not '" + value + "'");
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
            return UsageError(context, "unknown option '" + args[i] + "'");
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() < 2)
        return UsageError(context, "KEY and TARGET are needed");
    const std::string& kind = words[1];
    const bool takesName = KeyAssignmentTakesName(kind);
    if (takesName ? words.size() != 3 : words.size() != 2)
        return UsageError(context, takesName ? "'" + kind + "' needs one name or number"
                                             : "unexpected argument '" + words.back() + "'");
    const std::string name = takesName ? words[2] : std::string();

    CtlLanguage language;
    const TextLookup lookUp = language.CurrentLookup();
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    KeyboardSession& session = device->Session();
    const int bank = session.Bank();
    const std::optional<std::size_t> entry = KeyEntryByName(words[0], bank, lookUp);
    if (!entry)
        return UsageError(context, "no key named '" + words[0] + "'");
    std::string problem;
    if (!ParseKeyAssignment(kind, name, nullptr, lookUp, problem))
        return UsageError(context, problem);

    std::string failure;
    if (!Succeeded(session.Reload(&failure))) {
        std::fprintf(CtlErr(), "brindlectl: %s\n",
                     failure.empty() ? "reading the keyboard failed" : failure.c_str());
        return kExitFailed;
    }
    const int active = session.ActiveProfile();
    const int page = profile ? *profile : active;
    if (page < 0 || page > 2) {
        std::fprintf(CtlErr(), "brindlectl: the keyboard does not tell its active profile\n");
        return kExitFailed;
    }
    const KeyHold hold = KeyboardCanHold(*entry, session.FactoryTable());
    if (hold != KeyHold::OnKeyboard) {
        std::fprintf(CtlErr(), "brindlectl: %s\n",
                     Utf16ToUtf8(KeyHoldReason(hold, Utf8ToUtf16(words[0]), lookUp)).c_str());
        return kExitFailed;
    }
    {
        ConfigContext& live = session.Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        const std::optional<KeyAssignment> target =
            ParseKeyAssignment(kind, name, &live.macros, lookUp, problem);
        if (!target) {
            std::fprintf(CtlErr(), "brindlectl: %s on the keyboard\n", problem.c_str());
            return kExitFailed;
        }
        KeyEntry& e = live.image->pages[page].entries[*entry];
        e.type = target->type;
        e.payload = target->payload;
    }
    session.MarkChanged();
    // Another profile's page only reaches the keyboard with all three key tables.
    const WriteOutcome written =
        session.Apply(page == active ? Profiles::Active : Profiles::All, KeyboardWrite::Assign);
    if (!Succeeded(written.keyboard))
        return ReportFailure("writing the keyboard", written.keyboard);
    if (!written.snapshotSaved) {
        std::fprintf(CtlErr(), "brindlectl: the keyboard took the change, but %s\n",
                     written.snapshotProblem.empty() ? "saving the snapshot failed"
                                                     : written.snapshotProblem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("assign", "KEY TARGET [--profile P]",
                   "change one key (TARGET: key NAME, macro NAME, media NAME, function N, "
                   "disable, default) and apply it; the keyboard cannot hold extra keys G1-G9",
                   &RunAssign);

} // namespace brindle::ctl
