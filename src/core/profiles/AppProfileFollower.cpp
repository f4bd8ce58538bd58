/*
 * Decides whether focusing a window should switch the keyboard's profile, returning Nothing, Held,
 * Later or Switch in that order of checks. The caller reports each switch it starts through
 * SwitchStarted, which moves the 250 ms window.
 */
#include "core/profiles/AppProfileFollower.h"

namespace brindle {

FollowDecision AppProfileFollower::Decide(const AppProfileRules& rules, const FocusedApp& app,
                                          const FollowState& state, int64_t nowMs) const {
    FollowDecision decision;
    if (!rules.follow || state.activeProfile < 0)
        return decision;
    const int wanted = rules.ProfileFor(app);
    if (wanted == kLeaveProfile || wanted == state.activeProfile)
        return decision;
    decision.profile = wanted;
    if (state.editsPending || state.dialogOpen) {
        decision.action = FollowAction::Held;
        decision.heldBy = state.editsPending ? HeldBy::PendingEdits : HeldBy::OpenDialog;
        return decision;
    }
    // The start value INT64_MIN / 2 lets the first switch happen at once without overflow. After a
    // switch at 1000, a focus at 1100 gives Later at 1250; while one still runs at 1300, the retry
    // is 1550.
    const int64_t allowedAt = lastSwitchMs_ + kMinSwitchIntervalMs;
    if (state.switching || nowMs < allowedAt) {
        decision.action = FollowAction::Later;
        decision.retryAtMs = nowMs < allowedAt ? allowedAt : nowMs + kMinSwitchIntervalMs;
        return decision;
    }
    decision.action = FollowAction::Switch;
    return decision;
}

} // namespace brindle
