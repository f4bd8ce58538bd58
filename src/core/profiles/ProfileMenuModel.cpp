#include "core/profiles/ProfileMenuModel.h"

#include "core/lang/TextSlots.h"
#include "core/platform/Utf.h"
#include "core/profiles/ProfileList.h"

namespace brindle {

ProfileMenuModel BuildProfileMenuModel(int activeProfile, const ProfileStore& store,
                                       const TextLookup& lookup) {
    ProfileMenuModel model;
    model.items.push_back({kProfileMenuDefault, lookup ? lookup(u"IDS_DEFAULT_PROFILE_NAME")
                                                       : u"IDS_DEFAULT_PROFILE_NAME"});
    model.items.push_back({});
    const std::vector<ProfileRow> rows = SnapshotRows(store);
    for (int profile = 0; profile < 3; ++profile)
        model.items.push_back(
            {kProfileMenuFirst + profile, Utf8ToUtf16(rows[static_cast<size_t>(profile)].name)});
    model.checkedPosition = activeProfile >= 0 && activeProfile <= 2 ? activeProfile + 2 : 0;
    ProfileMenuItem& checked = model.items[static_cast<size_t>(model.checkedPosition)];
    checked.checked = true;
    model.caption = TextSlots().Resolve(TextSlot::CurrentProfilePrefix, lookup) + checked.text;
    return model;
}

} // namespace brindle
