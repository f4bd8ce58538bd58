/*
 * Turns key names and targets written as words into image entry indices and KeyAssignment values,
 * and says whether the keyboard can keep an assignment and why not. Key names go through
 * FindKeyByName, except G1-G9, which map straight to the extra-key entries. Targets are chosen by
 * the exact, case-sensitive kind word, and each failure leaves its reason in `problem`.
 */
#include "core/config/KeyAssignment.h"

#include <charconv>

#include "core/config/ConfigImage.h"
#include "core/config/KeyTableConversion.h"
#include "core/keys/KeyEntry.h"
#include "core/keys/KeyTables.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

// The key function texts go up to function 10 (zoom in).
constexpr int kLastKeyFunction = 10;

// Only ASCII A-Z are lowered; every other character, accented letters included, is compared as it
// is.
std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

} // namespace

std::optional<std::size_t> KeyEntryByName(const std::string& name, int bank,
                                          const TextLookup& lookUp) {
    // G1-G9 in either case: bank 0 gives entries 256-264 and any nonzero bank gives 265-273, so
    // "g3" in bank 1 is 265 + 2 = 267.
    if (name.size() == 2 && (name[0] == 'G' || name[0] == 'g') && name[1] >= '1' &&
        name[1] <= '9') {
        const std::size_t first = bank ? kExtraKeyBank1Entry : kExtraKeyBank0Entry;
        return first + static_cast<std::size_t>(name[1] - '1');
    }
    const std::optional<KeyCode> code = FindKeyByName(Utf8ToUtf16(name), lookUp);
    // A name that resolves to kNoKey counts as unknown, since it has no entry to map to.
    if (!code || *code == kNoKey)
        return std::nullopt;
    return KeyCodeToIndex(*code);
}

bool KeyAssignmentTakesName(const std::string& kind) {
    return kind == "key" || kind == "macro" || kind == "media" || kind == "function";
}

std::optional<KeyAssignment> ParseKeyAssignment(const std::string& kind, const std::string& name,
                                                const MacroList* macros, const TextLookup& lookUp,
                                                std::string& problem) {
    if (kind == "disable")
        return KeyAssignment{kKeyDisabled, 0};
    if (kind == "default")
        return KeyAssignment{kKeyDefault, 0};
    if (kind == "key") {
        const std::optional<KeyCode> code = FindKeyByName(Utf8ToUtf16(name), lookUp);
        if (!code || *code == kNoKey) {
            problem = "no key named '" + name + "'";
            return std::nullopt;
        }
        return KeyAssignment{kKeySingleKey, *code};
    }
    if (kind == "media") {
        const std::optional<KeyCode> code = FindKeyByName(Utf8ToUtf16(name), lookUp);
        // The payload is the index into kMediaKeyCodes, not the key code; a name that is no key at
        // all and a key outside that list end in the same message.
        for (std::size_t i = 0; code && i < kMediaKeyCodes.size(); ++i)
            if (kMediaKeyCodes[i] == *code)
                return KeyAssignment{kKeyMediaKey, static_cast<std::uint32_t>(i)};
        problem = "no media key named '" + name + "'";
        return std::nullopt;
    }
    if (kind == "function") {
        int n = -1;
        const char* end = name.data() + name.size();
        // from_chars must consume the whole name, so "3x", " 3" and "+3" are refused; "10" passes
        // and "11" fails the range check.
        const auto [ptr, ec] = std::from_chars(name.data(), end, n);
        if (name.empty() || ec != std::errc() || ptr != end || n < 0 || n > kLastKeyFunction) {
            problem = "function must be 0 to 10, not '" + name + "'";
            return std::nullopt;
        }
        return KeyAssignment{kKeyFunction, static_cast<std::uint32_t>(n)};
    }
    if (kind == "macro") {
        // With no list the name is not looked at; payload 0 only records that the form was right.
        if (macros == nullptr)
            return KeyAssignment{kKeyPlayMacro, 0};
        const std::u16string wanted = Lower(Utf8ToUtf16(name));
        // When two macro names differ only in ASCII case, the first one in the list wins.
        for (const MacroRecord& m : *macros)
            if (Lower(MacroName(m)) == wanted)
                return KeyAssignment{kKeyPlayMacro, m.id};
        problem = "no macro named '" + name + "'";
        return std::nullopt;
    }
    problem = "unknown target '" + kind + "'";
    return std::nullopt;
}

KeyHold KeyboardCanHold(std::size_t entry, const DeviceKeyTable& factory) {
    return EntryHasDevicePosition(entry, factory) ? KeyHold::OnKeyboard
                                                  : KeyHold::NoPlaceInKeyTable;
}

std::u16string KeyHoldReason(KeyHold hold, std::u16string_view keyName, const TextLookup& lookUp) {
    if (hold == KeyHold::OnKeyboard)
        return {};
    // An empty lookUp, an empty text or the id echoed back untranslated all fall back to the
    // built-in English text.
    std::u16string text = lookUp ? lookUp(kNoPlaceTextKey) : std::u16string();
    if (text.empty() || text == kNoPlaceTextKey)
        text = u"%s has no place in the keyboard's key table, so the keyboard cannot hold its "
               u"assignment; nothing was changed.";
    // Only the first %s is replaced by the key's name; a text without one is returned without the
    // name.
    if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, keyName);
    return text;
}

} // namespace brindle
