/*
 * Turns a context into what the keyboard would store, merges the user's changes onto a fresh read
 * of the keyboard, and folds a keyboard read back into the live context. PlanKeyboardContents
 * packs pages 0-2 and the macros into key tables and a macro area. MergeEdits compares three such
 * contents position by position, checking both the user's edits and the keyboard's current
 * contents against the base. AdoptKeyboardContents decodes the chosen contents into a temporary
 * context and copies over only the entries whose keyboard bytes differ from the live ones.
 */
#include "core/config/EditMerge.h"

#include <algorithm>
#include <cstring>

#include "core/config/KeyTableConversion.h"
#include "core/config/ProfileFile.h"
#include "core/config/ProfileStore.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"

namespace brindle {

namespace {

// Only pages 0-2 have key tables on the keyboard, so page 3 is never planned, merged or adopted.
constexpr int kTables = 3;

// Each key table position takes three bytes (kind, byte1, byte2), so position 4 covers table bytes
// 12-14.
bool SamePosition(const DeviceKeyTable& a, const DeviceKeyTable& b, std::size_t position) {
    return std::equal(a.begin() + position * 3, a.begin() + position * 3 + 3,
                      b.begin() + position * 3);
}

void CopyPosition(DeviceKeyTable& to, const DeviceKeyTable& from, std::size_t position) {
    std::copy_n(from.begin() + position * 3, 3, to.begin() + position * 3);
}

// A key that plays a macro names it by its position in the macro area (descriptor 5, 1, p).
bool PlaysMacro(const DeviceKeyTable& table, std::size_t position) {
    return table[position * 3] == kDescriptorMacro && table[position * 3 + 1] == kMacroPlay;
}

} // namespace

// The factory table names the key, not the current table, because a reassigned position no longer
// holds its own key's descriptor.
std::uint16_t KeyCodeAtPosition(std::size_t position, const DeviceKeyTable& factory) {
    return DescriptorToKeyCode(
        {factory[position * 3], factory[position * 3 + 1], factory[position * 3 + 2]});
}

std::optional<KeyboardPlan> PlanKeyboardContents(const ConfigContext& context,
                                                 const DeviceKeyTable& factory,
                                                 std::size_t capacity) {
    if (!context.image)
        return std::nullopt;
    KeyboardPlan plan;
    const MacroBlockSize sizes = MacroBlockSizes(context.macros);
    // Example: with capacity 1000, 900 bytes without names and 1100 with, the plan succeeds, the
    // area is encoded without names and namesDropped is set; at 1001 bytes without names there is
    // no plan.
    if (sizes.withoutNames > capacity)
        return std::nullopt;
    plan.namesDropped = sizes.withNames > capacity;
    plan.contents.macroArea = EncodeMacroBlock(context.macros, !plan.namesDropped);
    if (plan.contents.macroArea.empty())
        return std::nullopt; // larger than the area's 16-bit size field
    // Macro keys are converted with context.macros, so a key's macro id becomes the position of
    // that macro in the same list the area was just encoded from.
    for (int p = 0; p < kTables; ++p)
        PageToDeviceTable(context.image->pages[p],
                          plan.contents.tables[static_cast<std::size_t>(p)], factory,
                          context.macros);
    return plan;
}

MergedContents MergeEdits(const KeyboardContents& base, const KeyboardContents& edited,
                          const KeyboardContents& now) {
    MergedContents merged;
    // Starting from the keyboard's contents means anything the user did not touch keeps the
    // keyboard's current value.
    merged.contents = now;
    const bool areaEdited = edited.macroArea != base.macroArea;
    const bool areaChanged = now.macroArea != base.macroArea;
    if (areaEdited) {
        merged.contents.macroArea = edited.macroArea;
        // Only an area that both sides changed to different bytes is a conflict; the same change
        // made on both sides is none.
        merged.macros = areaChanged && now.macroArea != edited.macroArea;
    }
    for (int p = 0; p < kTables; ++p) {
        const std::size_t t = static_cast<std::size_t>(p);
        for (std::size_t k = 0; k < kDeviceKeyPositions; ++k) {
            const bool keyEdited = !SamePosition(edited.tables[t], base.tables[t], k);
            const bool keyChanged = !SamePosition(now.tables[t], base.tables[t], k);
            if (keyEdited) {
                CopyPosition(merged.contents.tables[t], edited.tables[t], k);
                // Example: base A, edited B, now C gives B with a conflict; now B as well gives B
                // with none; edited A, now C keeps C with none.
                if (keyChanged && !SamePosition(now.tables[t], edited.tables[t], k))
                    merged.keys.push_back({p, k});
                else if (areaChanged && !areaEdited && PlaysMacro(edited.tables[t], k))
                    // The user's key plays macro p of the area they saw; the keyboard's area has
                    // changed since, so p may now be another macro.
                    merged.macros = true;
            } else if (keyChanged && areaEdited && PlaysMacro(now.tables[t], k)) {
                // The keyboard's new key plays a macro of its own area, which the user's edited
                // macros replace.
                merged.macros = true;
            }
        }
    }
    return merged;
}

void AdoptKeyboardContents(ConfigContext& live, const std::vector<std::uint8_t>& liveArea,
                           const KeyboardContents& contents, const DeviceKeyTable& factory,
                           std::u16string_view prefix) {
    // Encoding the contents as a profile file and decoding it into a temporary context gives the
    // keyboard's assignments as image entries and its macros as a macro list, the form the live
    // context uses.
    ConfigContext keyboard;
    {
        std::lock_guard<std::mutex> guard(keyboard.lock);
        DecodeProfileFile(EncodeKeyboardContents(contents, factory, prefix), keyboard);
    }
    // Without both images there is nothing to compare against or copy from, so live is left as it
    // is.
    if (!live.image || !keyboard.image)
        return;
    // Equal area bytes mean live's macros already encode to what the keyboard holds, so live's
    // list and its macro ids can stay.
    const bool keepMacros = contents.macroArea == liveArea;
    for (int p = 0; p < kTables; ++p) {
        const std::size_t t = static_cast<std::size_t>(p);
        DeviceKeyTable ours{};
        // Live's page is converted the same way a write converts it, so `same` means the keyboard
        // would hold identical bytes for this key.
        PageToDeviceTable(live.image->pages[p], ours, factory, live.macros);
        for (std::size_t k = 0; k < kDeviceKeyPositions; ++k) {
            const std::uint16_t key = KeyCodeAtPosition(k, factory);
            if (key == kNoKey)
                continue;
            const std::size_t entry = KeyCodeToIndex(key);
            KeyEntry& mine = live.image->pages[p].entries[entry];
            const bool same = SamePosition(ours, contents.tables[t], k);
            // A macro key with matching bytes is still replaced when the macros are swapped,
            // because its id refers to live's list, which is about to be replaced by the
            // keyboard's.
            if (same && (keepMacros || mine.type != kKeyPlayMacro))
                continue;
            const KeyEntry& theirs = keyboard.image->pages[p].entries[entry];
            // The light flag belongs to the window's colour-keys mode, not to the assignment.
            const std::uint32_t lightFlag = mine.lightFlag;
            mine = theirs;
            mine.lightFlag = lightFlag;
            // Texts are not carried over from the temporary context, so the old text of a replaced
            // entry is cleared rather than left on the new assignment.
            live.texts.ClearSlot(KeyStringTable::SlotOf(t, entry));
        }
    }
    // The list is replaced last, after every macro entry that referred to the old list has been
    // overwritten with the keyboard's.
    if (!keepMacros)
        live.macros = keyboard.macros;
}

} // namespace brindle
