/*
 * Converts macro actions to and from a line form, one "down KEY [WAIT_MS]" or "up KEY [WAIT_MS]"
 * per line, with "#" comment lines. ParseMacroText resolves key names through each given language
 * in turn and then an empty lookup. Each lookup is wrapped by Remembering, so a name repeated
 * across lines is read once per parse. The first error discards every action and warning gathered
 * so far. KeysLeftPressed pairs presses with releases, and both the parse warnings and
 * MissingReleases are built from it. PrintMacroText writes a "#" header and one MacroActionLine
 * per stored action.
 */
#include "core/keys/MacroText.h"

#include <cctype>
#include <map>
#include <memory>

#include "core/keys/KeyTables.h"
#include "core/platform/Utf.h"

namespace brindle {
namespace {

// '\n' is excluded because it only separates lines here; '\r' counts as blank, so the carriage
// return that ends each line of CRLF text is trimmed.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Compares byte by byte through std::tolower, so the verbs match in any case, e.g. "DOWN" or "Up".
bool EqualsAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A key the keyboard can put into a macro: one with a usage it can send. Keys without a usage
// would be packed as "nothing", and the consumer keys whose usage is 0 send nothing either.
bool KeyboardCanSend(KeyCode code) {
    const HidUsage usage = KeyCodeToUsage(code);
    return usage.page != 0 && usage.usage != 0;
}

// Language lookups read their file each time; a text of many lines asks for the same few hundred
// names again and again, so each lookup is remembered for the length of one parse or print.
TextLookup Remembering(const TextLookup& lookup) {
    if (!lookup)
        return lookup;
    // Shared, so every copy of the returned lookup reads and fills the same cache.
    auto known = std::make_shared<std::map<std::u16string, std::u16string, std::less<>>>();
    return [lookup, known](std::u16string_view key) {
        const auto it = known->find(key);
        if (it != known->end())
            return it->second;
        // An empty result is cached too, so a missing text is looked up only once.
        return known->emplace(std::u16string(key), lookup(key)).first->second;
    };
}

std::optional<KeyCode> KeyByName(std::string_view name, std::span<const TextLookup> names) {
    const std::u16string wide = Utf8ToUtf16(name);
    for (const TextLookup& lookup : names) {
        if (const std::optional<KeyCode> code = FindKeyByName(wide, lookup))
            return code;
    }
    return FindKeyByName(wide, TextLookup{});
}

// The wait of a line: decimal digits only. Values too long to matter are reported as above the
// limit without being converted.
enum class WaitForm { Number, TooLarge, Bad };
// Leading zeros go first, so "00040" reads as 40 and "0" stays 0. Anything left with more than
// nine digits is at least 1000000000, far above the limit. It is flagged without being converted,
// and nine digits (at most 999999999) fit a uint32.
WaitForm ReadWait(std::string_view word, std::uint32_t& value) {
    if (word.empty())
        return WaitForm::Bad;
    for (char c : word) {
        if (c < '0' || c > '9')
            return WaitForm::Bad;
    }
    while (word.size() > 1 && word.front() == '0')
        word.remove_prefix(1);
    if (word.size() > 9)
        return WaitForm::TooLarge;
    value = 0;
    for (char c : word)
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return WaitForm::Number;
}

// Whether a word was meant as a number: it starts like one.
bool LooksLikeNumber(std::string_view word) {
    // A leading sign counts, so "-5" is handed to ReadWait and fails there as a bad wait instead
    // of being tried as part of the key name.
    return !word.empty() && (std::isdigit(static_cast<unsigned char>(word.front())) ||
                             word.front() == '-' || word.front() == '+');
}

std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// Where a key name is written into a comment: no line ends or other control characters.
std::string OneLine(std::string text) {
    // Works byte by byte: UTF-8 multi-byte sequences use bytes of 0x80 and above and pass through
    // unchanged.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return text;
}

} // namespace

MacroTextParse ParseMacroText(std::string_view text, std::span<const TextLookup> languages) {
    MacroTextParse result;
    std::vector<TextLookup> names;
    for (const TextLookup& lookup : languages)
        names.push_back(Remembering(lookup));
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    // The line of each action, for the warnings about keys left pressed.
    std::vector<std::size_t> actionLines;
    // Clears everything gathered so far, so a failed parse carries only the error and its line,
    // never part of a macro.
    auto fail = [&](std::size_t line, std::string why) {
        result.actions.clear();
        result.warnings.clear();
        actionLines.clear();
        result.error = MacroTextNote{line, std::move(why)};
        return result;
    };

    std::size_t lineNumber = 0;
    // The lineNumber test lets an empty text run one pass, which gives no actions and no error. A
    // text ending in '\n' stops after its last line.
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.find('\0') != std::string_view::npos)
            return fail(lineNumber, "the line holds a NUL character; is this a text file?");

        std::size_t split = 0;
        while (split < line.size() && !IsBlank(line[split]))
            ++split;
        const std::string_view verb = line.substr(0, split);
        const std::string_view rest = TrimBlanks(line.substr(split));
        bool released = false;
        if (EqualsAscii(verb, "down")) {
            released = false;
        } else if (EqualsAscii(verb, "up")) {
            released = true;
        } else {
            return fail(lineNumber,
                        "expected 'down KEY [WAIT_MS]' or 'up KEY [WAIT_MS]', not " + Quoted(verb));
        }
        if (rest.empty())
            return fail(lineNumber, "no key after '" + std::string(verb) + "'");

        // The whole rest is tried as a key name first, so names containing blanks keep working.
        // Only when that fails is the last blank-separated word split off as the wait, e.g. "down
        // NAME 120" is looked up as NAME with a wait of 120.
        std::optional<KeyCode> key = KeyByName(rest, names);
        std::uint32_t wait = 0;
        std::string_view keyName = rest;
        if (!key) {
            std::size_t last = rest.size();
            while (last > 0 && !IsBlank(rest[last - 1]))
                --last;
            const std::string_view word = rest.substr(last);
            // last > 0 stops a lone word from being read as a wait: "down 5" is looked up only as
            // a key named "5".
            if (last > 0 && LooksLikeNumber(word)) {
                keyName = TrimBlanks(rest.substr(0, last));
                switch (ReadWait(word, wait)) {
                case WaitForm::Bad:
                    return fail(lineNumber, "bad wait " + Quoted(word) +
                                                ": a number of milliseconds, 0 to 40000");
                case WaitForm::TooLarge:
                    return fail(lineNumber, "wait " + std::string(word) + " ms is above " +
                                                std::to_string(kMaxTypedDelayMs) + " ms");
                case WaitForm::Number:
                    break;
                }
                key = KeyByName(keyName, names);
            }
            if (!key)
                return fail(lineNumber, "unknown key " + Quoted(keyName) +
                                            " (brindlectl keys lists the key names)");
        }
        if (!KeyboardCanSend(*key))
            return fail(lineNumber, "the keyboard cannot play " + Quoted(keyName) + " in a macro");
        if (wait > kMaxTypedDelayMs)
            return fail(lineNumber, "wait " + std::to_string(wait) + " ms is above " +
                                        std::to_string(kMaxTypedDelayMs) + " ms");
        // Example: 125 ms warns and becomes 120 ms.
        if (wait % kMacroDelayUnitMs != 0) {
            const std::uint32_t cut = wait / kMacroDelayUnitMs * kMacroDelayUnitMs;
            result.warnings.push_back({lineNumber, "wait " + std::to_string(wait) + " ms cut to " +
                                                       std::to_string(cut) +
                                                       " ms (the keyboard counts in 10 ms)"});
            wait = cut;
        }
        // Checked before adding, so exactly kMaxMacroActions action lines still parse and the next
        // action line fails.
        if (result.actions.size() >= kMaxMacroActions)
            return fail(lineNumber,
                        "more than " + std::to_string(kMaxMacroActions) + " actions in one macro");

        result.actions.push_back(
            MacroAction{wait, *key, released ? kActionReleased : kActionPressed});
        actionLines.push_back(lineNumber);
    }
    // Each warning points at the line of the press through actionLines. The key is named in the
    // first language given, or with an empty lookup when none was given.
    for (const HeldKey& held : KeysLeftPressed(result.actions)) {
        result.warnings.push_back(
            {actionLines[held.action],
             "'" + Utf16ToUtf8(KeyNameByCode(held.key, names.empty() ? TextLookup{} : names[0])) +
                 "' is pressed and not released again"});
    }
    return result;
}

// Keeps each key's first unmatched press and walks the actions once. A press of a key already held
// is ignored, and a release of a key not held is dropped. Example: down A, down A, up A leaves
// nothing held; down A, up B, down B leaves A at action 0 and B at action 2.
std::vector<HeldKey> KeysLeftPressed(std::span<const MacroAction> actions) {
    std::vector<HeldKey> held;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const KeyCode code = actions[i].keyCode;
        auto it = held.begin();
        while (it != held.end() && it->key != code)
            ++it;
        if (actions[i].released == kActionPressed && it == held.end())
            held.push_back({code, i});
        else if (actions[i].released != kActionPressed && it != held.end())
            held.erase(it);
    }
    return held;
}

// Releases come in the reverse order of the presses, so the key pressed last is released first,
// each with a 0 ms wait.
std::vector<MacroAction> MissingReleases(std::span<const MacroAction> actions) {
    const std::vector<HeldKey> held = KeysLeftPressed(actions);
    std::vector<MacroAction> releases;
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        releases.push_back(MacroAction{0, it->key, kActionReleased});
    return releases;
}

std::string MacroActionLine(const MacroAction& action, const TextLookup& names) {
    std::string line = action.released == kActionPressed ? "down " : "up ";
    line += OneLine(Utf16ToUtf8(KeyNameByCode(action.keyCode, names)));
    line += ' ';
    line += std::to_string(action.delayMs);
    return line;
}

// Prints MacroActionCount(macro) actions. The name and each key name pass through OneLine, so
// neither can split the header or an action across lines.
std::string PrintMacroText(const MacroRecord& macro, const TextLookup& language) {
    const TextLookup names = Remembering(language);
    std::string text = "# Brindle macro \"" + OneLine(Utf16ToUtf8(MacroName(macro))) +
                       "\", play count " + std::to_string(macro.playCount) + "\n";
    const std::size_t count = MacroActionCount(macro);
    for (std::size_t i = 0; i < count; ++i)
        text += MacroActionLine(macro.actions[i], names) + "\n";
    return text;
}

} // namespace brindle
