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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys/MacroRecord.h"
#include "core/lang/TextLookup.h"

namespace brindle {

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

// One action as its line, without the line end: "down Caps Lock 50".
std::string MacroActionLine(const MacroAction& action, const TextLookup& names);

} // namespace brindle
