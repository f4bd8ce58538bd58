// What brindlectl says when a command fails: the step that really failed and its reason, never a
// success or another step's failure, and the keyboard left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CtlSuite.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;
using testing::SimKeyboard;

// Every test here shares one simulated keyboard that SetUpTestSuite starts once for the whole
// suite, so each case has to leave the keyboard and the per-user folder in a state the next case
// can start from.
class CtlMessages : public testing::CtlSuite {
protected:
    static void SetUpTestSuite() { StartKeyboard("brindle-ctlmessages"); }
    // Joins a file name to the simulated keyboard's folder and hands it back as a string, so the
    // same text can be passed to brindlectl and searched for in its messages.
    static std::string Path(const std::string& name) { return (keyboard_->Folder() / name); }
    // The folder where brindlectl keeps its $Profile0 snapshot; the prepare lambdas put a file or
    // a folder in its way.
    static fs::path UserFolder() { return home_ / "Documents" / "Keyweave_35B"; }
};

// One failing command and what it must print: each piece of says must be found in stdout plus
// stderr, no piece of neverSays may be found, and with keyboardUnchanged the key tables must match
// those read before the run.
struct MessageCase {
    const char* name;
    std::function<void()> prepare; // runs after the per-user folder was emptied
    std::vector<std::string> args;
    int exit;
    std::vector<std::string> says; // pieces of stdout + stderr
    std::vector<std::string> neverSays;
    bool keyboardUnchanged;
};

TEST_F(CtlMessages, EachFailureNamesTheStepThatFailedAndWhy) {
    // A valid profile file, and one whose header breaks a rule (macro count 101).
    ASSERT_EQ(Ctl({"backup", Path("good.kwv")}).exit, 0);
    {
        // The damaged bytes go to bad.kwv and good.kwv stays valid for the import cases; index 14
        // requires the backup to be at least 15 bytes long.
        std::fstream bad(Path("good.kwv"), std::ios::in | std::ios::out | std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(bad)), {});
        bytes[14] = 101;
        std::ofstream(Path("bad.kwv"), std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::create_directories(Path("a-folder"));
    std::ofstream(Path("a-file")) << "x";
    // The program's own text for that id, cut to 20 characters, so the check follows the
    // configured language; the assertion matters because an empty piece would be found in any
    // output.
    const std::string notImported = Ctl({"text", "IDS_MAIN_PROMPT_INPORT"}).out.substr(0, 20);
    ASSERT_FALSE(notImported.empty());

    // A plain file where the snapshot folder belongs, so creating $Profile0 below it fails with
    // "Not a directory".
    const auto snapshotFolderIsAFile = [] {
        fs::create_directories(UserFolder().parent_path());
        std::ofstream(UserFolder()) << "not a folder";
    };
    // A folder where the $Profile0 file goes, so writing the snapshot fails with "Is a directory".
    const auto snapshotIsAFolder = [] { fs::create_directories(UserFolder() / "$Profile0"); };
    const auto dropAnswers = [] {
        setenv("BRINDLE_ANSWER_TIMEOUT_MS", "20", 1);
        keyboard_->Ctl("fault drop 1000");
    };

    // importWithTheSnapshotUnwritable alone expects a changed keyboard, because the import reaches
    // the keyboard before the snapshot fails; the unknown option exits with 2, the failed steps
    // with 1.
    const std::vector<MessageCase> cases = {
        {"backupIntoAFolder",
         {},
         {"backup", Path("a-folder")},
         1,
         {"saving " + Path("a-folder") + " failed: Is a directory"},
         {"reading the keyboard"},
         true},
        {"backupBelowAFile",
         {},
         {"backup", Path("a-file/b.kwv")},
         1,
         {"saving " + Path("a-file/b.kwv") + " failed: Not a directory"},
         {"reading the keyboard"},
         true},
        {"backupWhileTheKeyboardIsSilent",
         dropAnswers,
         {"backup", Path("silent.kwv")},
         1,
         {"reading the keyboard failed; " + Path("silent.kwv") + " was not written"},
         {"saving"},
         true},
        {"assignWithTheSnapshotFolderAFile",
         snapshotFolderIsAFile,
         {"assign", "A", "key", "B"},
         1,
         {"saving " + (UserFolder() / "$Profile0").string() + " failed: Not a directory"},
         {"reading the keyboard"},
         true},
        {"importWithTheSnapshotUnwritable",
         snapshotIsAFolder,
         {"import", Path("good.kwv")},
         1,
         {"the keyboard holds " + Path("good.kwv") + " now, but saving",
          "$Profile0 failed: Is a directory"},
         {},
         false},
        {"importOfAMissingFile",
         {},
         {"import", Path("missing.kwv")},
         1,
         {Path("missing.kwv") + ": file not found", notImported},
         {"revert"},
         true},
        {"importOfAFolder",
         {},
         {"import", Path("a-folder")},
         1,
         {Path("a-folder") + ": not a regular file", notImported},
         {"revert"},
         true},
        {"importOfABrokenHeader",
         {},
         {"import", Path("bad.kwv")},
         1,
         {"bad.kwv: wrong file format (header rule broken: macro count at most 100)", notImported},
         {"revert"},
         true},
        {"assignToAnExtraKey",
         {},
         {"assign", "G1", "key", "B"},
         1,
         {"G1 has no place in the keyboard's key table, so the keyboard cannot hold its "
          "assignment; nothing was changed."},
         {"kept in"},
         true},
        {"noFileOnlyAssignment", // a file the next read replaces is no place to keep a key
         {},
         {"assign", "G1", "key", "B", "--file-only"},
         2,
         {"unknown option '--file-only'"},
         {"kept in"},
         true},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing Documents before prepare runs clears whatever the previous case planted, so
        // each case's obstacle is the only one present.
        fs::remove_all(home_ / "Documents");
        if (c.prepare)
            c.prepare();
        // Read after prepare and before the run, so only the command's own writes can make the
        // comparison fail.
        const std::vector<std::vector<uint8_t>> before = KeyboardState();
        const ProcessOutcome run = Ctl(c.args);
        // The time-out and the dropped answers are undone before any check, because KeyboardState
        // below has to read a keyboard that answers again.
        unsetenv("BRINDLE_ANSWER_TIMEOUT_MS");
        keyboard_->Ctl("fault clear");
        // Joined, so a piece may come from either stream, but a piece split across the two streams
        // is not found.
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.exit, c.exit) << said;
        for (const std::string& piece : c.says)
            EXPECT_NE(said.find(piece), std::string::npos) << piece << "\n" << said;
        for (const std::string& piece : c.neverSays)
            EXPECT_EQ(said.find(piece), std::string::npos) << piece << "\n" << said;
        if (c.keyboardUnchanged) {
            EXPECT_EQ(KeyboardState(), before);
        }
    }
}

} // namespace
} // namespace brindle
