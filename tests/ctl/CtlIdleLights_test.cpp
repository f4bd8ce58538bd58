// brindlectl idle-lights, run as a user runs it, with a private configuration folder.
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

// Runs the installed brindlectl through the shell, sends stdout and stderr to files in the folder,
// and reads them back. The exit is -1 when the program ends without exiting normally, such as by a
// signal.
ProcessOutcome IdleLights(const TempFolder& folder, const std::string& action) {
    // SimKeyboard::Run only needs a folder for the output files; no keyboard is started.
    const std::string out = folder / "out", err = folder / "err";
    // The action is pasted unquoted, so the shell splits it. "on off" arrives as two arguments and
    // "" as none.
    const std::string command = "'" + SimKeyboard::Bin() + "/brindlectl' idle-lights " + action +
                                " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.Read("out"), folder.Read("err")};
}

TEST(CtlIdleLights, offByDefault_onAndOffAreKeptWithTheProgramsSettings) {
    TempFolder folder;
    // Points the configuration folder into the temporary folder, so the settings read and written
    // belong to this test alone.
    ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());

    // With no settings file yet, status reports off.
    EXPECT_EQ(IdleLights(folder, "status").out, "off\n");
    const ProcessOutcome on = IdleLights(folder, "on");
    EXPECT_EQ(on.exit, 0) << on.err;
    EXPECT_EQ(on.out, "on\n");
    EXPECT_EQ(IdleLights(folder, "status").out, "on\n");
    // Beside the language, in the settings key the window reads.
    EXPECT_NE(folder.Read("config/Brindle/registry/Software/QX5570.ini").find("IdleLightsOff="),
              std::string::npos);

    EXPECT_EQ(IdleLights(folder, "off").exit, 0);
    EXPECT_EQ(IdleLights(folder, "status").out, "off\n");
}

TEST(CtlIdleLights, badActionOrUnwritableSettings_failWithoutSayingOn) {
    TempFolder folder;
    ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").c_str());
    // Each of these reaches brindlectl as a wrong number of words or an unknown word, which is a
    // usage error.
    for (const char* action : {"", "yes", "on off"}) {
        const ProcessOutcome run = IdleLights(folder, action);
        EXPECT_EQ(run.exit, 2) << action;
        EXPECT_NE(run.err.find("usage: brindlectl idle-lights on|off|status"), std::string::npos);
    }
    // A refused action must not create the configuration folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "config"));

    // A plain file where the Brindle folder belongs makes the settings impossible to write.
    folder.Write("config/Brindle", "a file where the settings folder should be");
    const ProcessOutcome on = IdleLights(folder, "on");
    EXPECT_EQ(on.exit, 1);
    // Nothing on standard output, so a failed run never prints on.
    EXPECT_EQ(on.out, "");
    EXPECT_NE(on.err.find("could not be written"), std::string::npos) << on.err;
}

} // namespace
