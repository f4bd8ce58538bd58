// brindlectl autostart, run as a user runs it, with a private configuration folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SimKeyboard.h"
#include "TempFolder.h"

namespace {

using brindle::testing::ProcessOutcome;
using brindle::testing::ScopedEnv;
using brindle::testing::SimKeyboard;
using brindle::testing::TempFolder;

// Runs the command through the shell with its output sent to files in the folder. The exit code is
// -1 when the process did not exit normally.
ProcessOutcome Autostart(const TempFolder& folder, const std::string& action) {
    // SimKeyboard::Run only needs a folder for the output files; no keyboard is started.
    const std::string out = folder / "out", err = folder / "err";
    // Single quotes protect the paths, but the action is passed unquoted, so "on off" reaches the
    // program as two words.
    const std::string command = "'" + SimKeyboard::Bin() + "/brindlectl' autostart " + action +
                                " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.Read("out"), folder.Read("err")};
}

TEST(CtlAutostart, onStatusOff_writeAndRemoveTheEntryInXdgConfigHome) {
    TempFolder folder;
    // XDG_CONFIG_HOME points into the test folder, so the entry is written there and not in the
    // user's own configuration.
    ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());
    const std::string entry = folder / "config/autostart/brindle.desktop";

    // The status reads off before any entry exists, and on once one is written.
    EXPECT_EQ(Autostart(folder, "status").out, "off\n");
    const ProcessOutcome on = Autostart(folder, "on");
    EXPECT_EQ(on.exit, 0) << on.err;
    EXPECT_EQ(on.out, "on: " + entry + "\n");
    // The entry starts the windowed program of the same program folder, in the tray.
    const std::string program =
        std::filesystem::canonical(SimKeyboard::Bin()).string() + "/brindle";
    EXPECT_NE(
        folder.Read("config/autostart/brindle.desktop").find("\nExec=\"" + program + "\" /Start\n"),
        std::string::npos)
        << folder.Read("config/autostart/brindle.desktop");
    EXPECT_EQ(Autostart(folder, "status").out, "on\n");

    EXPECT_EQ(Autostart(folder, "off").exit, 0);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(Autostart(folder, "status").out, "off\n");
}

TEST(CtlAutostart, badAction_isAUsageErrorAndWritesNothing) {
    TempFolder folder;
    ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());
    // An empty action, an unknown word and two words must each fail with exit code 2 and print the
    // usage line.
    for (const char* action : {"", "yes", "on off"}) {
        const ProcessOutcome run = Autostart(folder, action);
        EXPECT_EQ(run.exit, 2) << action;
        EXPECT_NE(run.err.find("usage: brindlectl autostart on|off|status"), std::string::npos);
    }
    // A rejected call must not even create the autostart folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "config/autostart"));
}

} // namespace
