/*
 * Tests the key naming functions, with Language building a TextLookup from a map so each case
 * fixes exactly which texts exist. KeyNameByCode turns a code into the language's text for the
 * key's string key. It falls back to the formatted UNKNOWN_KEY text, then to a built-in English
 * format. KeyNameByNumber and FindKeyByName build on the same lookup. The last test loads every
 * shipped language file and checks that each named key's name leads back to its own code.
 */
#include "core/keys/KeyTables.h"
#include "core/platform/IniDocument.h"
#include "core/platform/Utf.h"

#include <gtest/gtest.h>

#include <map>

namespace brindle {
namespace {

// A language with a few texts; every other key gives "#Error" as a missing language key does.
TextLookup Language(std::map<std::u16string, std::u16string> texts) {
    // The map is moved into the capture, so the returned lookup owns its texts and stays valid
    // after the temporary argument is gone.
    return [texts = std::move(texts)](std::u16string_view key) {
        const auto it = texts.find(std::u16string(key));
        return it == texts.end() ? std::u16string(u"#Error") : it->second;
    };
}

// SYSREQ maps to an empty text so code 0x054 reaches the fallback. Keys absent here, such as the
// one at 0x030, come back as "#Error".
const std::map<std::u16string, std::u16string> kEnglish = {
    {u"IDS_KEYBOARD_A", u"A"},
    {u"IDS_KEYBOARD_BS", u"Backspace"},
    {u"IDS_KEYBOARD_CAPS", u"Caps Lock"},
    {u"IDS_KEYBOARD_F13", u"F13"},
    {u"IDS_KEYBOARD_RSHIFT", u"Right Shift"},
    {u"IDS_KEYBOARD_SYSREQ", u""},
    {u"UNKNOWN_KEY", u"Unknown Key: %03x"},
};

TEST(KeyNameByCode, NamesAndFallbacks) {
    // Copies kEnglish and replaces only UNKNOWN_KEY, so each case changes the fallback format
    // while every key name stays the same.
    auto withUnknown = [](std::u16string text) {
        auto texts = kEnglish;
        texts[u"UNKNOWN_KEY"] = std::move(text);
        return Language(texts);
    };
    struct Case {
        const char* what;
        KeyCode code;
        TextLookup lookup;
        std::u16string expected;
    };
    // %03x pads to at least three digits, so 0x054 gives "054" but 0x1234 keeps all four. "#Error"
    // is passed through as a name rather than replaced. A translated format with %03X gives
    // upper-case hex and %% a single '%'. A format with no hex field, an empty one or a missing
    // one falls back to the built-in "Unknown Key: %03x".
    const Case cases[] = {
        {"localized name", 0x01E, Language(kEnglish), u"A"},
        {"both Right Shifts", 0x136, Language(kEnglish), u"Right Shift"},
        {"F13 has a name of its own", 0x064, Language(kEnglish), u"F13"},
        {"empty text", 0x054, Language(kEnglish), u"Unknown Key: 054"},
        {"no key at the code", 0x000, Language(kEnglish), u"Unknown Key: 000"},
        {"code sharing Up's index", 0x0C8, Language(kEnglish), u"Unknown Key: 0c8"},
        {"code above three digits", 0x1234, Language(kEnglish), u"Unknown Key: 1234"},
        {"missing name stays visible", 0x030, Language(kEnglish), u"#Error"},
        {"translated fallback", 0x000, withUnknown(u"Touche inconnue (%03X) %%"),
         u"Touche inconnue (000) %"},
        {"fallback missing", 0x000, Language({}), u"Unknown Key: 000"},
        {"fallback empty", 0x000, withUnknown(u""), u"Unknown Key: 000"},
        {"fallback without a hex field", 0x000, withUnknown(u"Unknown %s%n"), u"Unknown Key: 000"},
        {"no language: English labels", 0x148, TextLookup{}, u"\u2191"},
        {"no language: built-in fallback", 0x000, TextLookup{}, u"Unknown Key: 000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyNameByCode(c.code, c.lookup), c.expected) << c.what;
}

// The count returned excludes the terminator, and at most capacity-1 characters are written. With
// capacity 4, "Backspace" becomes "Bac" plus a terminator at buffer[3], leaving buffer[4]
// untouched. The 16-character fallback cut to capacity 16 keeps 15.
TEST(KeyNameByCode, BufferIsCutAndTerminated) {
    const TextLookup english = Language(kEnglish);
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');

    EXPECT_EQ(KeyNameByCode(0x00E, buffer, 0, english), 0u);
    EXPECT_EQ(buffer[0], u'#'); // capacity 0: nothing written
    EXPECT_EQ(KeyNameByCode(0x00E, buffer, 1, english), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(KeyNameByCode(0x00E, buffer, 4, english), 3u);
    EXPECT_EQ(std::u16string(buffer), u"Bac");
    EXPECT_EQ(buffer[4], u'#');
    EXPECT_EQ(KeyNameByCode(0x00E, buffer, 10, english), 9u);
    EXPECT_EQ(std::u16string(buffer), u"Backspace");
    EXPECT_EQ(KeyNameByCode(0x000, buffer, 16, english), 15u);
    EXPECT_EQ(std::u16string(buffer), u"Unknown Key: 00");
    EXPECT_EQ(KeyNameByCode(0x01E, nullptr, 16, english), 0u);
}

// No "Unknown Key" text here: a number no key has gives an empty string. 0x0067 is shared by 0x036
// and 0x136 and yields the first key's name.
TEST(KeyNameByNumber, NameOfTheFirstKeyWithoutFallback) {
    const TextLookup english = Language(kEnglish);
    EXPECT_EQ(KeyNameByNumber(0x0000, english), u"A");
    EXPECT_EQ(KeyNameByNumber(0x0067, english), u"Right Shift");
    EXPECT_EQ(KeyNameByNumber(0x006A, english), u""); // no key has it
    EXPECT_EQ(KeyNameByNumber(0x8030, english), u"F13");
    EXPECT_EQ(KeyNameByNumber(kNoKeyNumber, english), u"");
    EXPECT_EQ(KeyNameByNumber(0x0026, TextLookup{}), u"Backspace");
}

// Names are trimmed and compared without case. Localized names are tried before English labels, so
// "Y" finds the key whose French text is "Y" (0x02C) rather than the key labelled Y.
TEST(FindKeyByName, LocalizedNamesFirstThenLabels) {
    auto texts = kEnglish;
    texts[u"IDS_KEYBOARD_CAPS"] = u" Verr. Maj ";
    texts[u"IDS_KEYBOARD_Z"] = u"Y"; // a language where another key carries the label "Y"
    texts[u"IDS_KEYBOARD_W_HOME"] = u"Accueil Web";
    const TextLookup french = Language(texts);
    struct Case {
        std::u16string name;
        std::optional<KeyCode> expected;
    };
    const Case cases[] = {
        {u"a", 0x01E},           {u"verr. maj", 0x03A},
        {u"CAPS LOCK", 0x03A}, // the English label still works
        {u"Right Shift", 0x036}, {u"right shift", 0x036},
        {u"Y", 0x02C},           {u"ACCUEIL WEB", 0x132},
        {u"  Tab\t", 0x00F},     {u"num 7", 0x047},
        {u"\u2190", 0x14B},      {u"", std::nullopt},
        {u"   ", std::nullopt},  {u"#Error", std::nullopt},
        {u"F14", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = FindKeyByName(c.name, french);
        EXPECT_EQ(found, c.expected) << Utf16ToUtf8(c.name);
    }
    // Without a language only the English labels are searched, still ignoring case.
    EXPECT_EQ(FindKeyByName(u"f13", TextLookup{}), std::optional<KeyCode>(0x064));
}

// Every language file shipped with the program names every key of the table (none is left to the
// "Unknown Key" fallback), and the names are distinct, so a name typed by the user finds its key.
TEST(KeyNames, EveryLanguageFileNamesEveryKeyUniquely) {
    for (const char* id :
         {"0404", "0409", "040C", "0412", "0413", "0416", "041F", "0421", "0C0A"}) {
        const std::string file =
            std::string(BRINDLE_SOURCE_DIR) + "/data/program/Lang" + id + ".ini";
        SCOPED_TRACE(file);
        const std::optional<IniDocument> texts = IniDocument::LoadFile(file);
        ASSERT_TRUE(texts.has_value());
        // Missing texts read as "#Error", matching the Language helper, with at most 260
        // characters read.
        const TextLookup language = [&texts](std::u16string_view key) {
            return texts->ReadString(u"TEXT", key, u"#Error", 260);
        };
        ASSERT_NE(language(kUnknownKeyTextKey), u"#Error");
        const std::u16string fallback = language(kUnknownKeyTextKey);
        // Keeps the fallback up to its first '%', e.g. "Unknown Key: %03x" gives "Unknown Key: ",
        // the prefix every fallback name starts with.
        const std::u16string unknown = fallback.substr(0, fallback.find(u'%'));
        for (unsigned i = 0; i < kKeyIndexCount; ++i) {
            const KeyCode code = KeyIndexToCode(static_cast<KeyIndex>(i));
            const KeyInfo* info = FindKeyInfo(code);
            // Indexes without a record or with an empty label are not keys the files must name.
            if (info == nullptr || info->label.empty())
                continue;
            const std::u16string name = KeyNameByCode(code, language);
            EXPECT_FALSE(info->stringKey.empty()) << Utf16ToUtf8(info->label);
            EXPECT_NE(name, u"#Error") << Utf16ToUtf8(info->stringKey);
            // rfind(unknown, 0) is 0 exactly when the name starts with the fallback prefix.
            EXPECT_NE(name.rfind(unknown, 0), 0u) << Utf16ToUtf8(info->label);
            // 0x136 shares its name with 0x036, and the lookup returns the lower code.
            EXPECT_EQ(FindKeyByName(name, language), code == 0x136 ? 0x036 : code)
                << Utf16ToUtf8(name);
        }
        EXPECT_EQ(KeyNameByCode(0x064, language), u"F13");
    }
}

} // namespace
} // namespace brindle
