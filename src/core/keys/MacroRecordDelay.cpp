/*
 * Reads and writes the record-delay setting as "1" or "0" text under a fixed entry, and moves a
 * value kept under an older translated entry name across when the fixed entry is absent.
 * ReadRecordDelay runs that adoption first and then parses whatever the fixed entry holds.
 */
#include "core/keys/MacroRecordDelay.h"

#include <climits>

namespace brindle {
namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

// Skips leading whitespace, takes one sign, then reads digits up to the first non-digit; text
// without digits gives 0. The value saturates once it passes INT_MAX, so "99999999999" gives
// INT_MAX and "-99999999999" gives INT_MIN.
int ParseLeadingDecimal(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

std::u16string TranslatedRecordDelayName(const TextLookup& lookup) {
    std::u16string name = lookup ? lookup(kRecordDelayTextKey) : std::u16string();
    if (name.empty())
        name = kRecordDelayTextKey;
    return name;
}

bool AdoptTranslatedRecordDelay(MacroSettingStore& store,
                                const std::vector<std::u16string>& oldNames) {
    // A value never holds a line break, so this default tells "missing" from any stored text.
    constexpr std::u16string_view kMissing = u"\n";
    if (store.ReadString(kRecordDelaySection, kRecordDelayEntry, kMissing) != kMissing)
        return false;
    for (const std::u16string& name : oldNames) {
        // "#Error" is what a missing language text reads as, never a name that was stored.
        if (name.empty() || name == u"#Error" || name == kRecordDelayEntry)
            continue;
        const std::u16string value = store.ReadString(kRecordDelaySection, name, kMissing);
        // The old value is stored in the same normalised form WriteRecordDelay uses: " 1x" becomes
        // "1", and "2" becomes "0".
        if (value != kMissing)
            return store.WriteString(kRecordDelaySection, kRecordDelayEntry,
                                     ParseLeadingDecimal(value) == 1 ? u"1" : u"0");
    }
    return false;
}

int ReadRecordDelay(MacroSettingStore& store, const TextLookup& lookup) {
    // The adoption's result is not needed; the fixed entry is read either way, with "0" when it is
    // still missing.
    AdoptTranslatedRecordDelay(store, {TranslatedRecordDelayName(lookup)});
    return ParseLeadingDecimal(store.ReadString(kRecordDelaySection, kRecordDelayEntry, u"0"));
}

bool WriteRecordDelay(MacroSettingStore& store, int value) {
    return store.WriteString(kRecordDelaySection, kRecordDelayEntry, value == 1 ? u"1" : u"0");
}

} // namespace brindle
