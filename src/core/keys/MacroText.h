// Macros as text a person can edit, keep and share: one action a line.
//
//   # comment (a line whose first non-blank character is '#')
//   down KEY [WAIT_MS]
//   up KEY [WAIT_MS]
//
// KEY is a key name (compared without regard to case) in any of the languages given to the parser,
// or a key's English label; WAIT_MS is the wait after the action in milliseconds, 0 when left out.
// Key names may contain spaces ("Caps Lock", "Num 7"): the whole rest of the line is tried as a
// name first, and only when it is none is its last word read as the wait. The printer always
// writes the wait, so what it prints reads back the same.
//
// The limits are the dialog's: a wait is at most 40000 ms and is cut down to a multiple of 10 ms
// (the keyboard's unit) with a warning; a macro holds at most 2000 actions; only keys the keyboard
// can send (keys with a HID usage) may appear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys/KeyTables.h"
#include "core/keys/MacroRecord.h"
#include "core/lang/TextLookup.h"

namespace brindle {

// The longest action line that can be valid: "down ", a key name of at most 259 UTF-16 units
// (the most a language file value holds; 3 bytes each in UTF-8), a blank, the longest wait
// ("40000") and "\r\n". Blanks around the words are allowed but never needed.
inline constexpr std::size_t kMaxMacroTextLineBytes = 5 + 259 * 3 + 1 + 5 + 2;
// The largest macro text that is read at all: one longest line for each action of the fullest
// macro and one for the printer's heading. Anything longer is refused before it is read, so a
// huge file, a device or an endless stream cannot fill memory.
inline constexpr std::uint64_t kMaxMacroTextSize =
    std::uint64_t{kMaxMacroActions + 1} * kMaxMacroTextLineBytes;

// A problem or a warning about one line of a macro text (line numbers start at 1; 0 = the whole
// text).
struct MacroTextNote {
    std::size_t line = 0;
    std::string text;
};

struct MacroTextParse {
    std::vector<MacroAction> actions;    // empty when `error` is set
    std::vector<MacroTextNote> warnings; // delays cut to 10 ms, keys left pressed
    std::optional<MacroTextNote> error;  // the first line that cannot be read
    bool Ok() const { return !error.has_value(); }
};

// Reads a macro text. `names` are the languages whose key names are accepted, tried in order;
// every key's English label is accepted besides. UTF-8, with or without a byte order mark; "\r\n"
// line ends are fine.
MacroTextParse ParseMacroText(std::string_view text, std::span<const TextLookup> names);

// The macro as text: a comment line with its name and play count, then one line per action with
// the key named in `names` (the English names make files that read back in every language).
std::string PrintMacroText(const MacroRecord& macro, const TextLookup& names);

// A key a macro presses and does not release again: the keyboard would keep it held down after
// the macro has played. `action` is the position of the press that is left open.
struct HeldKey {
    KeyCode key = 0;
    std::size_t action = 0;
};
// The keys `actions` leave pressed, in the order they were pressed. A second press of a key that
// is already down changes nothing; one release lets go of it.
std::vector<HeldKey> KeysLeftPressed(std::span<const MacroAction> actions);
// The releases (no wait after them) that let go of every key left pressed, the last pressed first.
std::vector<MacroAction> MissingReleases(std::span<const MacroAction> actions);

// One action as its line, without the line end: "down Caps Lock 50".
std::string MacroActionLine(const MacroAction& action, const TextLookup& names);

} // namespace brindle
