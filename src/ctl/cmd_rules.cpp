// brindlectl rules: the per-application profile rules in the per-user settings, the same ones the
// program's rules dialog edits and a running program follows.
//   rules list               the rules, the profile for other applications, on or off
//   rules add APP PROFILE    APP (WM_CLASS instance or class, or an app id) gets PROFILE (0-2)
//   rules remove APP         drops APP's rule
//   rules default PROFILE    other applications get PROFILE (0-2), or "keep" to leave it
//   rules on | off           follow the focused window, or stop (the rules stay)
#include <cstdio>
#include <string>

#include "core/platform/FocusSupport.h"
#include "core/platform/Utf.h"
#include "core/profiles/AppProfileRules.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlFocusProbe.h"
#include "ctl/CtlLanguage.h"

namespace brindle::ctl {

namespace {

std::string ProfileText(int profile) {
    return profile == kLeaveProfile ? "keep" : std::to_string(profile);
}

// Following windows needs the desktop's word about the focus; say so where it is missing or
// covers only the XWayland windows.
void NoteFocusSupport() {
    const FocusBackend backend = ProbeFocusBackend();
    std::u16string_view key;
    if (backend == FocusBackend::None)
        key = kFocusNeedsX11Key;
    else if (backend == FocusBackend::X11 && FocusSupportOfSession() == FocusSupport::XWayland)
        key = u"IDS_RULES_XWAYLAND_ONLY";
    else
        return;
    CtlLanguage language;
    std::fprintf(CtlErr(), "brindlectl: %s\n", Utf16ToUtf8(language.CurrentLookup()(key)).c_str());
}

int Save(KeyStore& store, const AppProfileRules& rules) {
    if (!SaveAppProfileRules(store, rules)) {
        std::fprintf(CtlErr(), "brindlectl: the rules could not be saved to %s\n",
                     store.HoldsKey() ? store.FilePath().c_str() : "the settings folder");
        return kExitFailed;
    }
    NoteFocusSupport();
    return kExitOk;
}

int RunRules(CtlContext& context, const CtlArgs& args) {
    if (args.empty())
        return UsageError(context, "missing rules command (list, add, remove, default, on, off)");
    const std::string& verb = args[0];
    const size_t wanted = verb == "add" ? 3 : (verb == "remove" || verb == "default") ? 2 : 1;
    if (verb != "list" && verb != "add" && verb != "remove" && verb != "default" && verb != "on" &&
        verb != "off")
        return UsageError(context, "unknown rules command '" + verb + "'");
    if (args.size() != wanted)
        return UsageError(context, args.size() < wanted
                                       ? "missing argument for 'rules " + verb + "'"
                                       : "unexpected argument '" + args[wanted] + "'");

    KeyStore store(kRulesKeyPath);
    AppProfileRules rules = LoadAppProfileRules(store);
    if (verb == "list") {
        std::fprintf(CtlOut(), "following: %s\n", rules.follow ? "on" : "off");
        std::fprintf(CtlOut(), "default: %s\n", ProfileText(rules.defaultProfile).c_str());
        for (const AppRule& rule : rules.rules)
            std::fprintf(CtlOut(), "%s\t%d\n", rule.app.c_str(), rule.profile);
        NoteFocusSupport();
        return kExitOk;
    }
    if (verb == "add") {
        if (!ValidAppName(args[1]))
            return UsageError(context, "an application name must not be empty, longer than " +
                                           std::to_string(kMaxAppNameLength) +
                                           " bytes or hold control characters");
        if (args[2].size() != 1 || args[2][0] < '0' || args[2][0] > '2')
            return UsageError(context, "profile must be 0, 1 or 2, not '" + args[2] + "'");
        rules.Set(args[1], args[2][0] - '0');
        return Save(store, rules);
    }
    if (verb == "remove") {
        if (!rules.Remove(args[1])) {
            std::fprintf(CtlErr(), "brindlectl: there is no rule for '%s'\n", args[1].c_str());
            return kExitFailed;
        }
        return Save(store, rules);
    }
    if (verb == "default") {
        const std::optional<int> profile = ParseDefaultProfile(args[1]);
        if (!profile)
            return UsageError(context, "default must be 0, 1, 2 or keep, not '" + args[1] + "'");
        rules.defaultProfile = *profile;
        return Save(store, rules);
    }
    rules.follow = verb == "on";
    return Save(store, rules);
}

} // namespace

BRINDLECTL_COMMAND("rules", "list | add APP PROFILE | remove APP | default PROFILE|keep | on | off",
                   "per-application profiles: which profile goes with which application",
                   &RunRules);

} // namespace brindle::ctl
