/*
 * Applies the dialog's choice for one key to a context and reads back what the dialog starts from.
 * ApplyKeyEdit first commits the edited macros across every page. It then builds the new type, id
 * and payload and writes only those three fields into the target entry. ReadKeyEditStart and
 * MacroPlayedByKeys only read, and like ApplyKeyEdit they expect the caller to hold the context's
 * lock.
 */
#include "core/config/KeyEdit.h"

#include <span>

#include "core/config/ConfigImage.h"
#include "core/keys/MacroList.h"

namespace brindle {

namespace {

// Valid pages are 0-3. Since the page is activePage + layer, a layer can push it past page 3, and
// the key is then left alone.
bool ValidPage(int page) {
    return page >= 0 && page < static_cast<int>(kKeyPageCount);
}

bool ValidEntry(int index) {
    return index >= 0 && index < static_cast<int>(kKeyPageEntries);
}

// The id an extra key carries in its entry; 0 for every other entry.
std::uint16_t ExtraKeyIdOf(int index) {
    // Example: entry 258 gives 0x0301 + 2 = 0x0303, and entry 270 gives 0x1301 + 5 = 0x1306;
    // entries 0-255 and 274-511 give 0.
    const int bank0 = static_cast<int>(kExtraKeyBank0Entry);
    const int bank1 = static_cast<int>(kExtraKeyBank1Entry);
    const int perBank = static_cast<int>(kExtraKeysPerBank);
    if (index >= bank1 && index < bank1 + perBank)
        return static_cast<std::uint16_t>(kExtraKeyBank1Id + (index - bank1));
    if (index >= bank0 && index < bank1)
        return static_cast<std::uint16_t>(kExtraKeyBank0Id + (index - bank0));
    return 0;
}

} // namespace

std::optional<MacroList> ApplyKeyEdit(ConfigContext& context, int activePage, const KeyEdit& edit) {
    if (!context.image)
        return std::nullopt;
    // The span covers all four pages back to back, so the macro commit repairs entries on every
    // page, not only on the edited one.
    std::span<KeyEntry> entries(&context.image->pages[0].entries[0],
                                kKeyPageCount * kKeyPageEntries);
    (void)CommitMacroList(edit.macros, entries, context.macros);

    // A launch-program or text-block entry (from a profile file) has no page in the dialog:
    // rewriting it with payload 0 and no text would lose it.
    const bool keepEntry = KeyEntryHasText(edit.type);
    const int page = activePage + edit.layer;
    const int index = edit.entryIndex;
    // An invalid page or entry still returns the committed macros: the macro change stands and
    // only the key write is skipped.
    if (edit.scope == KeyEditScope::MacrosOnly || keepEntry || !ValidPage(page) ||
        !ValidEntry(index))
        return context.macros;

    KeyEntry entry{};
    entry.type = edit.type;
    entry.extraKeyId = ExtraKeyIdOf(index);
    switch (edit.type) {
    case kKeySingleKey:
        // Example: assigning entry 4 the key whose index is 4 stores kKeyDefault, which puts the
        // factory bytes on the keyboard just as sending that key would.
        entry.payload = edit.key;
        // Sending the key itself is what the key does by default.
        if (edit.key == kNoKey || KeyCodeToIndex(edit.key) == index)
            entry.type = kKeyDefault;
        break;
    case kKeyPlayMacro:
        if (!context.macros.empty()) {
            // A macro position outside the list leaves payload 0. For a macro key the play count
            // takes the place of an extra key's id in extraKeyId.
            const bool chosen =
                edit.macro >= 0 && static_cast<std::size_t>(edit.macro) < context.macros.size();
            entry.payload = chosen ? context.macros[static_cast<std::size_t>(edit.macro)].id : 0;
            entry.extraKeyId = edit.playCount;
        } else {
            entry.type = kKeyDefault;
        }
        break;
    case kKeyMediaKey:
        entry.payload = edit.mediaKey;
        break;
    case kKeyFunction:
        entry.payload = edit.function;
        break;
    default:
        break; // default, disabled, stop macro: no payload
    }
    context.texts.ClearSlot(
        KeyStringTable::SlotOf(static_cast<std::size_t>(page), static_cast<std::size_t>(index)));
    KeyEntry& target = context.image->pages[page].entries[index];
    target.type = entry.type;
    target.extraKeyId = entry.extraKeyId;
    target.payload = entry.payload;
    return context.macros;
}

KeyEditStart ReadKeyEditStart(const ConfigContext& context, int activePage, int layer,
                              int entryIndex) {
    KeyEditStart start;
    // Macros and entry are copied in the same call, so under one lock the dialog gets a list and
    // an entry that belong together.
    start.macros = context.macros;
    const int page = activePage + layer;
    if (context.image && ValidPage(page) && ValidEntry(entryIndex))
        start.entry = context.image->pages[page].entries[entryIndex];
    return start;
}

bool MacroPlayedByKeys(const ConfigContext& context, int activePage, std::uint16_t macroId) {
    if (!context.image || !ValidPage(activePage))
        return false;
    // The pages lie back to back, so i runs over the flat image. For activePage 1 the scan covers
    // 512-2047 and skips 768.
    const std::size_t first = static_cast<std::size_t>(activePage) * kKeyPageEntries;
    const KeyEntry* all = &context.image->pages[0].entries[0];
    for (std::size_t i = first; i < kKeyPageCount * kKeyPageEntries; ++i) {
        if (i == first + kExtraKeyBank0Entry)
            continue;
        // Only the low 16 bits of the payload are compared as the macro id.
        if (all[i].type == kKeyPlayMacro && (all[i].payload & 0xFFFF) == macroId)
            return true;
    }
    return false;
}

} // namespace brindle
