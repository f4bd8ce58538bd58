/*
 * Tests the plain-text macro format. ParseMacroText turns "down KEY [WAIT_MS]" and "up" lines into
 * MacroActions, with warnings or a line-numbered error. PrintMacroText and MacroActionLine produce
 * text that parses back to the same actions. KeysLeftPressed and MissingReleases find, and then
 * close, keys a macro leaves down. Key names come from TextLookups: the English language file read
 * through Language and KeyStore, or a map built by Names. A parse accepts the names of every
 * lookup it is given.
 */
#include "core/keys/KeyTables.h"
#include "core/keys/MacroText.h"
#include "core/lang/Language.h"
#include "core/platform/KeyStore.h"

#include <gtest/gtest.h>

#include <map>

namespace brindle {
namespace {

// The English language file of the source tree, as brindlectl would read it.
TextLookup EnglishFile() {
    // BRINDLE_SOURCE_DIR comes from the build. The statics load the language file once and share
    // it across every test here.
    static const std::string folder = std::string(BRINDLE_SOURCE_DIR) + "/data/program/";
    // Only texts are read: the settings key is never touched.
    static KeyStore settings(kSettingsKeyPath, "/nonexistent");
    static const Language language(folder, settings, [] { return std::uint16_t{0x0409}; });
    // The texts of language index 5, the English one.
    return language.Lookup(5);
}

TextLookup Names(std::map<std::u16string, std::u16string> texts) {
    return [texts = std::move(texts)](std::u16string_view key) {
        const auto it = texts.find(std::u16string(key));
        // Missing keys answer "#Error", the text given for a missing entry, so absent names never
        // match as empty strings.
        return it == texts.end() ? std::u16string(u"#Error") : it->second;
    };
}

MacroTextParse Parse(std::string_view text) {
    const TextLookup names[] = {EnglishFile()};
    return ParseMacroText(text, names);
}

TEST(ParseMacroText, ReadsActionsNamesAndWaits) {
    // The input mixes a byte-order mark, a comment, a blank line, CRLF and LF endings, tabs, extra
    // spaces and any letter case. None of these may matter: a missing wait reads as 0, and "Ctrl"
    // gives the same code as "Left Ctrl".
    const MacroTextParse p = Parse("\xEF\xBB\xBF# greeting\r\n"
                                   "\n"
                                   "  down   caps lock  50\r\n"
                                   "UP Caps Lock\n"
                                   "\tdown Num 7\n"
                                   "up num 7 40000\n"
                                   "down Left Ctrl 10\n"
                                   "up Ctrl 0\n"
                                   "down V-\n"
                                   "up v- 0");
    // The streamed message is built only when the check fails, so error is dereferenced only when
    // it holds a value.
    ASSERT_TRUE(p.Ok()) << p.error->line << ": " << p.error->text;
    EXPECT_TRUE(p.warnings.empty());
    const std::vector<std::tuple<std::uint32_t, KeyCode, std::uint16_t>> expected = {
        {50, 0x03A, kActionPressed},     {0, 0x03A, kActionReleased}, {0, 0x047, kActionPressed},
        {40000, 0x047, kActionReleased}, {10, 0x01D, kActionPressed}, {0, 0x01D, kActionReleased},
        {0, 0x12E, kActionPressed},      {0, 0x12E, kActionReleased}};
    ASSERT_EQ(p.actions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.actions[i].delayMs, std::get<0>(expected[i])) << i;
        EXPECT_EQ(p.actions[i].keyCode, std::get<1>(expected[i])) << i;
        EXPECT_EQ(p.actions[i].released, std::get<2>(expected[i])) << i;
    }
}

TEST(ParseMacroText, NamesOfEveryLanguageGivenAreAccepted) {
    const TextLookup names[] = {Names({{u"IDS_KEYBOARD_A", u"Tecla A"}}), EnglishFile()};
    // Names from the first lookup ("Tecla A") and from the English file (Left Arrow) both work in
    // one text, matched without case.
    const MacroTextParse p = ParseMacroText("down tecla a\nup Left Arrow 20\n", names);
    ASSERT_TRUE(p.Ok());
    ASSERT_EQ(p.actions.size(), 2u);
    EXPECT_EQ(p.actions[0].keyCode, 0x01E);
    EXPECT_EQ(p.actions[1].keyCode, 0x14B);
}

// Waits are cut down to a multiple of 10 ms, with one warning carrying the line number per changed
// wait: 55 gives 50 and 9 gives 0.
TEST(ParseMacroText, WaitsCutToTenMsWarnWithTheirLine) {
    const MacroTextParse p = Parse("down A 55\nup A 9\n");
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.actions[0].delayMs, 50u);
    EXPECT_EQ(p.actions[1].delayMs, 0u);
    ASSERT_EQ(p.warnings.size(), 2u);
    EXPECT_EQ(p.warnings[0].line, 1u);
    EXPECT_NE(p.warnings[0].text.find("55 ms cut to 50 ms"), std::string::npos);
    EXPECT_EQ(p.warnings[1].line, 2u);
}

// A press left without its release is only a warning, raised on the line of that press.
TEST(ParseMacroText, KeyLeftPressedIsAWarning) {
    const MacroTextParse p = Parse("down A\ndown B\nup B\n");
    ASSERT_TRUE(p.Ok());
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0].line, 1u);
    EXPECT_NE(p.warnings[0].text.find("'A' is pressed"), std::string::npos);
}

// KeysLeftPressed gives each open key with the index of its press, in press order. MissingReleases
// gives matching releases in reverse order, and appending them must leave nothing held. For down
// Ctrl, down B, down A, up B, Ctrl is held from action 0 and A from action 2, so the releases come
// A, then Ctrl.
TEST(KeysLeftPressed, OpenPressesInPressOrderAndTheirReleasesLastFirst) {
    const KeyCode a = 0x1E, b = 0x30, ctrl = 0x1D;
    auto down = [](KeyCode k) { return MacroAction{0, k, kActionPressed}; };
    auto up = [](KeyCode k) { return MacroAction{0, k, kActionReleased}; };
    struct Case {
        std::vector<MacroAction> actions;
        std::vector<std::pair<KeyCode, std::size_t>> held;
    };
    const Case cases[] = {
        {{}, {}},
        {{down(a), up(a)}, {}},
        {{up(a)}, {}},                               // a release alone holds nothing
        {{down(ctrl), down(a), up(a)}, {{ctrl, 0}}}, // the usual forgotten modifier
        {{down(a), down(a), up(a)}, {}},             // a repeated press is one press
        {{down(ctrl), down(b), down(a), up(b)}, {{ctrl, 0}, {a, 2}}},
        {{down(a), up(a), down(a)}, {{a, 2}}}, // pressed again after its release
    };
    for (const Case& c : cases) {
        std::vector<std::pair<KeyCode, std::size_t>> held;
        for (const HeldKey& h : KeysLeftPressed(c.actions))
            held.emplace_back(h.key, h.action);
        EXPECT_EQ(held, c.held);
        std::vector<MacroAction> whole = c.actions;
        const std::vector<MacroAction> releases = MissingReleases(c.actions);
        ASSERT_EQ(releases.size(), c.held.size());
        for (std::size_t i = 0; i < releases.size(); ++i) {
            EXPECT_EQ(releases[i].keyCode, c.held[c.held.size() - 1 - i].first);
            EXPECT_EQ(releases[i].released, kActionReleased);
        }
        whole.insert(whole.end(), releases.begin(), releases.end());
        EXPECT_TRUE(KeysLeftPressed(whole).empty());
    }
}

// Any failure gives the line number and a reason, and drops all actions and warnings, including
// those from earlier good lines.
TEST(ParseMacroText, BadLinesNameTheLineAndKeepNothing) {
    struct Case {
        std::string_view text;
        std::size_t line;
        const char* reason;
    };
    // The NUL case passes an explicit length so the embedded NUL stays in the view.
    const Case cases[] = {
        {"down A\nup Foo\n", 2, "unknown key 'Foo'"},
        {"down A\nup Foo 10\n", 2, "unknown key 'Foo'"},
        {"down A 1o\n", 1, "bad wait '1o'"},
        {"down A B\n", 1, "unknown key 'A B'"},
        {"down A -5\n", 1, "bad wait '-5'"},
        {"down A 5x\n", 1, "bad wait '5x'"},
        {"down A +5\n", 1, "bad wait '+5'"},
        {"down A 40010\n", 1, "wait 40010 ms is above 40000 ms"},
        {"down A 99999999999999999999\n", 1, "is above 40000 ms"},
        {"press A\n", 1, "expected 'down KEY [WAIT_MS]'"},
        {"\n\ndown\n", 3, "no key after 'down'"},
        {"down Sys Req\n", 1, "cannot play 'Sys Req'"},
        {"down Zoom+ 10\n", 1, "cannot play 'Zoom+'"},
        {std::string_view("down A\0 1\n", 10), 1, "NUL character"},
    };
    for (const Case& c : cases) {
        const MacroTextParse p = Parse(c.text);
        ASSERT_FALSE(p.Ok()) << c.text;
        EXPECT_EQ(p.error->line, c.line) << c.text;
        EXPECT_NE(p.error->text.find(c.reason), std::string::npos)
            << c.text << " -> " << p.error->text;
        EXPECT_TRUE(p.actions.empty());
        EXPECT_TRUE(p.warnings.empty());
    }
}

TEST(ParseMacroText, AtMost2000Actions) {
    std::string text;
    for (std::size_t i = 0; i < kMaxMacroActions / 2; ++i)
        text += "down A 10\nup A 10\n";
    EXPECT_TRUE(Parse(text).Ok());
    text += "# one too many\ndown B\n";
    const MacroTextParse p = Parse(text);
    ASSERT_FALSE(p.Ok());
    EXPECT_EQ(p.error->line, kMaxMacroActions + 2);
    EXPECT_NE(p.error->text.find("more than 2000 actions"), std::string::npos);
}

TEST(ParseMacroText, EmptyTextIsAMacroWithoutActions) {
    const MacroTextParse p = Parse("# nothing yet\n\n");
    EXPECT_TRUE(p.Ok());
    EXPECT_TRUE(p.actions.empty());
}

TEST(PrintMacroText, PrintsWhatParsesBack) {
    MacroRecord macro{};
    // The newline in the name prints as a space, keeping the header a single comment line that
    // parses back as a comment.
    SetMacroName(macro, u"Two\nlines");
    macro.playCount = 3;
    const MacroAction actions[] = {{50, 0x03A, kActionPressed},  {0, 0x03A, kActionReleased},
                                   {120, 0x047, kActionPressed}, {40000, 0x047, kActionReleased},
                                   {10, 0x148, kActionPressed},  {0, 0x148, kActionReleased}};
    for (const MacroAction& a : actions)
        macro.actions[macro.actionCount++] = a;
    const std::string text = PrintMacroText(macro, EnglishFile());
    EXPECT_EQ(text, "# Brindle macro \"Two lines\", play count 3\n"
                    "down Caps Lock 50\n"
                    "up Caps Lock 0\n"
                    "down Num 7 120\n"
                    "up Num 7 40000\n"
                    "down Up Arrow 10\n"
                    "up Up Arrow 0\n");
    const MacroTextParse p = Parse(text);
    ASSERT_TRUE(p.Ok());
    ASSERT_EQ(p.actions.size(), std::size(actions));
    for (std::size_t i = 0; i < p.actions.size(); ++i) {
        EXPECT_EQ(p.actions[i].delayMs, actions[i].delayMs);
        EXPECT_EQ(p.actions[i].keyCode, actions[i].keyCode);
        EXPECT_EQ(p.actions[i].released, actions[i].released);
    }
}

// Every key the keyboard can play reads back as itself from its printed English name, so an
// exported macro always sets the same keys again (Right Shift has two codes; both send one usage).
TEST(PrintMacroText, EveryPlayableKeyRoundTripsByName) {
    // The English file's names, and the built-in labels used when there is no language file.
    for (const TextLookup& names : {EnglishFile(), TextLookup{}}) {
        std::vector<HidUsage> usages;
        std::string text;
        for (std::size_t i = 0; i < kKeyIndexCount; ++i) {
            const KeyCode code = KeyIndexToCode(static_cast<KeyIndex>(i));
            const HidUsage usage = KeyCodeToUsage(code);
            // Keys with no key number, or a zero usage page or usage, are skipped because they
            // cannot be played. The kept ones are later compared by HID usage rather than code, so
            // the two Right Shift codes count as one key.
            if (kKeyInfoTable[i].keyNumber == kNoKeyNumber || usage.page == 0 || usage.usage == 0)
                continue;
            usages.push_back(usage);
            text += MacroActionLine({20, code, kActionPressed}, names) + "\n";
        }
        // {&names, 1} passes the same single lookup as a span, so names printed from a lookup must
        // parse with that lookup.
        const MacroTextParse p = ParseMacroText(text, {&names, 1});
        ASSERT_TRUE(p.Ok()) << p.error->line << ": " << p.error->text;
        ASSERT_EQ(p.actions.size(), usages.size());
        for (std::size_t i = 0; i < usages.size(); ++i)
            EXPECT_EQ(KeyCodeToUsage(p.actions[i].keyCode), usages[i]) << "line " << i + 1;
    }
}

} // namespace
} // namespace brindle
