/*
 * Plans a fast switch by checking the editor and asking about pending edits, then carries out the
 * plan on the keyboard. RunProfileSwitch takes no message object, so only PlanProfileSwitch talks
 * to the user and the worker side only calls the keyboard.
 */
#include "core/profiles/ProfileSwitch.h"

#include "core/lang/TextSlots.h"

namespace brindle {

SwitchPlan PlanProfileSwitch(int index, const SwitchConditions& conditions, bool& questionOnScreen,
                             UserMessages& messages, const TextLookup& lookup) {
    SwitchPlan plan;
    // The profile is normalised first, so even a refused plan holds 0-2.
    plan.profile = NormalisedProfile(index);
    if (conditions.editorOpen) {
        messages.ShowInfo(TextSlots().Resolve(TextSlot::CloseEditorFirst, lookup));
        plan.refused = true;
        return plan;
    }
    // While the question is already on screen, the plan keeps Keep and switches at once.
    if (conditions.changesPending && !questionOnScreen) {
        // The flag stays set for as long as the question is asked, so a switch planned during it
        // sees the flag set.
        questionOnScreen = true;
        const bool yes = messages.AskYesNo(lookup ? lookup(u"IDS_PROFILE_SELECT_PROMPT")
                                                  : u"IDS_PROFILE_SELECT_PROMPT");
        questionOnScreen = false;
        // Any answer other than Yes discards the edits.
        plan.edits = yes ? PendingEdits::ApplyFirst : PendingEdits::Discard;
    }
    return plan;
}

SwitchOutcome RunProfileSwitch(const SwitchPlan& plan, ProfileKeyboard& keyboard) {
    if (plan.refused)
        return SwitchOutcome::Refused;
    switch (plan.edits) {
    case PendingEdits::ApplyFirst:
        if (!keyboard.ApplyEdits())
            return SwitchOutcome::ApplyFailed;
        break;
    case PendingEdits::Discard:
        // The result is ignored, and the switch goes ahead even if the discard failed.
        keyboard.DiscardEdits();
        break;
    case PendingEdits::Keep:
        break;
    }
    return Succeeded(keyboard.SwitchActiveProfile(plan.profile)) ? SwitchOutcome::Switched
                                                                 : SwitchOutcome::SwitchFailed;
}

} // namespace brindle
