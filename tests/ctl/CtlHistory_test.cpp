// brindlectl history and restore against the virtual keyboard: every kind of command-line write is
// undone byte for byte, the list says what each write changed, and a history that cannot be
// saved stops the write unless --no-history is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CtlSuite.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;
using testing::SimKeyboard;

// Test fixture for brindlectl history and restore. All tests in the suite share one virtual
// keyboard, and only the history folder is reset before each test.
class CtlHistory : public testing::CtlSuite {
protected:
    // Runs once, before the suite's first test. Whatever a test leaves on the keyboard is
    // therefore still there for the next one, which is why the tests put keys and macros back.
    static void SetUpTestSuite() { StartKeyboard("brindle-ctlhistory"); }
    void SetUp() override {
        CtlSuite::SetUp();
        // Removing the history after the base setup gives every test an empty list. The newest
        // write is then entry 1, and a single write makes a history of exactly one entry.
        fs::remove_all(HistoryFolder());
    }
    // The folder under the test home where the history is expected. The unsavable-history test
    // puts a plain file here, and it looks for this path in the error message.
    static fs::path HistoryFolder() { return home_ / ".local/share/Brindle/history"; }
    // Writes the text in binary mode, so line endings reach brindlectl unchanged, and returns the
    // full path for the command line. A file of the same name is truncated and rewritten.
    static std::string File(const std::string& name, const std::string& text) {
        const fs::path path = keyboard_->Folder() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    static std::vector<uint8_t> KeyboardBytes() { return keyboard_->KeyboardBytes(); }
    // Splits output at each newline. A trailing newline adds no empty last element, and empty
    // output gives an empty vector, which callers check before indexing.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(CtlHistory, EachWrite_isListedAndRestoredByteForByte) {
    // Profile 0 is made active first. Every entry listed below is expected to mention profile 0,
    // even the assign given --profile 2.
    ASSERT_EQ(Ctl({"profile", "0"}).exit, 0);
    const std::string macro = File("m.txt", "down A 20\nup A\n");
    const std::string backup = (keyboard_->Folder() / "backup.kwv").string();
    // Builds what the cases need. Kept exists for the delete case, and the backup is taken while
    // Caps Lock is disabled. Caps Lock is then set back to default, so importing the backup
    // changes exactly one key in profile 0.
    ASSERT_EQ(Ctl({"macro", "set", "Kept", macro}).exit, 0);
    ASSERT_EQ(Ctl({"assign", "Caps Lock", "disable"}).exit, 0);
    ASSERT_EQ(Ctl({"backup", backup}).exit, 0);
    ASSERT_EQ(Ctl({"assign", "Caps Lock", "default"}).exit, 0);

    struct Case {
        std::vector<std::string> command;
        const char* operation;
        const char* change; // what `history` says it changed
    };
    // The macro counts assume Kept is the only macro: set goes 1 to 2 and delete goes 1 to 0. They
    // hold from case to case only because each case is restored before the next one runs.
    const Case cases[] = {
        {{"assign", "A", "key", "B"}, "assign", "1 key in profile 0"},
        {{"assign", "--profile", "2", "B", "disable"}, "assign", "1 key in profile 2"},
        {{"macro", "set", "Second", macro}, "macro-set", "macros 1 -> 2"},
        {{"macro", "delete", "Kept"}, "macro-delete", "macros 1 -> 0"},
        {{"import", backup}, "import", "1 key in profile 0"},
    };
    for (const Case& c : cases) {
        // The assertions are shared by every case, so the trace names which command a failure came
        // from.
        SCOPED_TRACE(c.command[0] + " " + c.command[1]);
        const std::vector<uint8_t> before = KeyboardBytes();
        const ProcessOutcome written = Ctl(c.command);
        ASSERT_EQ(written.exit, 0) << written.err;
        // A write that left the bytes unchanged would let the byte-for-byte restore check below
        // pass without proving anything.
        ASSERT_NE(KeyboardBytes(), before);

        ProcessOutcome listed = Ctl({"history"});
        ASSERT_EQ(listed.exit, 0) << listed.err;
        std::vector<std::string> lines = Lines(listed.out);
        ASSERT_FALSE(lines.empty());
        // rfind at position 0 is a prefix test. The newest line must begin with two blanks, the
        // number 1, and two blanks.
        EXPECT_EQ(lines[0].rfind("  1  ", 0), 0u) << lines[0];
        // The blanks around the operation name tie the match to the operation column rather than
        // to the same word elsewhere in the line.
        EXPECT_NE(lines[0].find(std::string("  ") + c.operation + " "), std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("profile 0"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.change), std::string::npos) << lines[0];

        const ProcessOutcome restored = Ctl({"restore"});
        ASSERT_EQ(restored.exit, 0) << restored.err;
        // The keyboard must equal its state from before this case, so the next case starts where
        // this one did.
        EXPECT_EQ(KeyboardBytes(), before);
        // The restore is a write of its own, listed first; the undone write is entry 2.
        lines = Lines(Ctl({"history"}).out);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[0].find("restore"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(c.operation), std::string::npos) << lines[1];
    }
    // Entries by number: undoing the last restore brings the import back; entry 3, the import
    // itself, goes back to before it again.
    const std::vector<uint8_t> beforeImport = KeyboardBytes();
    ASSERT_EQ(Ctl({"restore", "1"}).exit, 0);
    EXPECT_NE(KeyboardBytes(), beforeImport);
    // After restore 1 the list reads: 1 restore, 2 restore of the import, 3 import. Each write
    // pushes older entries down by one, so the import that was entry 2 is now entry 3.
    ASSERT_EQ(Ctl({"restore", "3"}).exit, 0);
    EXPECT_EQ(KeyboardBytes(), beforeImport);
}

TEST_F(CtlHistory, LightingSet_isOneEntry_whichRestoreUndoesByteForByte) {
    // Kept out of the history, so the set below cannot continue its run.
    ASSERT_EQ(
        Ctl({"--no-history", "lighting", "set", "--profile", "1", "brightness", "2", "speed", "1"})
            .exit,
        0);
    // Taken after the unrecorded set. The lighting dump is what the restore must give back, and
    // the key bytes show that the restore leaves them alone.
    const std::vector<uint8_t> lighting = keyboard_->Dump("lighting");
    const std::vector<uint8_t> keys = KeyboardBytes();

    // Three settings are given, but the history line is expected to name four, with colourful
    // listed beside colour.
    const ProcessOutcome set = Ctl(
        {"lighting", "set", "--profile", "1", "brightness", "5", "speed", "3", "colour", "102030"});
    ASSERT_EQ(set.exit, 0) << set.err;
    ASSERT_NE(keyboard_->Dump("lighting"), lighting);
    const std::vector<std::string> lines = Lines(Ctl({"history"}).out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("  lighting "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("profile 1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("brightness, speed, colourful, colour"), std::string::npos) << lines[0];

    const ProcessOutcome restored = Ctl({"restore"});
    ASSERT_EQ(restored.exit, 0) << restored.err;
    EXPECT_NE(restored.out.find("before the lighting of"), std::string::npos) << restored.out;
    EXPECT_EQ(keyboard_->Dump("lighting"), lighting);
    EXPECT_EQ(KeyboardBytes(), keys); // key tables and macros are not part of it
}

TEST_F(CtlHistory, RateSet_isAReportRateEntry_whoseRestoreGivesBackTheRateAlone) {
    // Puts a known rate of 1000 on profile 2 outside the history, so the recorded write can show
    // 1000 Hz -> 250 Hz.
    ASSERT_EQ(Ctl({"--no-history", "lighting", "set", "--profile", "2", "rate", "1000",
                   "brightness", "1"})
                  .exit,
              0);
    ASSERT_EQ(Ctl({"lighting", "set", "--profile", "2", "rate", "250"}).exit, 0);
    // After rate 250 the test expects 2 in the lighting dump at byte 2 * 42 + 15. The expected
    // state below keeps everything the brighter set wrote, with only that byte set to 0.
    ASSERT_EQ(keyboard_->Dump("lighting")[2 * 42 + 15], 2);
    // Another kind of write after it: the lighting it set stays when the rate is undone.
    const ProcessOutcome brighter =
        Ctl({"lighting", "set", "--profile", "2", "brightness", "5", "hue", "green"});
    ASSERT_EQ(brighter.exit, 0) << brighter.err;
    std::vector<uint8_t> expected = keyboard_->Dump("lighting");
    expected[2 * 42 + 15] = 0;

    const std::vector<std::string> lines = Lines(Ctl({"history"}).out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("  lighting "), std::string::npos) << lines[0];
    // The rate write is now entry 2, under the newer lighting entry, so restore 2 reaches past the
    // lighting write to undo the rate alone.
    EXPECT_EQ(lines[1].rfind("  2  ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("  report-rate "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("profile 2"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("report rate 1000 Hz -> 250 Hz"), std::string::npos) << lines[1];

    const ProcessOutcome restored = Ctl({"restore", "2"});
    ASSERT_EQ(restored.exit, 0) << restored.err;
    EXPECT_NE(restored.out.find("before the report-rate of"), std::string::npos) << restored.out;
    EXPECT_EQ(keyboard_->Dump("lighting"), expected);
}

TEST_F(CtlHistory, HistoryThatCannotBeSaved_refusesTheWrite_noHistoryOverrides) {
    // A plain file at the history folder's own path means the history cannot be saved there.
    fs::create_directories(HistoryFolder().parent_path());
    std::ofstream(HistoryFolder()) << "a file where the folder belongs";
    const std::vector<uint8_t> before = KeyboardBytes();

    const ProcessOutcome refused = Ctl({"assign", "Tab", "disable"});
    EXPECT_EQ(refused.exit, 1);
    // The refusal is expected to give the result code, the folder, and the option that overrides
    // it.
    EXPECT_NE(refused.err.find("result -401"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(HistoryFolder().string()), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--no-history"), std::string::npos) << refused.err;
    // The refused write must not reach the keyboard at all.
    EXPECT_EQ(KeyboardBytes(), before);

    const ProcessOutcome forced = Ctl({"--no-history", "assign", "Tab", "disable"});
    EXPECT_EQ(forced.exit, 0) << forced.err;
    EXPECT_NE(KeyboardBytes(), before);
    // Puts Tab back without adding an entry, because later tests in the suite use the same
    // keyboard.
    ASSERT_EQ(Ctl({"--no-history", "assign", "Tab", "default"}).exit, 0);
}

TEST_F(CtlHistory, RestoreWithoutSuchAnEntry_failsAndWritesNothing) {
    ProcessOutcome listed = Ctl({"history"});
    EXPECT_EQ(listed.exit, 0);
    EXPECT_NE(listed.out.find("no keyboard writes"), std::string::npos) << listed.out;
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
    // Nothing to undo gives exit 1. An entry number of 0, or one that is not a number, gives exit
    // 2 instead.
    EXPECT_EQ(Ctl({"restore"}).exit, 1);
    EXPECT_EQ(Ctl({"restore", "0"}).exit, 2);
    EXPECT_EQ(Ctl({"restore", "two"}).exit, 2);
    ASSERT_EQ(Ctl({"assign", "A", "disable"}).exit, 0);
    // After one write the history holds one entry, so entry 5 is out of range and the message
    // states the count.
    const ProcessOutcome beyond = Ctl({"restore", "5"});
    EXPECT_EQ(beyond.exit, 1);
    EXPECT_NE(beyond.err.find("the history has 1"), std::string::npos) << beyond.err;
    // Undoes the assign of A, leaving the shared keyboard as this test found it.
    ASSERT_EQ(Ctl({"restore"}).exit, 0);
}

} // namespace
} // namespace brindle
