// The record-delay setting: whether recording keeps the measured time between key events (1) or
// stores 50 ms for each (0). A decimal string in the application's "PROFILES" section under the
// fixed entry "RecordDelay"; a missing entry means 0.
//
// Older versions named the entry by the text of IDS_MACRO_ACTION_RECORD_DELAY in the language of
// the day ("Avec délais", "Gecikmeli"), so a language change lost the choice. Such an entry is
// read once, when the fixed one is missing, and copied under the fixed name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/keys/MacroSettingStore.h"
#include "core/lang/TextLookup.h"

namespace brindle {

inline constexpr std::u16string_view kRecordDelaySection = u"PROFILES";
inline constexpr std::u16string_view kRecordDelayEntry = u"RecordDelay";
inline constexpr std::u16string_view kRecordDelayTextKey = u"IDS_MACRO_ACTION_RECORD_DELAY";

// The old, translated entry name: the looked-up text, or the string key itself when the text is
// empty.
std::u16string TranslatedRecordDelayName(const TextLookup& lookup);

// When "RecordDelay" is missing, copies the first of the old entries `oldNames` that is stored
// under the fixed name; true when one was copied.
bool AdoptTranslatedRecordDelay(MacroSettingStore& store,
                                const std::vector<std::u16string>& oldNames);

// The stored value's leading decimal number; 0 when missing or without digits. When only the old
// entry of `lookup`'s language is stored, that one is adopted first.
int ReadRecordDelay(MacroSettingStore& store, const TextLookup& lookup);

// Stores "1" for 1 and "0" for any other value under "RecordDelay".
bool WriteRecordDelay(MacroSettingStore& store, int value);

} // namespace brindle
