/*
 * Turns the active profile and the language's texts into the fast-switch menu and the caption of
 * the manager button. Item positions are fixed: the default item is at 0, the separator at 1 and
 * profiles 0-2 at 2-4, so a profile's position is its number plus 2.
 */
#include "core/profiles/ProfileMenuModel.h"

#include "core/lang/TextSlots.h"
#include "core/platform/Utf.h"

namespace brindle {

std::u16string ProfileDisplayName(int profile, const TextLookup& lookup) {
    static constexpr std::u16string_view kNameKeys[] = {u"IDS_MAIN_PROFILE1", u"IDS_MAIN_PROFILE2",
                                                        u"IDS_MAIN_PROFILE3"};
    // The number is built before the range check, so a profile outside 0-2 still gets a label: 5
    // gives "6".
    const std::u16string number = Utf8ToUtf16(std::to_string(profile + 1));
    if (profile < 0 || profile > 2)
        return number;
    // With no lookup the name is empty, which falls back the same way as a missing text.
    const std::u16string name = lookup ? lookup(kNameKeys[profile]) : std::u16string();
    // Without the language's text, the name the buttons fall back to as well.
    return name.empty() || name == u"#Error" ? u"Profile " + number : name;
}

ProfileMenuModel BuildProfileMenuModel(int activeProfile, const TextLookup& lookup) {
    ProfileMenuModel model;
    model.items.push_back({kProfileMenuDefault, lookup ? lookup(u"IDS_DEFAULT_PROFILE_NAME")
                                                       : u"IDS_DEFAULT_PROFILE_NAME"});
    model.items.push_back({});
    for (int profile = 0; profile < 3; ++profile)
        model.items.push_back({kProfileMenuFirst + profile, ProfileDisplayName(profile, lookup)});
    // Active profile 1 checks position 3. An unknown or out-of-range profile checks the default
    // item at position 0.
    model.checkedPosition = activeProfile >= 0 && activeProfile <= 2 ? activeProfile + 2 : 0;
    ProfileMenuItem& checked = model.items[static_cast<size_t>(model.checkedPosition)];
    checked.checked = true;
    // The caption takes the checked item's text, so while the profile is unknown it names the
    // default item.
    model.caption = TextSlots().Resolve(TextSlot::CurrentProfilePrefix, lookup) + checked.text;
    return model;
}

} // namespace brindle
