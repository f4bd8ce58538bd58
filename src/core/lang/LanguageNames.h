// How people name the nine languages: by their own name (as a language menu lists them), by their
// English name, by a language tag or by the Windows identifier. brindlectl and the language menu
// read a user's choice through these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brindle {

struct LanguageName {
    uint16_t id;
    std::string_view ownName;     // UTF-8, as the language writes it ("Français")
    std::string_view englishName; // "French"
    std::string_view tag;         // "fr", "pt-BR"
};

// Indexed like kLanguageIds (0..8).
extern const std::array<LanguageName, 9> kLanguageNames;

// The language index (0..8) a user's text names, or nothing. Accepted, without regard to case:
// the identifier as "0x040C", "040C" (hexadecimal) or "1036" (decimal), the own name, the
// English name, or the tag ("pt-BR" or "pt_BR").
std::optional<int> FindLanguage(std::string_view text);

} // namespace brindle
