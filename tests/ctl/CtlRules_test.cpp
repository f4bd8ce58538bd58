// brindlectl rules, run as a user would run it from the program folder of the build, with a
// private configuration folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/platform/KeyStore.h"
#include "core/profiles/AppProfileRules.h"

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when popen fails or the program did not exit normally.
struct CtlRun {
    int exitCode = -1;
    std::string out; // stdout and stderr together
};

// Each test gets its own fresh configuration folder, passed as XDG_CONFIG_HOME, so rules stored by
// one test are never seen by another.
class CtlRules : public testing::Test {
protected:
    void SetUp() override {
        program_ = fs::path(BRINDLE_BIN_DIR) / "brindlectl";
        if (!fs::exists(program_))
            GTEST_SKIP() << program_ << " is not built";
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/brindle-ctlrules-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        configHome_ = pattern;
    }
    void TearDown() override {
        // Empty when SetUp skipped the test before making the folder.
        if (!configHome_.empty())
            fs::remove_all(configHome_);
    }

    // `session` sets the display variables: "x11" a plain X session, "none" no X server.
    CtlRun Rules(const std::string& args, const std::string& session = "x11") {
        // "x11" leaves only DISPLAY set; any other value leaves no DISPLAY and sets the Wayland
        // variables, so no X server can be found.
        const std::string display = session == "x11"
                                        ? "-u WAYLAND_DISPLAY DISPLAY=:99 XDG_SESSION_TYPE=x11"
                                        : "-u DISPLAY XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=w-0";
        // args is pasted in unquoted and the shell splits it, so tests quote their own arguments,
        // for example add '' 1.
        const std::string command =
            "env -u LC_ALL -u LC_MESSAGES " + display + " LANG=en_US.UTF-8" + " XDG_CONFIG_HOME='" +
            configHome_.string() + "' '" + program_.string() + "' rules " + args + " 2>&1";
        CtlRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return run;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            run.out.append(buffer, n);
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // Reads the rules file through KeyStore in the same folder, checking what was saved rather
    // than what list prints.
    brindle::AppProfileRules Stored() const {
        return brindle::LoadAppProfileRules(
            brindle::KeyStore(brindle::kRulesKeyPath, configHome_.string()));
    }

    fs::path program_;
    fs::path configHome_;
};

TEST_F(CtlRules, AddDefaultRemoveOff_changeTheStoredRulesThatListShows) {
    EXPECT_EQ(Rules("list").out, "following: on\ndefault: keep\n");
    EXPECT_EQ(Rules("add firefox 1").exitCode, 0);
    EXPECT_EQ(Rules("add steam_app_570 2").exitCode, 0);
    // Names match without regard to case: the rule is replaced and takes the new spelling
    // "Firefox", as the list below shows.
    EXPECT_EQ(Rules("add Firefox 0").exitCode, 0); // the same application: its rule changes
    EXPECT_EQ(Rules("default 1").exitCode, 0);
    EXPECT_EQ(Rules("list").out, "following: on\ndefault: 1\nFirefox\t0\nsteam_app_570\t2\n");

    EXPECT_EQ(Rules("remove FIREFOX").exitCode, 0);
    EXPECT_EQ(Rules("off").exitCode, 0);
    EXPECT_EQ(Rules("default keep").exitCode, 0);
    const brindle::AppProfileRules rules = Stored();
    ASSERT_EQ(rules.rules.size(), 1u);
    EXPECT_EQ(rules.rules[0].app, "steam_app_570");
    // "default keep" is stored as kLeaveProfile.
    EXPECT_EQ(rules.defaultProfile, brindle::kLeaveProfile);
    EXPECT_FALSE(rules.follow);
    EXPECT_EQ(Rules("on").exitCode, 0);
    EXPECT_TRUE(Stored().follow);
}

// Exit 2 for malformed requests (a missing or extra argument, profile 3 or 5, an empty or blank
// name), 1 for removing a rule that does not exist; afterwards only xterm 1 and the default keep
// remain.
TEST_F(CtlRules, BadInput_isRefusedAndChangesNothing) {
    ASSERT_EQ(Rules("add xterm 1").exitCode, 0);
    struct Case {
        const char* args;
        int exitCode;
    } cases[] = {
        {"", 2},           {"frobnicate", 2},     {"add xterm", 2}, {"add xterm 3", 2},
        {"add '' 1", 2},   {"add ' ' 1", 2},      {"default 5", 2}, {"default", 2},
        {"list extra", 2}, {"remove nothere", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules(c.args).exitCode, c.exitCode) << c.args;
    const brindle::AppProfileRules rules = Stored();
    ASSERT_EQ(rules.rules.size(), 1u);
    EXPECT_EQ(rules.rules[0].profile, 1);
    EXPECT_EQ(rules.defaultProfile, brindle::kLeaveProfile);
}

TEST_F(CtlRules, WithoutAnXServer_saysWhatIsMissing) {
    const CtlRun run = Rules("add firefox 1", "none");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("no desktop interface shows the focused window here: per-application "
                           "profiles need X11, a wlroots compositor"),
              std::string::npos)
        << run.out;
    // The warning comes only with add; list runs in the same setting and prints none.
    EXPECT_EQ(Rules("list").out.find("no desktop interface"), std::string::npos);
}

TEST_F(CtlRules, UnwritableSettings_failsWithAMessage) {
    // A file where the settings folder belongs: no key file can be made, whoever runs the test.
    std::FILE* blocker = std::fopen((configHome_ / "Brindle").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    const CtlRun run = Rules("add firefox 1");
    // The file named Brindle keeps the settings folder from being created, so the add fails with
    // exit 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("could not be saved"), std::string::npos) << run.out;
}

} // namespace
