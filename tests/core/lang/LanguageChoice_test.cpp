// Choosing the language: the names a user may give, storing the choice, and `brindlectl language
// set` as a user runs it with a fresh configuration folder.
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <utility>

#include "TempFolder.h"
#include "core/lang/Language.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"
#include "core/platform/KeyStore.h"

namespace brindle {
namespace {

using testing::TempFolder;

// FindLanguage accepts a hex identifier with or without 0x, its decimal value, and a language's
// own name, English name or tag, ignoring case and surrounding spaces. It returns an index among
// the nine languages. Identifiers without shipped texts, 0, partial or oversized numbers, and
// unknown names give nullopt.
TEST(LanguageNames, FindLanguage_acceptsIdentifiersNamesAndTagsWithoutCase) {
    struct Case {
        const char* text;
        std::optional<int> index;
    };
    const Case cases[] = {
        {"0x040C", 1},
        {"0X040c", 1},
        {"040C", 1},
        {"1036", 1}, // 0x040C in decimal
        {"Français", 1},
        {"FRANÇAIS", 1},
        {"french", 1},
        {"fr", 1},
        {"0C0A", 2},
        {"3082", 2},
        {"pt_br", 3},
        {"PT-BR", 3},
        {"Portuguese (Brazil)", 3},
        {"  Korean ", 7},
        {"한국어", 7},
        {"0404", 8},
        {"1028", 8},
        {"繁體中文", 8},
        {"TÜRKÇE", 0},
        {"bahasa indonesia", 6},
        {"0x0407", std::nullopt}, // German: no texts shipped
        {"0x040A", std::nullopt}, // Spanish, traditional sort: mapped from, never stored
        {"0", std::nullopt},      // "not chosen yet"
        {"0x", std::nullopt},
        {"0x1036", std::nullopt},
        {"404", std::nullopt},
        {"-1036", std::nullopt},
        {"0x10000040C", std::nullopt},
        {"Klingon", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLanguage(c.text), c.index) << c.text;
    // Both tables are read with the same index, so kLanguageNames must follow the order of
    // kLanguageIds.
    for (int i = 0; i < kLanguageCount; ++i)
        EXPECT_EQ(kLanguageNames[static_cast<size_t>(i)].id, kLanguageIds[static_cast<size_t>(i)]);
}

TEST(LanguageNames, SetLanguageId_storesOnlyTheNineLanguages) {
    TempFolder config;
    KeyStore settings(kSettingsKeyPath, config.Path());
    Language language(config.Path(), settings, [] { return uint16_t{0x0409}; });
    // A supported identifier is stored as dwLanguageId and becomes the current index at once.
    EXPECT_TRUE(language.SetLanguageId(0x040C));
    EXPECT_EQ(settings.ReadDword(u"dwLanguageId"), 0x040Cu);
    EXPECT_EQ(language.GetLanguageIndex(), 1);
    // Each refused identifier returns false and leaves the stored 0x040C unchanged.
    for (uint32_t refused : {0x0000u, 0x0407u, 0x040Au, 0x1040Cu}) {
        EXPECT_FALSE(language.SetLanguageId(refused)) << std::hex << refused;
        EXPECT_EQ(settings.ReadDword(u"dwLanguageId"), 0x040Cu) << std::hex << refused;
    }

    TempFolder blocked;
    // A plain file named Brindle sits in the configuration folder, and the test expects storing
    // there to fail with false.
    blocked.Write("Brindle", "not a folder");
    KeyStore none(kSettingsKeyPath, blocked.Path());
    EXPECT_FALSE(Language(config.Path(), none).SetLanguageId(0x0412));
}

struct CtlResult {
    int exitCode;
    std::string out;
};

// brindlectl of the build with a private configuration folder; stdout and stderr together.
CtlResult RunCtl(const TempFolder& config, const std::string& args,
                 const std::string& locale = "C") {
    // Unsetting LC_ALL and LC_MESSAGES leaves LANG as the only locale setting. XDG_CONFIG_HOME
    // points brindlectl at the test's own folder, so no real settings are read or changed. Quoting
    // inside args is left to the caller.
    const std::string command = "env -u LC_ALL -u LC_MESSAGES LANG='" + locale +
                                "' XDG_CONFIG_HOME='" + config.Path() + "' '" + BRINDLE_BIN_DIR +
                                "/brindlectl' " + args + " 2>&1";
    // The exit code stays -1 when popen fails or the process did not exit normally.
    CtlResult result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 512> buffer{};
    // Output longer than the buffer arrives in pieces that are joined, so long lines stay whole.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        result.out += buffer.data();
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<uint32_t> StoredId(const TempFolder& config) {
    return KeyStore(kSettingsKeyPath, config.Path()).ReadDword(u"dwLanguageId");
}

TEST(BrindleCtlLanguage, Set_storesTheIdentifierTheProgramReads) {
    struct Case {
        const char* args;
        uint32_t stored;
        const char* shown;
    };
    const Case cases[] = {
        {"0x040C", 0x040C, "language   0x040C fr Français / French\n"},
        {"1042", 0x0412, "language   0x0412 ko 한국어 / Korean\n"},
        {"'繁體中文'", 0x0404, "language   0x0404 zh-TW 繁體中文 / Chinese (Traditional)\n"},
        {"Bahasa Indonesia", 0x0421, "language   0x0421 id Bahasa Indonesia / Indonesian\n"},
        {"spanish", 0x0C0A, "language   0x0C0A es Español / Spanish\n"},
    };
    TempFolder config;
    for (const Case& c : cases) {
        // One folder serves every case, so each set replaces the previous choice. A following bare
        // "language" must show the same line the set printed.
        const CtlResult set = RunCtl(config, std::string("language set ") + c.args);
        EXPECT_EQ(set.exitCode, 0) << c.args << ": " << set.out;
        EXPECT_EQ(set.out, c.shown) << c.args;
        EXPECT_EQ(StoredId(config), c.stored) << c.args;
        const CtlResult shown = RunCtl(config, "language");
        EXPECT_NE(shown.out.find(c.shown), std::string::npos) << shown.out;
    }
    // The stored choice is what the texts come in.
    ASSERT_EQ(RunCtl(config, "language set fr").exitCode, 0);
    EXPECT_EQ(RunCtl(config, "text IDS_MAIN_Cancel").out, "Annuler\n");
}

// With nothing stored, LANG decides. German has no texts and falls back to English, Spanish maps
// to 0x0C0A, and Hong Kong Chinese maps to Traditional Chinese.
TEST(BrindleCtlLanguage, FirstRun_showsTheLocalesLanguageOrEnglish) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "language   0x0409 en English\n"},
        {"es_ES.UTF-8", "language   0x0C0A es Español / Spanish\n"},
        {"zh_HK.UTF-8", "language   0x0404 zh-TW 繁體中文 / Chinese (Traditional)\n"},
    };
    for (const auto& [locale, shown] : cases) {
        TempFolder config;
        const CtlResult r = RunCtl(config, "language", locale);
        EXPECT_NE(r.out.find(shown), std::string::npos) << locale << ": " << r.out;
    }
}

TEST(BrindleCtlLanguage, Set_unsupportedExits1NamingTheNineAndKeepsTheChoice) {
    TempFolder config;
    // nl stores 0x0413, which every refused set below must leave in place.
    ASSERT_EQ(RunCtl(config, "language set nl").exitCode, 0);
    for (const char* bad : {"0x0407", "German", "0", "xx"}) {
        const CtlResult r = RunCtl(config, std::string("language set ") + bad);
        EXPECT_EQ(r.exitCode, 1) << bad;
        EXPECT_NE(r.out.find(std::string("'") + bad + "' is not a supported language"),
                  std::string::npos)
            << r.out;
        for (const LanguageName& n : kLanguageNames)
            EXPECT_NE(r.out.find(std::string(n.ownName)), std::string::npos) << n.ownName;
        EXPECT_EQ(StoredId(config), 0x0413u) << bad;
    }
    // A stored identifier of none of the nine reads as Turkish, as the program reads it.
    ASSERT_TRUE(KeyStore(kSettingsKeyPath, config.Path()).WriteDword(u"dwLanguageId", 0x0407));
    const CtlResult shown = RunCtl(config, "language");
    EXPECT_NE(shown.out.find("identifier 0x0407\nindex      0\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Türkçe / Turkish (the stored identifier is not supported)"),
              std::string::npos)
        << shown.out;
    // A missing argument, an extra argument or an unknown subcommand is a usage error with exit
    // code 2.
    for (const char* usage : {"language set", "language list now", "language get"})
        EXPECT_EQ(RunCtl(config, usage).exitCode, 2) << usage;
}

TEST(BrindleCtlLanguage, Text_comesTranslatedForEachOfTheNineIndexes) {
    // The text of IDS_MAIN_Cancel for indexes 0 to 8, in index order.
    const char* const cancel[] = {"İptal",  "Annuler", "Cancelar", "Cancelar", "Annuleren",
                                  "Cancel", "Batal",   "취소",     "取消"};
    TempFolder config;
    for (int i = 0; i < kLanguageCount; ++i)
        EXPECT_EQ(RunCtl(config, "text IDS_MAIN_Cancel --lang " + std::to_string(i)).out,
                  std::string(cancel[i]) + "\n")
            << i;
    const CtlResult list = RunCtl(config, "language list");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("7  0x0412 ko 한국어 / Korean\n"), std::string::npos) << list.out;
}

} // namespace
} // namespace brindle
