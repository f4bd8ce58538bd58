// The language files shipped beside the program: each one holds every text of the English file,
// keeps its printf placeholders and fits the lookup buffer. Anyone who adds a string key to the
// English file without adding it to the other languages makes this fail.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/lang/LanguageTables.h"
#include "core/platform/IniDocument.h"
#include "core/platform/Utf.h"

namespace brindle {
namespace {

using testing::TempFolder;

const std::string kDataFolder = std::string(BRINDLE_SOURCE_DIR) + "/data/program/";
constexpr size_t kLongestValue = 259; // the lookup buffer holds 260 characters with the end

struct IniKey {
    std::string section;
    std::string key;
    bool operator<(const IniKey& o) const {
        return section != o.section ? section < o.section : key < o.key;
    }
};

// Every key of a language file's two sections, in file order.
std::vector<IniKey> KeysOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<IniKey> keys;
    std::string line, section;
    auto trim = [](std::string s) {
        const size_t first = s.find_first_not_of(" \t\r");
        const size_t last = s.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = trim(line.substr(1, line.find(']') - 1));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos && (section == "TEXT" || section == "Mode"))
            keys.push_back({section, trim(line.substr(0, equals))});
    }
    return keys;
}

// The printf conversions of a text in order ("%d", "%03x", "%%", ...).
std::vector<std::string> Placeholders(const std::string& text) {
    static const std::regex conversion(
        R"(%(%|[-+ #0]*[0-9]*(\.[0-9]+)?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsSp]))");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion);
         it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& p : parts)
        joined += (joined.empty() ? "" : " ") + p;
    return joined;
}

// What is wrong with a translated file measured against the English one; empty when nothing.
std::vector<std::string> ProblemsOf(const std::string& englishPath, const std::string& path) {
    std::vector<std::string> problems;
    const auto english = IniDocument::LoadFile(englishPath);
    const auto other = IniDocument::LoadFile(path);
    if (!english || !other)
        return {"cannot read " + (english ? path : englishPath)};
    const std::vector<IniKey> englishKeys = KeysOf(englishPath);
    const std::set<IniKey> known(englishKeys.begin(), englishKeys.end());
    for (const IniKey& k : englishKeys) {
        const std::string name = "[" + k.section + "] " + k.key;
        const std::u16string section = Utf8ToUtf16(k.section), key = Utf8ToUtf16(k.key);
        const std::u16string englishText = english->Find(section, key).value_or(u"");
        const auto text = other->Find(section, key);
        if (!text) {
            problems.push_back(name + ": missing");
            continue;
        }
        if (text->empty() && !englishText.empty())
            problems.push_back(name + ": empty");
        if (text->size() > kLongestValue)
            problems.push_back(name + ": " + std::to_string(text->size()) + " characters");
        if (text->find(u'\uFFFD') != std::u16string::npos)
            problems.push_back(name + ": not UTF-8");
        const std::vector<std::string> expected = Placeholders(Utf16ToUtf8(englishText));
        const std::vector<std::string> got = Placeholders(Utf16ToUtf8(*text));
        if (got != expected)
            problems.push_back(name + ": placeholders '" + Join(got) + "', English has '" +
                               Join(expected) + "'");
    }
    // A key the English file does not have is a misspelt name the program never looks up.
    for (const IniKey& k : KeysOf(path))
        if (!known.count(k))
            problems.push_back("[" + k.section + "] " + k.key + ": not in the English file");
    return problems;
}

std::string LanguageFile(uint16_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "Lang%04X.ini", static_cast<unsigned>(id));
    return kDataFolder + name;
}

TEST(LanguageFiles, EveryLanguageHasEveryEnglishTextWithItsPlaceholders) {
    const std::string english = LanguageFile(0x0409);
    ASSERT_GT(KeysOf(english).size(), 200u);
    for (int index = 0; index < kLanguageCount; ++index) {
        const std::string file = LanguageFile(kLanguageIds[static_cast<size_t>(index)]);
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(file));
        for (const std::string& problem : ProblemsOf(english, file))
            ADD_FAILURE() << problem;
    }
}

// Files beside the nine are checked as well: a new language is held to the same rule.
TEST(LanguageFiles, NoOtherLanguageFileFallsBehind) {
    for (const auto& entry : std::filesystem::directory_iterator(kDataFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Lang", 0) != 0 || entry.path().extension() != ".ini")
            continue;
        SCOPED_TRACE(name);
        for (const std::string& problem : ProblemsOf(LanguageFile(0x0409), entry.path().string()))
            ADD_FAILURE() << problem;
    }
}

TEST(LanguageFiles, CheckFindsMissingKeysChangedPlaceholdersAndOverlongTexts) {
    TempFolder dir;
    dir.Write("en.ini", "[TEXT]\nA=Hello\nB=At most %d ms, key %03x.\nC=\"Macro \"\nD=\n"
                        "[Mode]\n1=Wave\n");
    struct Case {
        std::string file;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"[TEXT]\nA=Bonjour\nB=Au plus %d ms, touche %03x.\nC=\"Macro \"\nD=\n[Mode]\n1=Vague\n",
         {}},
        {"[TEXT]\nA=Bonjour\nB=x %d %03x\nC=M\nD=\n", {"[Mode] 1: missing"}},
        {"[TEXT]\nA=\nB=touche %03x, %d ms\nC=M\nD=\n[Mode]\n1=V\n",
         {"[TEXT] A: empty", "[TEXT] B: placeholders '%03x %d', English has '%d %03x'"}},
        {"[TEXT]\nA=Hi\nB=%d %x\nC=M\nD=\nE=extra\n[Mode]\n1=V\n",
         {"[TEXT] B: placeholders '%d %x', English has '%d %03x'",
          "[TEXT] E: not in the English file"}},
        {"[TEXT]\nA=" + std::string(260, 'x') + "\nB=%d %03x\nC=M\nD=\n[Mode]\n1=V\n",
         {"[TEXT] A: 260 characters"}},
    };
    for (const Case& c : cases) {
        dir.Write("xx.ini", c.file);
        EXPECT_EQ(ProblemsOf(dir / "en.ini", dir / "xx.ini"), c.problems) << c.file;
    }
}

} // namespace
} // namespace brindle
