/*
 * Turns a user's text into a language index: first as a numeric Windows identifier, then as a
 * name. FindLanguage trims blanks and hands the text to ParseIdentifier. Only when that fails does
 * it compare a folded form of the text against each row of kLanguageNames, whose rows follow the
 * order of kLanguageIds.
 */
#include "core/lang/LanguageNames.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/lang/LanguageTables.h"
#include "core/platform/IniDocument.h"
#include "core/platform/Utf.h"

namespace brindle {

// Row i must describe kLanguageIds[i], because FindLanguage returns the row's position as the
// language index.
const std::array<LanguageName, 9> kLanguageNames = {{
    {0x041F, "Türkçe", "Turkish", "tr"},
    {0x040C, "Français", "French", "fr"},
    {0x0C0A, "Español", "Spanish", "es"},
    {0x0416, "Português (Brasil)", "Portuguese (Brazil)", "pt-BR"},
    {0x0413, "Nederlands", "Dutch", "nl"},
    {0x0409, "English", "English", "en"},
    {0x0421, "Bahasa Indonesia", "Indonesian", "id"},
    {0x0412, "한국어", "Korean", "ko"},
    {0x0404, "繁體中文", "Chinese (Traditional)", "zh-TW"},
}};

namespace {

// Maps '_' to '-' and folds case one unit at a time, so "PT_br" and "pt-BR" fold alike.
std::u16string Folded(std::string_view text) {
    std::u16string folded = Utf8ToUtf16(text);
    for (char16_t& c : folded)
        c = c == u'_' ? u'-' : FoldIniCase(c);
    return folded;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "0x040C" and "040C" are hexadecimal, "1036" decimal. The nine identifiers written with four
// hexadecimal digits all start with 0 and none of their decimal values does, so a leading 0
// decides.
std::optional<uint32_t> ParseIdentifier(std::string_view text) {
    int base = 10;
    // Because of the size check, "0x" alone falls to the decimal path. There from_chars stops at
    // 'x', so no number is read.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (!text.empty() && std::all_of(text.begin(), text.end(), IsHexDigit) &&
               (text[0] == '0' || !std::all_of(text.begin(), text.end(),
                                               [](char c) { return c >= '0' && c <= '9'; }))) {
        // Examples: "0409" and "c0a" are hexadecimal, one for its leading 0 and one for its
        // letter; "1036" is decimal, 0x040C, French. A name like "fr" has a letter that is not a
        // hexadecimal digit, so it goes to base 10 and from_chars fails.
        base = 16;
    }
    // Eight digits fit in 32 bits in either base.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> FindLanguage(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    // Text that reads as a number is settled here. An identifier outside the nine, such as "0",
    // gives nothing, and names are not tried.
    if (const auto id = ParseIdentifier(text)) {
        for (int i = 0; i < kLanguageCount; ++i)
            if (kLanguageIds[static_cast<size_t>(i)] == *id)
                return i;
        return std::nullopt;
    }
    const std::u16string wanted = Folded(text);
    for (int i = 0; i < kLanguageCount; ++i) {
        const LanguageName& n = kLanguageNames[static_cast<size_t>(i)];
        if (wanted == Folded(n.ownName) || wanted == Folded(n.englishName) ||
            wanted == Folded(n.tag))
            return i;
    }
    return std::nullopt;
}

} // namespace brindle
