// The decision behind following the focused window: given the rules, the window that has just
// got the focus (or the one that still has it) and the state of the program, whether to switch
// the keyboard's profile now, later, or not at all.
//
// A switch happens only when the wanted profile differs from the keyboard's active one, never
// while edits wait for Apply or a dialog is open (the switch would either ask a question or pull
// the profile from under the dialog), and at most once per kMinSwitchInterval: a burst of focus
// changes (alt-tab through several windows) ends in one switch to the last window's profile.
#pragma once

#include <cstdint>

#include "core/profiles/AppProfileRules.h"

namespace brindle {

// Switches closer together than this are held back; the newest wish wins once it has passed.
inline constexpr int64_t kMinSwitchIntervalMs = 250;

struct FollowState {
    int activeProfile = -1;    // the keyboard's active profile; -1 unknown (no keyboard)
    bool editsPending = false; // edits the keyboard has not received (Apply is enabled)
    bool dialogOpen = false;   // one of the program's dialogs or message boxes is open
    bool switching = false;    // a profile switch is still running on the keyboard's worker
};

enum class FollowAction {
    Nothing, // the profile is right, the window has no rule and no default, or following is off
    Switch,  // switch to `profile` now
    Later,   // switch to `profile` at `retryAtMs` (too soon after the last switch, or one runs)
    Held,    // `profile` is wanted but edits are pending or a dialog is open: no switch
};

enum class HeldBy { Nothing, PendingEdits, OpenDialog };

struct FollowDecision {
    FollowAction action = FollowAction::Nothing;
    int profile = kLeaveProfile;
    int64_t retryAtMs = 0;
    HeldBy heldBy = HeldBy::Nothing;
};

class AppProfileFollower {
public:
    // What to do for the focused window `app` at `nowMs` (a steady clock).
    FollowDecision Decide(const AppProfileRules& rules, const FocusedApp& app,
                          const FollowState& state, int64_t nowMs) const;
    // A switch was started at `nowMs`.
    void SwitchStarted(int64_t nowMs) { lastSwitchMs_ = nowMs; }

private:
    int64_t lastSwitchMs_ = INT64_MIN / 2;
};

} // namespace brindle
