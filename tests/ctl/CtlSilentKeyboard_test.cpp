// brindlectl against a keyboard that answers late, loses its answers or leaves in the middle: a
// keyboard that does not answer is given up within seconds, and whatever a command says, a
// success means the keyboard holds exactly what a fault-free run of the command leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CtlSuite.h"
#include "TempFolder.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;

class CtlSilentKeyboard : public testing::CtlSuite {
protected:
    static void SetUpTestSuite() { StartKeyboard("brindle-ctlsilent"); }
    static std::string Path(const std::string& name) { return keyboard_->Folder() / name; }
    // Key tables, macro area and lighting.
    static std::vector<std::vector<uint8_t>> State() {
        std::vector<std::vector<uint8_t>> state = KeyboardState();
        state.push_back(keyboard_->Dump("lighting"));
        return state;
    }
    // The keyboard back to the state every case starts from.
    static void Reset() {
        unsetenv("BRINDLE_ANSWER_TIMEOUT_MS");
        ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
        ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
        ASSERT_EQ(Ctl({"import", Path("start.kwv")}).exit, 0);
        ASSERT_EQ(Ctl({"lighting", "set", "brightness", "1"}).exit, 0);
    }
    // Where the first request that changes the keyboard's memory was in the last run (half way
    // for a command that only reads).
    static size_t FirstWrite() {
        const std::vector<std::vector<uint8_t>> log = keyboard_->ControlLog();
        for (size_t i = 0; i < log.size(); ++i) {
            const uint8_t c = log[i].size() > 3 ? log[i][3] : 0;
            if (c == 4 || c == 6 || c == 8 || c == 10 || c == 17)
                return i;
        }
        return log.size() / 2;
    }
};

struct SilentFault {
    const char* name;
    std::string fault;   // `brindle-kbdsim ctl` command; "unplug": gone after the first write
    bool nothingAnswers; // the command must give up and say so
    const char* timeout; // BRINDLE_ANSWER_TIMEOUT_MS for the run (nullptr: the real 1 s)
};

TEST_F(CtlSilentKeyboard, EachFaultAndCommand_givesUpInSecondsOrSucceedsWithTheRightBytes) {
    // The file to import differs from the keyboard's contents in a key and a macro.
    ASSERT_EQ(Ctl({"backup", Path("start.kwv")}).exit, 0);
    const std::string macro = Path("m.txt");
    std::ofstream(macro) << "down A 20\nup A\n";
    ASSERT_EQ(Ctl({"macro", "set", "Silent", macro}).exit, 0);
    ASSERT_EQ(Ctl({"assign", "Z", "key", "Y"}).exit, 0);
    ASSERT_EQ(Ctl({"backup", Path("other.kwv")}).exit, 0);

    const SilentFault faults[] = {
        {"everyAnswerLate1100ms", "fault delay 1100", true, nullptr},
        {"everyAnswerLate3s", "fault delay 3000", true, nullptr},
        {"everyAnswerLost", "fault drop 1000000", true, nullptr},
        // At a tenth of the real time-out: a late answer, then one in time, and so on.
        {"everyOtherAnswerLate", "fault delay-every 2 160", false, "100"},
        {"unpluggedMidWrite", "unplug", false, nullptr},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"assign", "A", "key", "B"},
        {"backup", Path("backup.kwv")},
        {"import", Path("other.kwv")},
        {"lighting", "set", "brightness", "4"},
    };
    for (const SilentFault& f : faults) {
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(std::string(f.name) + ": " + command[0]);
            const bool writes = command[0] != "backup";
            // What the command leaves when nothing goes wrong.
            Reset();
            const std::vector<std::vector<uint8_t>> start = State();
            ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
            ASSERT_EQ(Ctl(command).exit, 0);
            const std::vector<std::vector<uint8_t>> done = State();
            const std::vector<uint8_t> file = testing::ReadBytes(Path("backup.kwv"));
            const size_t firstWrite = FirstWrite();
            fs::remove(Path("backup.kwv"));

            Reset();
            if (f.timeout != nullptr)
                setenv("BRINDLE_ANSWER_TIMEOUT_MS", f.timeout, 1);
            ASSERT_EQ(keyboard_
                          ->Ctl(f.fault != "unplug"
                                    ? f.fault
                                    : "fault unplug-after " + std::to_string(firstWrite + 1))
                          .exit,
                      0);
            const auto started = std::chrono::steady_clock::now();
            const ProcessOutcome run = Ctl(command);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            unsetenv("BRINDLE_ANSWER_TIMEOUT_MS");
            ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
            ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
            std::printf("%s %s: exit %d after %.1f s\n", f.name, command[0].c_str(), run.exit,
                        seconds);

            if (f.nothingAnswers) {
                // Five seconds at most; the margin is for a loaded machine.
                EXPECT_LT(seconds, 10.0);
                EXPECT_EQ(run.exit, 1);
                EXPECT_NE(run.err.find("the keyboard does not answer"), std::string::npos)
                    << run.err;
                // The reads before any write already went unanswered: nothing was written.
                EXPECT_EQ(State(), start);
            } else if (f.fault == "unplug") {
                EXPECT_LT(seconds, 10.0);
                EXPECT_EQ(run.exit, 1) << run.err;
                // A key-table or macro write that was cut off after it changed something can be
                // undone from the history.
                const std::vector<std::vector<uint8_t>> held(start.begin(), start.end() - 1);
                if ((command[0] == "assign" || command[0] == "import") && KeyboardState() != held) {
                    ASSERT_EQ(Ctl({"restore"}).exit, 0);
                    EXPECT_EQ(KeyboardState(), held);
                }
            } else {
                EXPECT_EQ(run.exit, 0) << run.err;
            }
            if (run.exit == 0) {
                EXPECT_EQ(State(), writes ? done : start);
                if (!writes) {
                    EXPECT_EQ(testing::ReadBytes(Path("backup.kwv")), file);
                }
            }
            fs::remove(Path("backup.kwv"));
        }
    }
}

} // namespace
} // namespace brindle
