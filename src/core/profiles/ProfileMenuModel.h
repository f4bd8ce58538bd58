// The fast-switch menu as data: the default profile item, a separator and one item per keyboard
// profile by the name the user knows it by ("Profile 1", as its button says), with the active
// profile checked, and the caption of the main window's profile manager button that names the
// checked item. The snapshot files keep their own names ("$Profile0").
#pragma once

#include <string>
#include <vector>

#include "core/lang/TextLookup.h"

namespace brindle {

// Command ids of the menu. A chosen item switches to profile (id - kProfileMenuFirst); the
// default item gives -1, which the switch treats as profile 0.
inline constexpr int kProfileMenuDefault = 9000;
inline constexpr int kProfileMenuFirst = 9001; // profile 0; 9002 and 9003 follow
inline constexpr int kProfileMenuLastCommand = 9200;

struct ProfileMenuItem {
    int id = 0; // 0 for the separator
    std::u16string text;
    bool checked = false;
    bool IsSeparator() const { return id == 0; }
};

struct ProfileMenuModel {
    std::vector<ProfileMenuItem> items; // in menu order
    int checkedPosition = 0;            // active profile + 2, or 0 while it is unknown
    std::u16string caption;             // the prefix text and the checked item's text
};

// `activeProfile` is the keyboard's active profile, -1 when it cannot be read. Texts:
// "IDS_DEFAULT_PROFILE_NAME" for the default item, "IDS_PROFILE_CURRENT_PREFIX" before the
// caption's name (built in: "The current contextual  mode: ").
ProfileMenuModel BuildProfileMenuModel(int activeProfile, const TextLookup& lookup);

// The name of keyboard profile `profile` (0..2) in the language of `lookup`: the text of its
// button ("IDS_MAIN_PROFILE1".."IDS_MAIN_PROFILE3"), "Profile 1".. when the language has none.
std::u16string ProfileDisplayName(int profile, const TextLookup& lookup);

// The profile a menu command switches to: id - 9001 (the default item gives -1).
inline int ProfileOfMenuCommand(int id) {
    return id - kProfileMenuFirst;
}

} // namespace brindle
