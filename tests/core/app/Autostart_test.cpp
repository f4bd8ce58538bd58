// The autostart entry in a private configuration folder: where it goes, what it starts, how it
// is switched off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/app/Autostart.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Each test gets a fresh temporary folder with HOME and XDG_CONFIG_HOME pointed inside it. Members
// start in declaration order, so folder_ must stay first: both ScopedEnv values and entry_ are
// built from its path. entry_ is where the entry is expected while XDG_CONFIG_HOME is set.
class Autostart : public ::testing::Test {
protected:
    TempFolder folder_;
    ScopedEnv home_{"HOME", (folder_.Path() + "/home").c_str()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (folder_.Path() + "/config").c_str()};
    const std::string entry_ = folder_.Path() + "/config/autostart/brindle.desktop";
};

// The entry goes under XDG_CONFIG_HOME/autostart when that variable holds an absolute path, and
// under HOME/.config/autostart otherwise.
TEST_F(Autostart, entryPath_followsXdgConfigHome_elseHomeConfig) {
    EXPECT_EQ(AutostartEntryPath(), entry_);
    const std::string inHome = folder_.Path() + "/home/.config/autostart/brindle.desktop";
    {
        // XDG_CONFIG_HOME is cleared only for this block, so the fallback to HOME is what gets
        // measured.
        ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(AutostartEntryPath(), inHome);
    }
    {
        // A relative value is not a base directory: it is ignored.
        ScopedEnv relative("XDG_CONFIG_HOME", "config");
        EXPECT_EQ(AutostartEntryPath(), inHome);
    }
}

// Autostart is off before the first write, because the temporary folder holds no entry yet.
TEST_F(Autostart, on_writesAnEntryStartingTheProgramInTheTray_offRemovesIt) {
    std::string problem;
    EXPECT_FALSE(AutostartEnabled());
    ASSERT_TRUE(SetAutostart(true, "/usr/lib/brindle/brindle", problem)) << problem;
    EXPECT_TRUE(AutostartEnabled());
    const std::string text = folder_.Read("config/autostart/brindle.desktop");
    // rfind at position 0 works as a starts-with test: the group header has to be the file's very
    // first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // The program path is quoted and followed by the /Start argument.
    EXPECT_NE(text.find("\nExec=\"/usr/lib/brindle/brindle\" /Start\n"), std::string::npos);
    // Switching on again rewrites the entry; off removes it; off without an entry is no error.
    ASSERT_TRUE(SetAutostart(true, "/usr/lib/brindle/brindle", problem));
    // Switching off ignores the program path, so an empty one is enough.
    ASSERT_TRUE(SetAutostart(false, "", problem)) << problem;
    EXPECT_FALSE(std::filesystem::exists(entry_));
    EXPECT_FALSE(AutostartEnabled());
    EXPECT_TRUE(SetAutostart(false, "", problem)) << problem;
}

// Inside the quotes, a double quote, $, ` and backslash each get a backslash, and that backslash
// is doubled again in the file. For example `"` is written as `\\"` and a single backslash as
// four. A % becomes %%.
TEST_F(Autostart, programPath_isQuotedForTheExecKey_controlCharactersRefused) {
    struct Case {
        std::string program, exec;
    };
    const std::vector<Case> cases = {
        {"/opt/my brindle/brindle", R"("/opt/my brindle/brindle" /Start)"},
        {"/opt/a\"b$c`d/brindle", R"("/opt/a\\"b\\$c\\`d/brindle" /Start)"},
        {"/opt/back\\slash/brindle", R"("/opt/back\\\\slash/brindle" /Start)"},
        {"/opt/100%/brindle", R"("/opt/100%%/brindle" /Start)"},
    };
    // On a failure, both the program path and the whole generated text are printed.
    for (const Case& c : cases)
        EXPECT_NE(AutostartEntryText(c.program).find("\nExec=" + c.exec + "\n"), std::string::npos)
            << c.program << "\n"
            << AutostartEntryText(c.program);
    std::string problem;
    // A newline in the path yields empty text. SetAutostart then fails with a message and writes
    // no file.
    EXPECT_EQ(AutostartEntryText("/opt/two\nlines/brindle"), "");
    EXPECT_FALSE(SetAutostart(true, "/opt/two\nlines/brindle", problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(std::filesystem::exists(entry_));
}

// Either line inside the [Desktop Entry] group makes an existing entry count as off.
TEST_F(Autostart, entrySwitchedOffByTheDesktop_countsAsOff) {
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        folder_.Write("config/autostart/brindle.desktop",
                      "[Desktop Entry]\nType=Application\nExec=brindle /Start\n" +
                          std::string(line) + "\n");
        EXPECT_FALSE(AutostartEnabled()) << line;
    }
    // The same key in another group is not the entry's.
    folder_.Write("config/autostart/brindle.desktop",
                  "[Desktop Entry]\nExec=brindle /Start\n[Desktop Action x]\nHidden=true\n");
    // Hidden=true here sits under [Desktop Action x], so the entry still counts as on.
    EXPECT_TRUE(AutostartEnabled());
}

} // namespace
} // namespace brindle
