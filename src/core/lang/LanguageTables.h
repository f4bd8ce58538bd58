// The languages the program ships texts for, and how a system language is mapped onto them.
#pragma once

#include <array>
#include <cstdint>

namespace brindle {

// Language index -> Windows language identifier. The index is what windows pass around; index 9
// names no language (its file, Lang0000.ini, does not exist).
constexpr std::array<uint16_t, 10> kLanguageIds = {
    0x041F, // 0 Turkish
    0x040C, // 1 French
    0x0C0A, // 2 Spanish (modern sort)
    0x0416, // 3 Portuguese (Brazil)
    0x0413, // 4 Dutch
    0x0409, // 5 English (United States)
    0x0421, // 6 Indonesian
    0x0412, // 7 Korean
    0x0404, // 8 Chinese (Traditional)
    0x0000, // 9 none
};

constexpr int kLanguageCount = 9;        // indices 0..8 name a language
constexpr int kHighestLanguageIndex = 9; // a higher index counts as 0
// The language a system language is shown in on the first run, when the user has chosen none:
// the shipped language of the same primary language (the low ten bits of the identifier), any
// country; Chinese only where it is written in traditional characters (Taiwan, Hong Kong, Macau);
// English for everything else.
constexpr uint16_t ShippedLanguageFor(uint16_t systemId) {
    constexpr uint16_t kEnglish = 0x0409;
    constexpr uint16_t kChinesePrimary = 0x04;
    const uint16_t primary = systemId & 0x03FF;
    if (primary == kChinesePrimary) {
        // 0x0404 Taiwan, 0x0C04 Hong Kong, 0x1404 Macau; 0x0804 China and 0x1004 Singapore write
        // simplified characters, which the Traditional file is not.
        const bool traditional = systemId == 0x0404 || systemId == 0x0C04 || systemId == 0x1404;
        return traditional ? uint16_t{0x0404} : kEnglish;
    }
    for (int i = 0; i < kLanguageCount; ++i)
        if ((kLanguageIds[static_cast<size_t>(i)] & 0x03FF) == primary)
            return kLanguageIds[static_cast<size_t>(i)];
    return kEnglish;
}

} // namespace brindle
