// The manual pages and the bash completion the build writes, read the way a user meets them:
// through man(1) and through bash's programmable completion.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using brindle::testing::TempFolder;

std::string Bin() {
    return BRINDLE_BIN_DIR;
}
std::string Share() {
    return std::string(BRINDLE_BIN_DIR) + "/../share";
}

// Runs `command` in sh and returns its output lines (stderr dropped).
std::vector<std::string> Lines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string FirstWord(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

// The first word of each entry under "  heading:" in a --help text, up to the next blank line.
std::vector<std::string> HelpEntries(const std::vector<std::string>& help,
                                     const std::string& heading) {
    std::vector<std::string> words;
    bool inside = false;
    for (const std::string& line : help) {
        if (line == heading)
            inside = true;
        else if (line.empty())
            inside = false;
        else if (inside && line.rfind("  ", 0) == 0)
            words.push_back(FirstWord(line));
    }
    return words;
}

// The first word of each tagged entry of a section of a page as man(1) shows it: the section's
// heading stands at the margin, its tags are indented by 7 and their texts further.
std::vector<std::string> ManEntries(const std::vector<std::string>& page,
                                    const std::string& section) {
    std::vector<std::string> words;
    bool inside = false;
    for (const std::string& line : page) {
        if (!line.empty() && line[0] != ' ')
            inside = line == section;
        else if (inside && line.size() > 7 && line.compare(0, 7, "       ") == 0 && line[7] != ' ')
            words.push_back(FirstWord(line));
    }
    return words;
}

std::vector<std::string> ShownByMan(const std::string& page) {
    return Lines("MANWIDTH=200 LC_ALL=C MAN_KEEP_FORMATTING= man -P cat -l '" + page + "'");
}

TEST(CtlManual, manPage_listsEveryCommandAndOptionOfHelp) {
    const std::string page = Share() + "/man/man1/brindlectl.1";
    ASSERT_TRUE(fs::exists(page)) << page << " is not built";
    const std::vector<std::string> help = Lines("'" + Bin() + "/brindlectl' --help");
    const std::vector<std::string> commands = HelpEntries(help, "commands:");
    ASSERT_GT(commands.size(), 10u);
    const std::vector<std::string> shown = ShownByMan(page);
    EXPECT_EQ(ManEntries(shown, "COMMANDS"), commands);
    EXPECT_EQ(ManEntries(shown, "OPTIONS"), HelpEntries(help, "options:"));
    // Hyphens are hyphen-minus: an option copied from the page works.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "       --no-history"), shown.end());
}

TEST(CtlManual, programManPage_listsTheArgumentsOfHelp) {
    const std::string page = Share() + "/man/man1/brindle.1";
    if (!fs::exists(Bin() + "/brindle"))
        GTEST_SKIP() << "the windowed program is not built";
    ASSERT_TRUE(fs::exists(page)) << page << " is not built";
    std::vector<std::string> help = Lines("'" + Bin() + "/brindle' --help");
    ASSERT_FALSE(help.empty());
    help.erase(help.begin()); // the usage line
    std::vector<std::string> arguments;
    for (const std::string& line : help)
        if (line.rfind("  ", 0) == 0)
            arguments.push_back(FirstWord(line));
    EXPECT_EQ(ManEntries(ShownByMan(page), "OPTIONS"),
              (std::vector<std::string>{"/Start", "/Kill", "--demo", "--help", "--man"}));
    EXPECT_EQ(ManEntries(ShownByMan(page), "OPTIONS"), arguments);
}

struct CompletionCase {
    std::vector<std::string> words; // as typed, the last one being completed
    std::set<std::string> offered;  // exactly these, quoted for the shell
};

TEST(CtlManual, bashCompletion_completesCommandsSettingsAndKeyNames) {
    const std::string script = Share() + "/bash-completion/completions/brindlectl";
    ASSERT_TRUE(fs::exists(script)) << script << " is not built";
    const std::string ctl = Bin() + "/brindlectl";
    TempFolder config; // an empty configuration: the English key names
    const std::vector<CompletionCase> cases = {
        {{"lig"}, {"lighting"}},
        {{"--device", "sim", "pro"}, {"profile"}},
        {{"--tr"}, {"--trace"}},
        {{"--device", ""}, {"hidraw", "sim", "sim:"}},
        {{"profile", ""}, {"0", "1", "2"}},
        {{"assign", "Left\\ S"}, {"Left\\ Shift"}},
        {{"assign", "Esc", "m"}, {"macro", "media"}},
        {{"assign", "Esc", "key", "Caps"}, {"Caps\\ Lock"}},
        {{"assign", "Esc", "key", "Num\\ 7"}, {"Num\\ 7"}},
        {{"assign", "G"}, {"G"}},
        {{"assign", "--"}, {"--profile"}},
        {{"colours", "paint", "Backs"}, {"Backspace"}},
        {{"lighting", "set", "bri"}, {"brightness"}},
        {{"lighting", "set", "hue", ""}, {"red", "yellow", "green", "blue"}},
        {{"lighting", "set", "hue", "red", "sp"}, {"speed"}},
        {{"lighting", "set", "colour", ""}, {}},
        {{"lighting", "--profile", ""}, {"0", "1", "2"}},
    };
    for (const CompletionCase& c : cases) {
        std::string words = "'" + ctl + "'";
        std::string typed;
        for (const std::string& w : c.words) {
            words += " '" + w + "'";
            typed += " " + w;
        }
        const std::string command =
            "env -u LC_ALL -u LC_MESSAGES LANG=C XDG_CONFIG_HOME='" + config.Path() +
            "' bash --norc --noprofile -c '. \"$0\"; COMP_WORDS=(" +
            // the words travel inside single quotes already: close, escape, reopen
            [&] {
                std::string quoted;
                for (char ch : words)
                    quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
                return quoted;
            }() +
            "); COMP_CWORD=" + std::to_string(c.words.size()) +
            "; _brindlectl; printf \"%s\\n\" \"${COMPREPLY[@]}\"' '" + script + "'";
        std::set<std::string> offered;
        for (const std::string& line : Lines(command))
            if (!line.empty())
                offered.insert(line);
        EXPECT_EQ(offered, c.offered) << "brindlectl" << typed << "<Tab>";
    }
}

} // namespace
