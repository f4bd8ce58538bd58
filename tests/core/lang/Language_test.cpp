/*
 * Tests how Language picks the language identifier on the first run from a system-language
 * callback and stores it in the KeyStore value dwLanguageId, and how a stored value wins over the
 * callback. They also check how texts and mode names are looked up in the Lang####.ini file of a
 * language index, with the file parsed once and read again only when its size or modification time
 * changes. Further tests cover the tooltip texts chosen by Skins/language.ini and the keys the
 * shipped English file must hold. The last ones run the brindlectl binary through a shell and
 * check its output, exit codes and stored choice.
 */
#include "core/lang/Language.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "TempFolder.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"
#include "core/platform/IniFile.h"
#include "core/platform/SystemLanguage.h"
#include "core/platform/Utf.h"

namespace brindle {
namespace {

using testing::TempFolder;

// A program folder with a key store; each test sets the system language it needs.
class LanguageTest : public ::testing::Test {
protected:
    // The lambda captures the system language by value, so the Language it builds keeps a callback
    // that stays valid after Make returns.
    Language Make(uint16_t systemLanguage) {
        return Language(dir.Path() + "/", settings, [systemLanguage] { return systemLanguage; });
    }
    // The program folder in which each test writes the language files and the Skins folder it
    // needs.
    TempFolder dir;
    TempFolder config;
    // Declared after config on purpose: members are initialised in declaration order, so
    // config.Path() already exists when the store is built from it.
    KeyStore settings{kSettingsKeyPath, config.Path()};
};

// The first run shows the user's locale in its own language when one of the nine is it, in
// English otherwise, and stores that choice.
TEST_F(LanguageTest, FirstRun_choosesTheLocalesOwnLanguageElseEnglish_andStoresIt) {
    struct Case {
        const char* locale;
        const char* tag; // of the language chosen
    };
    // Region variants fold into one file: pt_PT reads as pt-BR, zh_HK and zh_MO as zh-TW, while
    // zh_CN, zh_SG, the C and POSIX locales, an empty or unknown locale and every unsupported
    // language fall back to English.
    const Case cases[] = {
        {"es_ES.UTF-8", "es"},
        {"es_MX.UTF-8", "es"},
        {"es_AR", "es"},
        {"pt_BR.UTF-8", "pt-BR"},
        {"pt_PT.UTF-8", "pt-BR"},
        {"zh_TW.UTF-8", "zh-TW"},
        {"zh_HK.UTF-8", "zh-TW"},
        {"zh_MO", "zh-TW"},
        {"zh_CN.UTF-8", "en"},
        {"zh_SG", "en"},
        {"fr_FR.UTF-8", "fr"},
        {"fr_CA", "fr"},
        {"nl_NL.UTF-8", "nl"},
        {"nl_BE", "nl"},
        {"ko_KR.UTF-8", "ko"},
        {"tr_TR.UTF-8", "tr"},
        {"id_ID.UTF-8", "id"},
        {"en_US.UTF-8", "en"},
        {"en_GB.UTF-8", "en"},
        {"de_DE.UTF-8", "en"},
        {"it_IT.UTF-8", "en"},
        {"sv_SE.UTF-8", "en"},
        {"ja_JP.UTF-8", "en"},
        {"ru_RU", "en"},
        {"C", "en"},
        {"POSIX", "en"},
        {"C.UTF-8", "en"},
        {"", "en"},
        {"xx_YY.UTF-8", "en"},
        {"ms_MY", "en"},
    };
    for (const Case& c : cases) {
        // Storing 0 before each case makes the next construction a first run again, so every case
        // chooses and stores afresh.
        ASSERT_TRUE(settings.WriteDword(u"dwLanguageId", 0));
        // Unlike Make, the callback here converts a locale string, which tests the locale mapping
        // and the choice together.
        Language language(dir.Path() + "/", settings,
                          [&c] { return LanguageIdFromLocale(c.locale); });
        // The tag is always one of the supported ones, so the result of FindLanguage is
        // dereferenced without a check.
        const int expected = *FindLanguage(c.tag);
        EXPECT_EQ(language.GetLanguageIndex(), expected) << c.locale;
        // The value stored is the table identifier of the chosen index, not the identifier the
        // callback returned, so es_MX and es_AR store the same value.
        EXPECT_EQ(settings.ReadDword(u"dwLanguageId"), kLanguageIds[static_cast<size_t>(expected)])
            << c.locale;
    }
    // Identifiers with no locale behind them: none at all is English, not "not chosen yet".
    for (const uint16_t system : {uint16_t{0x0000}, uint16_t{0x1004}, uint16_t{0x0C04}}) {
        ASSERT_TRUE(settings.WriteDword(u"dwLanguageId", 0));
        // 0x0C04 comes out as 0x0404, while 0x0000 and 0x1004 both come out as English 0x0409.
        const uint32_t id = Make(system).GetLanguageId();
        EXPECT_EQ(id, system == 0x0C04 ? 0x0404u : 0x0409u) << std::hex << system;
    }
    // The file name is the folder given to the constructor plus "Lang", four upper-case hex digits
    // and ".ini". Here the identifier 0x0C0A gives "Lang0C0A.ini" for index 2, and the trailing
    // slash passed in is not doubled.
    EXPECT_EQ(Make(0x0C0A).LanguageFileName(2), dir.Path() + "/Lang0C0A.ini");
}

TEST_F(LanguageTest, StoredChoice_winsAndIsNeverRewritten) {
    ASSERT_TRUE(settings.WriteDword(u"dwLanguageId", 0x0412));
    // The system language 0x0809 is ignored because a non-zero value is already stored.
    Language language = Make(0x0809);
    EXPECT_EQ(language.GetLanguageId(), 0x0412u);
    EXPECT_EQ(language.GetLanguageIndex(), 7);

    // An unsupported stored identifier is used unchanged and gives index 0.
    ASSERT_TRUE(settings.WriteDword(u"dwLanguageId", 0x0407));
    // The same object sees the rewritten store, so the identifier is read from settings on each
    // call rather than kept from construction.
    EXPECT_EQ(language.GetLanguageId(), 0x0407u);
    EXPECT_EQ(language.GetLanguageIndex(), 0);
    // Nothing rewrites an unsupported stored value; it is only mapped to index 0 when an index is
    // asked for.
    EXPECT_EQ(settings.ReadDword(u"dwLanguageId"), 0x0407u);
}

TEST_F(LanguageTest, NoSettingsKey_choosesEveryTimeWithoutStoring) {
    TempFolder blocked;
    // A plain file named Brindle in the configuration root takes the place the key store needs, so
    // the store cannot hold a value.
    blocked.Write("Brindle", "not a folder");
    KeyStore none(kSettingsKeyPath, blocked.Path());
    Language language(dir.Path(), none, [] { return uint16_t{0x0809}; });
    // 0x0809 falls back to English, index 5, and with no store to write to, each new object would
    // choose again.
    EXPECT_EQ(language.GetLanguageIndex(), 5);
    EXPECT_EQ(language.LanguageFileName(5), dir.Path() + "/Lang0409.ini");
}

TEST_F(LanguageTest, LookUpText_readsTheFileOfTheIndex) {
    // The Hello line has blanks around a quoted value, EMPTY has no value and LONG is longer than
    // the 259 characters a lookup returns.
    dir.Write("Lang0409.ini", "[TEXT]\nHELLO=  \"Hello\"  \nEMPTY=\nLONG=" + std::string(300, 'x') +
                                  "\n[Mode]\n1=Wave\n");
    dir.Write("Lang041F.ini", "[TEXT]\nHELLO=Merhaba\n");
    const Language language = Make(0x0409);
    EXPECT_EQ(language.LookUpText(u"HELLO", 5), u"Hello");
    // Key names match without regard to case.
    EXPECT_EQ(language.LookUpText(u"hello", 5), u"Hello");
    // A missing key, a missing file and an unreadable file all give the text "#Error".
    EXPECT_EQ(language.LookUpText(u"MISSING", 5), u"#Error");
    EXPECT_EQ(language.LookUpText(u"EMPTY", 5), u"");
    // 300 characters are cut to 259, which leaves room for the end character in a 260-character
    // buffer.
    EXPECT_EQ(language.LookUpText(u"LONG", 5).size(), 259u);
    EXPECT_EQ(language.LookUpText(u"HELLO", 6), u"#Error");   // no Indonesian file
    // Index 9 maps to identifier 0, so it opens "Lang0000.ini", which does not exist here.
    EXPECT_EQ(language.LookUpText(u"HELLO", 9), u"#Error");   // Lang0000.ini
    // Any index above 9 and any negative index read the file of index 0, which here is the Turkish
    // file "Lang041F.ini".
    EXPECT_EQ(language.LookUpText(u"HELLO", 12), u"Merhaba"); // above 9 counts as 0
    EXPECT_EQ(language.LookUpText(u"HELLO", -1), u"Merhaba");
    EXPECT_EQ(language.LookUpModeName(1, 5), u"Wave");
    // Lookup returns a callable bound to one index, which gives the same result as LookUpText with
    // that index.
    EXPECT_EQ(language.Lookup(5)(u"HELLO"), u"Hello");

    // A changed file shows at once.
    dir.Write("Lang0409.ini", "[TEXT]\nHELLO=Hi\n");
    // The new content is shorter, so the size check alone is enough to make the next lookup read
    // the file again.
    EXPECT_EQ(language.LookUpText(u"HELLO", 5), u"Hi");
}

TEST_F(LanguageTest, LookUps_parseTheFileOnce_andAgainOnlyWhenSizeOrTimeChanges) {
    // The file starts with a UTF-8 byte order mark and a comment, and it has a second [TEXT]
    // section. Its "A=shadowed" must lose to the first A, as it does in the INI reader used for
    // comparison.
    std::string text = "\xEF\xBB\xBF; comment\n[TEXT]\nA=one\nb = \" two \"\nEMPTY=\n"
                       "[Mode]\n1=Wave\n20=Last\n[TEXT]\nA=shadowed\n";
    dir.Write("Lang0409.ini", text);
    const std::string file = dir / "Lang0409.ini";
    const Language language = Make(0x0409);
    // The same answers the INI layer gives when it reads the file for each lookup.
    for (const char16_t* key : {u"A", u"a", u"B", u"EMPTY", u"MISSING", u"1", u""})
        EXPECT_EQ(language.LookUpText(key, 5), ReadIniString(file, u"TEXT", key, u"#Error", 260))
            << Utf16ToUtf8(key);
    EXPECT_EQ(language.LookUpModeName(20, 5), u"Last");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(language.LookUpText(u"A", 5), u"one");
    // Every lookup after the first, 2000 of them here, answers from the parsed copy without
    // touching the file.
    EXPECT_EQ(language.FileReads(), 1);

    // Same size, new modification time: read again.
    text.replace(text.find("A=one"), 5, "A=two");
    dir.Write("Lang0409.ini", text);
    // Both timestamps are set ten seconds ahead, so the modification time differs even when the
    // rewrite falls in the same clock tick as the first read.
    const timespec later[2] = {{time(nullptr) + 10, 0}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    EXPECT_EQ(language.LookUpText(u"A", 5), u"two");
    EXPECT_EQ(language.FileReads(), 2);
    // Removed: "#Error" without reading anything; back again: read.
    std::remove(file.c_str());
    EXPECT_EQ(language.LookUpText(u"A", 5), u"#Error");
    dir.Write("Lang0409.ini", "[TEXT]\nA=three\n");
    EXPECT_EQ(language.LookUpText(u"A", 5), u"three");
    EXPECT_EQ(language.FileReads(), 3);
}

TEST_F(LanguageTest, SkinLanguage_choosesTheTooltipSection) {
    const Language noFile = Make(0x0409);
    // With no Skins/language.ini, the skin language is 0 and each of the three prompts is a single
    // blank.
    EXPECT_EQ(noFile.ReadSkinLanguage(), 0);
    const SkinLanguageTexts none = noFile.ReadSkinLanguageTexts();
    EXPECT_EQ(none.minimizePrompt, u" ");
    EXPECT_EQ(none.menuPrompt, u" ");
    EXPECT_EQ(none.closePrompt, u" ");

    // The section names are used as written. Only the English section has all three prompts, so a
    // prompt that is missing from the Chinese section falls back to a single blank.
    const std::string sections =
        "[ENGINSH]\nMAIN_MINIMIZE_PROMPT=Minimize\n"
        "MAIN_MENU_PROMPT=Menu\nMAIN_CLOSE_PROMPT=Close\n"
        "[CHINESE]\nMAIN_MINIMIZE_PROMPT=\xE6\x9C\x80\xE5\xB0\x8F\xE5\x8C\x96\n";
    struct Case {
        const char* value;
        int number;
        std::u16string minimize;
        std::u16string menu;
    };
    // The value is read as a leading integer: " 1x" gives 1. Both the empty value, which gives 0,
    // and the value 2 choose the Chinese section, and only 1 chooses the English one.
    const Case cases[] = {{"1", 1, u"Minimize", u"Menu"},
                          {"2", 2, u"\u6700\u5c0f\u5316", u" "},
                          {"", 0, u"\u6700\u5c0f\u5316", u" "},
                          {" 1x", 1, u"Minimize", u"Menu"}};
    for (const Case& c : cases) {
        dir.Write("Skins/language.ini",
                  std::string("[LANGUAGE]\nlanguage=") + c.value + "\n" + sections);
        // A fresh object per file: rewritten within the same clock tick at the same size, the
        // file could look unchanged to one that has read it before.
        const Language language = Make(0x0409);
        EXPECT_EQ(language.ReadSkinLanguage(), c.number) << c.value;
        const SkinLanguageTexts texts = language.ReadSkinLanguageTexts();
        EXPECT_EQ(texts.minimizePrompt, c.minimize) << c.value;
        EXPECT_EQ(texts.menuPrompt, c.menu) << c.value;
    }
}

// The shipped English file: every string key the windows look up, short enough for the lookup
// buffer, and a name for every lighting effect.
TEST(LanguageFiles, English_holdsEveryStringKeyAndModeName) {
    // The shipped file is read with the same INI parser the program uses, straight from the source
    // tree.
    const std::string file = std::string(BRINDLE_SOURCE_DIR) + "/data/program/Lang0409.ini";
    const auto doc = IniDocument::LoadFile(file);
    ASSERT_TRUE(doc) << file;
    const char16_t* const keys[] = {u"IDS_ABOUT_TITLE",
                                    u"IDS_ABOUT_VERSION",
                                    u"IDS_ABOUT_COPYRIGHT",
                                    u"IDS_ABOUT_OK",
                                    u"IDS_BUTTON_MENU_ABOUT",
                                    u"IDS_BUTTON_MENU_EXPORT",
                                    u"IDS_BUTTON_MENU_HIDE",
                                    u"IDS_BUTTON_MENU_IMPORT",
                                    u"IDS_COMPOSITE_CANCEL",
                                    u"IDS_COMPOSITE_FUNC_KEY_COPY",
                                    u"IDS_COMPOSITE_FUNC_KEY_CUT",
                                    u"IDS_COMPOSITE_FUNC_KEY_FIND",
                                    u"IDS_COMPOSITE_FUNC_KEY_NEW",
                                    u"IDS_COMPOSITE_FUNC_KEY_OPEN",
                                    u"IDS_COMPOSITE_FUNC_KEY_PASTE",
                                    u"IDS_COMPOSITE_FUNC_KEY_SAVE",
                                    u"IDS_COMPOSITE_FUNC_KEY_SELECT_ALL",
                                    u"IDS_COMPOSITE_FUNC_KEY_UNDO",
                                    u"IDS_COMPOSITE_FUNC_KEY_ZOOMIN",
                                    u"IDS_COMPOSITE_FUNC_KEY_ZOOMOUT",
                                    u"IDS_COMPOSITE_MACRO_ACTION_CLEAR",
                                    u"IDS_COMPOSITE_MACRO_ACTION_DELETE",
                                    u"IDS_COMPOSITE_MACRO_ACTION_DOWN",
                                    u"IDS_COMPOSITE_MACRO_ACTION_DOWNBOTTOM",
                                    u"IDS_COMPOSITE_MACRO_ACTION_RECORD",
                                    u"IDS_COMPOSITE_MACRO_ACTION_UP",
                                    u"IDS_COMPOSITE_MACRO_ACTION_UPTOP",
                                    u"IDS_COMPOSITE_OK",
                                    u"IDS_COMPOSITE_SELECT_FUNCTION",
                                    u"IDS_COMPOSITE_SELECT_KEY",
                                    u"IDS_COMPOSITE_SELECT_MACRO",
                                    u"IDS_COMPOSITE_SELECT_MEDIA",
                                    u"IDS_DEFAULT_PROFILE_NAME",
                                    u"IDS_FUNCTION_EDIT",
                                    u"IDS_KEYBOARD_EDIT_TISHI",
                                    u"IDS_KEYBOARD_FUNC_COLOR",
                                    u"IDS_KEYBOARD_FUNC_COLOURFUL",
                                    u"IDS_KEYBOARD_FUNC_DENG",
                                    u"IDS_KEYBOARD_FUNC_FX",
                                    u"IDS_KEYBOARD_FUNC_JCOLOR",
                                    u"IDS_KEYBOARD_FUNC_SPEED",
                                    u"IDS_KEYBOARD_FUNC_TEXTLIGHT",
                                    u"IDS_KEYBOARD_FUNC_TOOL",
                                    u"IDS_KEYBOARD_FUNC_USB",
                                    u"IDS_KEYBOARD_KEY_SETTING",
                                    u"IDS_KEYBOARD_KEY_SINGLE",
                                    u"IDS_KEYBOARD_MARCO_RESET",
                                    u"IDS_KEYBOARD_TRAY_DESC",
                                    u"IDS_KEY_APPLY_PROMPT",
                                    u"IDS_KEY_DELAY",
                                    u"IDS_KEY_MACRO_DELETE_CONFIRM_OF_KEYS",
                                    u"IDS_KEY_PRESS",
                                    u"IDS_KEY_PROMPT",
                                    u"IDS_KEY_PROMPT_FUNCTION",
                                    u"IDS_KEY_PROMPT_MACRO",
                                    u"IDS_KEY_PROMPT_MEDIA",
                                    u"IDS_KEY_PROMPT_SET",
                                    u"IDS_KEY_PROMPT_SINGLE",
                                    u"IDS_MACRO_ACTION_CLEAR_CONFIRM",
                                    u"IDS_MACRO_ACTION_ERR_DELAY_MAX",
                                    u"IDS_MACRO_ACTION_ERR_DELAY_MIN",
                                    u"IDS_MACRO_ACTION_ERR_MODIFY",
                                    u"IDS_MACRO_ACTION_RECORD",
                                    u"IDS_MACRO_ACTION_RECORD_DELAY",
                                    u"IDS_MACRO_ACTION_STOP_RECORD",
                                    u"IDS_MACRO_CYCLES",
                                    u"IDS_MACRO_DEFAULT_NAME",
                                    u"IDS_MACRO_ERR_MAX",
                                    u"IDS_MACRO_ERR_NAME_SYSTEM",
                                    u"IDS_MACRO_ERR_RECORD",
                                    u"IDS_MACRO_ERR_SAME",
                                    u"IDS_MACRO_KB_KEY",
                                    u"IDS_MACRO_MACRO_ACTION_COLUME_ACTION",
                                    u"IDS_MACRO_MACRO_ACTION_COLUME_DELAY",
                                    u"IDS_MACRO_MACRO_ACTION_COLUME_KEYS",
                                    u"IDS_MACRO_MOU_KEY",
                                    u"IDS_MACRO_NAME",
                                    u"IDS_MACRO_NEW_PREFIX",
                                    u"IDS_MACRO_OVER",
                                    u"IDS_MACRO_RECORD_DELAY",
                                    u"IDS_MAIN_APPLY_PROMPT",
                                    u"IDS_MAIN_Apply",
                                    u"IDS_MAIN_CAPTION",
                                    u"IDS_MAIN_CLOSE_PROMPT",
                                    u"IDS_MAIN_Cancel",
                                    u"IDS_MAIN_DEFAULT",
                                    u"IDS_MAIN_HELP_PROMPT",
                                    u"IDS_MAIN_MACRO",
                                    u"IDS_MAIN_MENU_PROMPT",
                                    u"IDS_MAIN_MINIMIZE_PROMPT",
                                    u"IDS_MAIN_OK",
                                    u"IDS_MAIN_PROFILE1",
                                    u"IDS_MAIN_PROFILE2",
                                    u"IDS_MAIN_PROFILE3",
                                    u"IDS_MAIN_PROMPT_DEFAULT",
                                    u"IDS_MAIN_PROMPT_DRIVER_TEXT",
                                    u"IDS_MAIN_PROMPT_DRIVER_TITLE",
                                    u"IDS_MAIN_PROMPT_INPORT",
                                    u"IDS_MEDIA_EDIT",
                                    u"IDS_MIAN_DEFAULT_PROMPT",
                                    u"IDS_MOUSE_LEFT",
                                    u"IDS_MOUSE_MID",
                                    u"IDS_MOUSE_RIGHT",
                                    u"IDS_POP_UP_MENU_ABOUT",
                                    u"IDS_POP_UP_MENU_EXIT",
                                    u"IDS_POP_UP_MENU_OPEN",
                                    u"IDS_POP_UP_MENU_STOP",
                                    u"IDS_PROFILE_SELECT_PROMPT",
                                    u"IDS_ROLL_DOWN",
                                    u"IDS_ROLL_UP",
                                    u"EXTRA_PROFILE_SPACE_TIGHT",
                                    u"UNKNOWN_KEY"};
    for (const char16_t* key : keys) {
        const auto text = doc->Find(u"TEXT", key);
        ASSERT_TRUE(text.has_value()) << Utf16ToUtf8(key);
        EXPECT_FALSE(text->empty()) << Utf16ToUtf8(key);
        // Under 260 means each text fits the lookup buffer together with its end character.
        EXPECT_LT(text->size(), 260u) << Utf16ToUtf8(key);
    }
    // Blanks that are part of a text survive the reader's trimming.
    EXPECT_EQ(doc->Find(u"TEXT", u"IDS_MACRO_NEW_PREFIX"), u"Macro ");
    // Effects are numbered 1 to 20, and each number needs a key in the Mode section.
    for (int mode = 1; mode <= 20; ++mode)
        EXPECT_TRUE(doc->Find(u"Mode", Utf8ToUtf16(std::to_string(mode)))) << mode;
}

// brindlectl as a user runs it, with a fresh configuration folder.
struct CtlResult {
    int exitCode;
    std::string output;
};

CtlResult RunCtl(const std::string& environment, const std::string& args) {
    // env -u clears LC_ALL and LC_MESSAGES so that the LANG each test passes decides the locale.
    // 2>&1 merges error output, which is where the bad-usage checks look for the usage message.
    const std::string command = "env -u LC_ALL -u LC_MESSAGES " + environment + " '" +
                                BRINDLE_BIN_DIR + "/brindlectl' " + args + " 2>&1";
    // An exit code of -1 stands for a pipe that could not be opened or a process that did not exit
    // normally.
    CtlResult result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 512> buffer{};
    // fgets returns at most 511 characters at a time, so a long line arrives in several pieces
    // that are appended in order.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        result.output += buffer.data();
    const int status = pclose(pipe);
    // WEXITSTATUS is only meaningful after a normal exit, which WIFEXITED checks first.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(BrindleCtl, Language_firstRunStoresChoiceAndStoredChoiceStays) {
    TempFolder config;
    // A fresh XDG_CONFIG_HOME gives the first run an empty store, and en_GB must resolve to
    // English.
    const std::string env = "XDG_CONFIG_HOME='" + config.Path() + "' LANG=en_GB.UTF-8";
    const CtlResult first = RunCtl(env, "language");
    EXPECT_EQ(first.exitCode, 0) << first.output;
    // The expected report names the identifier, the index, the file next to the binary and the
    // language entry, one per line.
    EXPECT_EQ(first.output, std::string("identifier 0x0409\nindex      5\nfile       ") +
                                BRINDLE_BIN_DIR + "/Lang0409.ini\nlanguage   0x0409 en English\n");
    KeyStore settings(kSettingsKeyPath, config.Path());
    EXPECT_EQ(settings.ReadDword(u"dwLanguageId"), 0x0409u);

    ASSERT_TRUE(settings.WriteDword(u"dwLanguageId", 0x0412));
    const CtlResult stored = RunCtl(env, "language");
    // Only the first two lines are compared, since the file and language lines change with the
    // stored identifier.
    EXPECT_NE(stored.output.find("identifier 0x0412\nindex      7\n"), std::string::npos)
        << stored.output;
    EXPECT_EQ(settings.ReadDword(u"dwLanguageId"), 0x0412u);
}

TEST(BrindleCtl, Text_looksUpInCurrentOrGivenLanguage) {
    TempFolder config;
    const std::string env = "XDG_CONFIG_HOME='" + config.Path() + "' LANG=C";
    // LANG=C means English, so with no --lang the English file answers.
    EXPECT_EQ(RunCtl(env, "text IDS_MAIN_OK").output, "OK\n");
    // "--lang 5" and "--lang=9" test both forms of the option. The trailing blank of "Macro "
    // survives all the way to the output.
    EXPECT_EQ(RunCtl(env, "text IDS_MACRO_NEW_PREFIX --lang 5").output, "Macro \n");
    EXPECT_EQ(RunCtl(env, "text NO_SUCH_KEY").output, "#Error\n");
    EXPECT_EQ(RunCtl(env, "text IDS_MAIN_OK --lang=9").output, "#Error\n");

    // Each of these is a usage error: a missing key, a missing or non-numeric language, an extra
    // argument, an unknown option, or an argument the language command does not take.
    const char* const bad[] = {
        "text",     "text IDS_MAIN_OK --lang", "text IDS_MAIN_OK --lang five",
        "text A B", "text A --colour",         "language now"};
    for (const char* args : bad) {
        const CtlResult r = RunCtl(env, args);
        EXPECT_EQ(r.exitCode, 2) << args;
        // Position 0 means the message starts with the program name.
        EXPECT_EQ(r.output.rfind("brindlectl: ", 0), 0u) << args << ": " << r.output;
        EXPECT_NE(r.output.find("usage: "), std::string::npos) << args;
    }
}

} // namespace
} // namespace brindle
