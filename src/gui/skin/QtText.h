// The core keeps texts as UTF-16 strings; Qt shows QStrings. The one conversion the windows use.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "core/lang/TextLookup.h"

namespace brindle {

inline QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The text of `key` in the language of `lookup`; the key itself when there is no language.
inline QString LookUpText(const TextLookup& lookup, std::u16string_view key) {
    return lookup ? Q(lookup(key)) : Q(std::u16string(key));
}

} // namespace brindle
