// Per-application profiles: which of the keyboard's three profiles goes with which application,
// and what happens for every other application.
//
// An application is named as the desktop names its windows: on X11 the instance or the class of
// WM_CLASS ("firefox", "Firefox"), or an application id where the desktop sets one
// ("org.gnome.Nautilus"). Names match without regard to ASCII case; the first rule that matches
// any of a window's names wins.
//
// The rules live in the per-user key store, key "...\Keyweave_Orvane\Brindle\RULES":
//   Count=dword:N, App0="name", Profile0=dword:P, ... App<N-1>, Profile<N-1>
//   Default=dword:P (0-2), or dword:FFFFFFFF for "leave the profile as it is"
//   Follow=dword:1 while the program follows the focused window, 0 when switched off
// A rule with an unreadable name or a profile outside 0-2 is skipped on reading, so one damaged
// line costs that rule only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/KeyStore.h"

namespace brindle {

inline constexpr std::string_view kRulesKeyPath =
    "HKEY_CURRENT_USER\\Software\\Keyweave_Orvane\\Brindle\\RULES";

// The default "profile" that leaves the keyboard's active profile alone.
inline constexpr int kLeaveProfile = -1;

// The longest application name a rule keeps; WM_CLASS parts and app ids are far shorter.
inline constexpr size_t kMaxAppNameLength = 255;

// The names the desktop gives the focused window. All empty: no window has the focus, or it is
// one the program cannot see (a Wayland window).
struct FocusedApp {
    std::string instance; // WM_CLASS instance
    std::string appClass; // WM_CLASS class
    std::string appId;    // the desktop's application id, where it sets one
    bool own = false;     // a window of this program

    bool Known() const { return !instance.empty() || !appClass.empty() || !appId.empty(); }
    // The name a new rule for this window would take: the instance, else the class, else the id.
    std::string Name() const;
};

struct AppRule {
    std::string app;
    int profile = 0; // 0-2
};

struct AppProfileRules {
    std::vector<AppRule> rules;
    int defaultProfile = kLeaveProfile; // 0-2 or kLeaveProfile
    bool follow = true;

    // The profile for the window: the first matching rule's, else the default (which may be
    // kLeaveProfile). kLeaveProfile for an unknown window and for this program's own windows.
    int ProfileFor(const FocusedApp& app) const;

    // Adds the rule, or changes the profile of the rule for the same name (any case). False for a
    // name that is not valid or a profile outside 0-2.
    bool Set(std::string_view app, int profile);
    // Removes the rule for the name (any case); false when there is none.
    bool Remove(std::string_view app);
};

// The name trimmed of surrounding blanks, when it is usable: not empty, at most
// kMaxAppNameLength bytes, and no control characters (the store keeps one line per value).
std::optional<std::string> ValidAppName(std::string_view name);

// "0", "1", "2" or "keep" (any case) as a default profile; nothing for anything else.
std::optional<int> ParseDefaultProfile(std::string_view text);

AppProfileRules LoadAppProfileRules(const KeyStore& store);
// False when the store could not take every value (the key file is not writable).
bool SaveAppProfileRules(KeyStore& store, const AppProfileRules& rules);

} // namespace brindle
