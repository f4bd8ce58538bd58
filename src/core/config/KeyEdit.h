// One key's assignment as the key assignment dialog makes it, applied to a configuration context:
// the edited macro list is committed, then the key's entry on the active profile's page is
// rewritten from what the user chose. The rules live here so that every caller edits a key the
// same way; the keyboard session runs them on its live context under the context's lock.
#pragma once

#include <cstdint>
#include <optional>

#include "core/config/ConfigContext.h"
#include "core/keys/KeyEntry.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroRecord.h"

namespace brindle {

// Whether an edit assigns the key or only commits the macro list (the macro editor, opened
// without a key).
enum class KeyEditScope {
    Key,
    MacrosOnly,
};

// What the user chose for one key. Only the field of the chosen type is read.
struct KeyEdit {
    int layer = 0;                    // page offset added to the active profile's page
    int entryIndex = -1;              // 0-255 a key, 256-273 an extra key; -1 no key
    std::uint16_t type = kKeyDefault; // KeyEntryType
    KeyCode key = kNoKey;             // kKeySingleKey: the key it sends
    std::uint32_t mediaKey = 0;       // kKeyMediaKey: index into the media keys
    std::uint32_t function = 0;       // kKeyFunction: the function number
    int macro = -1;                   // kKeyPlayMacro: position in `macros`; -1 none chosen
    std::uint8_t playCount = 1;       // kKeyPlayMacro: how often the macro plays
    KeyEditScope scope = KeyEditScope::Key;
    MacroList macros = {}; // the edited macro list, committed before the key
};

// Commits `edit.macros` as the context's macro list (repairing every entry that plays a macro
// that is gone) and writes the key's entry on page activePage + edit.layer:
//   - an extra key keeps its id (0x0301 + n, 0x1301 + n) in extraKeyId, other keys 0;
//   - a single key that is no key, or the key itself, is the key's default function;
//   - a macro key plays the chosen macro (id 0 when none is chosen) with the play count in
//     extraKeyId; with no macro left it is the key's default function;
//   - the key's text slot is emptied, as no type the dialog makes refers to a text.
// A launch-program or text-block type (which the dialog shows but cannot edit) leaves the entry
// and its text as they are; KeyEditScope::MacrosOnly leaves every key alone but for the repairs.
// The entry's light flag and reserved word are kept.
//
// Returns the committed macros (none of them new any more); nothing, and nothing changed, when
// the context holds no image. The caller holds the context's lock.
std::optional<MacroList> ApplyKeyEdit(ConfigContext& context, int activePage, const KeyEdit& edit);

// What the dialog starts from: the live macros and the key's entry, read together.
struct KeyEditStart {
    MacroList macros;
    // The entry on page activePage + layer; nothing without an image or for no key.
    std::optional<KeyEntry> entry;
};
// The caller holds the context's lock.
KeyEditStart ReadKeyEditStart(const ConfigContext& context, int activePage, int layer,
                              int entryIndex);

// Whether an entry plays macro `macroId`, looking from the active page's first entry to the end of
// the image. The entry right after the active page's 256 keys (its first extra key) is passed
// over. The caller holds the context's lock.
bool MacroPlayedByKeys(const ConfigContext& context, int activePage, std::uint16_t macroId);

} // namespace brindle
