// brindlectl keys, run as a user would run it from the program folder of the build.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One run's result. exitCode stays -1 when popen fails or the program does not exit normally, and
// lines holds standard output split at newlines.
struct CtlRun {
    int exitCode = -1;
    std::vector<std::string> lines;
};

class CtlKeys : public testing::Test {
protected:
    void SetUp() override {
        // BRINDLE_BIN_DIR names the build's program folder. Tests skip instead of failing when
        // brindlectl was not built there.
        program_ = fs::path(BRINDLE_BIN_DIR) / "brindlectl";
        if (!fs::exists(program_))
            GTEST_SKIP() << program_ << " is not built";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's name. It
        // serves as the configuration folder and, in the last test, as the parent of a fake home.
        char pattern[] = "/tmp/brindle-ctlkeys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        configHome_ = pattern;
    }
    void TearDown() override {
        // The folder name is empty when SetUp skipped before creating it, and then nothing is
        // removed.
        if (!configHome_.empty())
            fs::remove_all(configHome_);
    }

    // An English locale and an empty configuration folder: the language is 0x0409.
    CtlRun Keys(const std::string& args = "") {
        // Unsetting LC_ALL and LC_MESSAGES leaves LANG to choose the language. Standard error is
        // dropped, so lines holds standard output only.
        const std::string command =
            "env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 XDG_CONFIG_HOME='" +
            configHome_.string() + "' '" + program_.string() + "' keys " + args + " 2>/dev/null";
        CtlRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return run;
        std::string output;
        char buffer[4096];
        // Reads in blocks until end of file. The pipe is read whole before pclose, so the child is
        // not left blocked on a full pipe.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        // pclose returns the wait status, decoded below as for waitpid.
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            run.lines.push_back(line);
        return run;
    }

    // The five code columns and the name (which may hold blanks); empty for a shorter line.
    static std::vector<std::string> Columns(const std::string& line) {
        std::istringstream in(line);
        // Exactly five blank-separated words must come first. If any is missing the result is
        // empty, which can never equal an expected row. The rest of the line, with its leading
        // blanks skipped, is the name, so Right Shift stays one column.
        std::vector<std::string> columns(5);
        for (std::string& column : columns)
            if (!(in >> column))
                return {};
        std::string name;
        std::getline(in >> std::ws, name);
        columns.push_back(name);
        return columns;
    }

    // Matches the code followed by a blank at the start of a line, so a code that is the prefix of
    // a longer word is not taken. It returns empty when no line matches.
    static std::string LineOf(const CtlRun& run, const std::string& code) {
        for (const std::string& line : run.lines)
            if (line.rfind(code + " ", 0) == 0)
                return line;
        return {};
    }

    fs::path program_;
    fs::path configHome_;
};

TEST_F(CtlKeys, ListsEveryKeyWithCodesUsagesAndEnglishNames) {
    const CtlRun run = Keys();
    ASSERT_EQ(run.exitCode, 0);
    // One header line plus 155 key lines, so a key added or dropped shows up here.
    ASSERT_EQ(run.lines.size(), 1u + 155u); // header + one line per key
    EXPECT_EQ(Columns(run.lines[0]),
              (std::vector<std::string>{"code", "index", "number", "usage", "vk", "name"}));
    const std::vector<std::vector<std::string>> expected = {
        {"01E", "1E", "0000", "7:04", "41", "A"},
        {"036", "36", "0067", "7:E5", "A1", "Right Shift"},
        {"136", "B6", "0067", "7:E5", "A1", "Right Shift"},
        {"064", "64", "8030", "-", "7C", "F13"},
        {"047", "47", "005B", "7:5F", "67/24", "Num 7"},
        {"110", "90", "8024", "C:0B6", "B1", "Previous Track"},
        {"15E", "DE", "8001", "1:81", "-", "Power"},
    };
    // Each expected row is found by its code, so the order of the table need not follow the
    // output.
    for (const std::vector<std::string>& row : expected)
        EXPECT_EQ(Columns(LineOf(run, row[0])), row) << row[0];
    // Key lines come in index order, and every key has a name from the language file.
    for (size_t i = 1; i < run.lines.size(); ++i) {
        EXPECT_EQ(run.lines[i].find("#Error"), std::string::npos) << run.lines[i];
        if (i > 1) {
            // Characters 5 and 6 are the index column: a three-character code, two blanks, then
            // two hex digits. Capital hex digits sort as text in the same order as numbers, so
            // text that strictly rises means strictly rising indexes.
            EXPECT_LT(run.lines[i - 1].substr(5, 2), run.lines[i].substr(5, 2)) << run.lines[i];
        }
    }
}

TEST_F(CtlKeys, ExtraArgumentIsAUsageError) {
    const CtlRun run = Keys("extra");
    EXPECT_EQ(run.exitCode, 2);
    // A usage error exits 2 and prints nothing on standard output.
    EXPECT_TRUE(run.lines.empty());
}

// Every brindlectl run first removes the temporary files that killed saves left in the folders
// it saves into, however new they are; a save still running keeps its file.
TEST_F(CtlKeys, StartRemovesTemporaryFilesOfKilledSaves) {
    // A child that exits at once and is reaped leaves a process id with no running process, which
    // stands for the save that was killed.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const fs::path home = configHome_ / "home";
    const std::string left = ".brindle-tmp-" + std::to_string(dead) + "-Ab3dE9";
    // Carries this test's own running process id, so brindlectl must leave this file in place.
    const std::string running = ".brindle-tmp-" + std::to_string(getpid()) + "-Run000";
    const std::vector<fs::path> folders = {home / "Documents" / "Keyweave_35B", home / "Documents",
                                           home};
    for (const fs::path& folder : folders) {
        fs::create_directories(folder);
        for (const std::string& name : {left, running})
            std::fclose(std::fopen((folder / name).c_str(), "w"));
    }
    // HOME points at the fake home holding the three folders. XDG_DATA_HOME is also kept inside
    // it, so the run touches nothing outside the temporary folder.
    const std::string command = "env HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
                                configHome_.string() + "' XDG_DATA_HOME='" +
                                (home / "data").string() + "' '" + program_.string() +
                                "' keys >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const fs::path& folder : folders) {
        EXPECT_FALSE(fs::exists(folder / left)) << folder;
        EXPECT_TRUE(fs::exists(folder / running)) << folder;
    }
}

} // namespace
