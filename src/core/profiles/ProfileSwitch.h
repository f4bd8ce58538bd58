// The fast profile switch, in two halves: the decision, taken on the window's thread (the index,
// the editor that must be closed first, the question about pending edits), and the keyboard
// steps that follow on the keyboard's worker (apply or drop the edits, then switch).
#pragma once

#include <string>

#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"
#include "core/profiles/ProfileKeyboard.h"

namespace brindle {

// What to do with edits the keyboard has not received before the switch.
enum class PendingEdits {
    Keep,       // none pending, or the question was already on screen: switch at once
    ApplyFirst, // Yes: write them to the profile they were made on
    Discard,    // No: load the still-active profile's snapshot again
};

struct SwitchPlan {
    bool refused = false; // the key assignment dialog is open
    int profile = 0;      // 0, 1 or 2
    PendingEdits edits = PendingEdits::Keep;
};

struct SwitchConditions {
    bool editorOpen = false;     // the key assignment dialog is open
    bool changesPending = false; // the profile manager or the main window has pending changes
};

// The profile a switch goes to: anything outside 0-2 (the default menu item's -1, 3, 5) is 0.
inline int NormalisedProfile(int index) {
    return index >= 0 && index <= 2 ? index : 0;
}

// Decides a switch to `index`. Refuses with "IDS_PROFILE_CLOSE_EDITOR_FIRST" (built in: "When fast
// switch scene mode, you must first close the editor dialog box.") while the editor is open. With
// pending changes asks "IDS_PROFILE_SELECT_PROMPT" (Yes/No, No the default) unless that question
// is already on screen: `questionOnScreen` is shared by every switch and set while it is asked,
// so a second switch that comes while the first one's question is up switches at once.
SwitchPlan PlanProfileSwitch(int index, const SwitchConditions& conditions, bool& questionOnScreen,
                             UserMessages& messages, const TextLookup& lookup);

enum class SwitchOutcome {
    Switched,
    Refused,      // the plan refused; nothing was done
    ApplyFailed,  // Yes, but the edits could not be written: they stay pending, no switch
    SwitchFailed, // the keyboard did not take the new profile
};

// The keyboard steps of a plan, on the keyboard's worker: apply or discard the edits, then make
// the plan's profile active. An apply that fails stops the switch, so the edits are neither lost
// nor written later into the profile switched to.
SwitchOutcome RunProfileSwitch(const SwitchPlan& plan, ProfileKeyboard& keyboard);

} // namespace brindle
