// The user's edits carried onto what the keyboard holds now.
//
// The live context is edited while another program (brindlectl, a restore, the keyboard's own
// keys) may write the keyboard. A write therefore never sends the live context as it stands: it
// reads the keyboard, works out what the user changed since the live context last matched the
// keyboard (its "base"), and puts only those changes on top of the fresh read. Everything is
// compared as the keyboard stores it (key table positions and the macro area), so two contexts
// that would put the same bytes on the keyboard count as the same.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ConfigContext.h"
#include "core/config/DeviceKeyTable.h"
#include "core/config/WriteHistory.h"

namespace brindle {

// What a context would put on the keyboard: its pages 0-2 as key tables and its macros packed for
// the macro area (with names when they fit `capacity`, else without, and then
// `namesDropped`). Nothing when even the macros without names do not fit. The caller holds the
// context's lock.
struct KeyboardPlan {
    KeyboardContents contents;
    bool namesDropped = false;
};
std::optional<KeyboardPlan> PlanKeyboardContents(const ConfigContext& context,
                                                 const DeviceKeyTable& factory,
                                                 std::size_t capacity);

// A key position that the user and the keyboard both changed, to different values.
struct KeyConflict {
    int profile = 0;
    std::size_t position = 0; // position in the keyboard's key table
};

struct MergedContents {
    // What the keyboard is to hold: the edits on top of `now`; where both sides changed the same
    // thing, the user's version.
    KeyboardContents contents;
    std::vector<KeyConflict> keys;
    // The macros were changed on both sides, or a key changed on one side plays a macro whose
    // position the other side's macro change may have moved.
    bool macros = false;
    bool Conflicts() const { return macros || !keys.empty(); }
};

// `base` is what the edited context was made from, `edited` what it would put on the keyboard
// now, `now` what the keyboard holds.
MergedContents MergeEdits(const KeyboardContents& base, const KeyboardContents& edited,
                          const KeyboardContents& now);

// Makes `live` hold `contents`. Entries of `live` that put the same bytes on the keyboard stay as
// they are (their texts, light flags and macro ids with them), as do the entries the keyboard has
// no place for and page 3. `live`'s macros stay when `contents` has the area they would make
// (`liveArea`), else the keyboard's macros are taken, named with `prefix` where it holds none.
// The caller holds the live lock.
void AdoptKeyboardContents(ConfigContext& live, const std::vector<std::uint8_t>& liveArea,
                           const KeyboardContents& contents, const DeviceKeyTable& factory,
                           std::u16string_view prefix);

// The key a table position stands for, by the factory table (0 when none).
std::uint16_t KeyCodeAtPosition(std::size_t position, const DeviceKeyTable& factory);

} // namespace brindle
