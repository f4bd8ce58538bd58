// brindlectl macro against the virtual keyboard: text round trips, and bad input that leaves the
// keyboard and the snapshot byte for byte as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "CtlSuite.h"
#include "core/keys/MacroText.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOutcome;
using testing::SimKeyboard;

// Test fixture for brindlectl macro. All tests in it share one keyboard, and state carries from
// test to test.
class CtlMacro : public testing::CtlSuite {
protected:
    static void SetUpTestSuite() { StartKeyboard("brindle-ctlmacro"); }
    // Writes the text in binary mode and returns the path. An existing file of that name is
    // truncated.
    static std::string File(const std::string& name, const std::string& text) {
        const fs::path path = keyboard_->Folder() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Reads the profile 0 snapshot under the test home as raw bytes. A missing file reads as an
    // empty string, which is why the bad-input test asserts it is non-empty first.
    static std::string Snapshot() {
        std::ifstream in(home_ / "Documents" / "Keyweave_35B" / "$Profile0", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Everything a macro command may change.
};

TEST_F(CtlMacro, SetExportSet_givesTheSameBytesInTheKeyboard) {
    const std::string first = File("hello.txt", "# typed by hand\n"
                                                "down Left Shift 10\n"
                                                "down h 50\nup H\n"
                                                "up left shift 35\n" // cut to 30 with a warning
                                                "down Caps Lock\nup Caps Lock 40000\n");
    ProcessOutcome set = Ctl({"macro", "set", "Hello", "--play-count", "3", first});
    ASSERT_EQ(set.exit, 0) << set.err;
    EXPECT_NE(set.err.find("hello.txt:5: warning"), std::string::npos) << set.err;
    const std::vector<uint8_t> area = keyboard_->Dump("macros");

    const ProcessOutcome exported = Ctl({"macro", "export", "hello"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    EXPECT_EQ(exported.out, "# Brindle macro \"Hello\", play count 3\n"
                            "down Left Shift 10\n"
                            "down H 50\n"
                            "up H 0\n"
                            "up Left Shift 30\n"
                            "down Caps Lock 0\n"
                            "up Caps Lock 40000\n");
    // Setting the exported text again must give the same macro area, which shows that export and
    // set round-trip.
    set = Ctl({"macro", "set", "Hello", File("again.txt", exported.out)});
    ASSERT_EQ(set.exit, 0) << set.err;
    EXPECT_EQ(keyboard_->Dump("macros"), area);

    const ProcessOutcome list = Ctl({"macro", "list"});
    ASSERT_EQ(list.exit, 0);
    // Play count 3 and the six actions of the text, ahead of the name.
    EXPECT_NE(list.out.find("3          6        Hello"), std::string::npos) << list.out;
}

TEST_F(CtlMacro, BadInput_changesNeitherKeyboardNorSnapshot) {
    ASSERT_EQ(Ctl({"macro", "set", "Base", File("base.txt", "down A 10\nup A\n")}).exit, 0);
    std::string many;
    for (int i = 0; i < 1001; ++i)
        many += "down A 10\nup A 10\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"macro", "set", "Base", File("key.txt", "down A\nup Nokey 10\n")},
         "key.txt:2: unknown key 'Nokey'"},
        {{"macro", "set", "Base", File("number.txt", "down A 1x\n")}, "number.txt:1: bad wait"},
        {{"macro", "set", "Base", File("delay.txt", "down A 40001\n")},
         "delay.txt:1: wait 40001 ms is above 40000 ms"},
        {{"macro", "set", "Base", File("many.txt", many)}, "many.txt:2001: more than 2000 actions"},
        {{"macro", "set", std::string(250, 'n'), File("ok.txt", "down A\nup A\n")}, "at most 249"},
        {{"macro", "delete", "Nothing"}, "no macro named 'Nothing'"},
    };
    // Both snapshots are taken once. Each case is then compared against them, so a change left by
    // one failing case also shows in the cases after it.
    const std::vector<std::vector<uint8_t>> before = KeyboardState();
    const std::string snapshot = Snapshot();
    ASSERT_FALSE(snapshot.empty());
    for (const Case& c : cases) {
        const ProcessOutcome run = Ctl(c.args);
        EXPECT_EQ(run.exit, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(KeyboardState(), before) << c.message;
        EXPECT_EQ(Snapshot(), snapshot) << c.message;
    }
}

// Only a regular file of at most the longest macro text is read, and standard input only up to
// that length: a folder, a device, a huge sparse file, a FIFO without a writer and an endless
// stream are each refused at once with the file named, exit 1 and the keyboard untouched.
TEST_F(CtlMacro, HostileInput_refusedInBoundedTime_namingTheFile) {
    const fs::path dir = keyboard_->Folder() / "hostile";
    fs::create_directories(dir / "a folder");
    fs::create_symlink("/dev/zero", dir / "zero.txt");
    {
        std::ofstream(dir / "sparse.txt") << "down A 10\n";
        // Extending the file writes no data, so it is sparse at 4 GiB while its first line is
        // still a valid action.
        fs::resize_file(dir / "sparse.txt", std::uintmax_t{4} << 30);
    }
    // A FIFO with no writer is used because opening it to read would wait for a writer to appear.
    ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
    const std::string good = File("good.txt", "down A 10\nup A 10\n");
    const std::string ctl = SimKeyboard::Bin() + "/brindlectl";
    // Each run is given 60 s: a run that waits or reads without end is stopped and fails.
    auto bounded = [&](const std::string& shell) {
        return std::vector<std::string>{
            "/usr/bin/timeout", "60", "/bin/sh", "-c", shell, "sh", ctl};
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"folder", bounded("\"$1\" macro set Hostile '" + (dir / "a folder").string() + "'"), 1,
         (dir / "a folder").string() + ": not a regular file"},
        {"link to /dev/zero", bounded("\"$1\" macro set Hostile " + (dir / "zero.txt").string()), 1,
         (dir / "zero.txt").string() + ": not a regular file"},
        {"4 GiB sparse file", bounded("\"$1\" macro set Hostile " + (dir / "sparse.txt").string()),
         1, (dir / "sparse.txt").string() + ": larger than"},
        {"FIFO", bounded("\"$1\" macro set Hostile " + (dir / "fifo.txt").string()), 1,
         (dir / "fifo.txt").string() + ": not a regular file"},
        {"endless standard input", bounded("yes 'down A 10' | \"$1\" macro set Hostile -"), 1,
         "<stdin>: longer than"},
        {"/dev/zero as standard input", bounded("\"$1\" macro set Hostile - < /dev/zero"), 1,
         "<stdin>: longer than"},
    };
    const std::vector<std::vector<uint8_t>> before = KeyboardState();
    const std::string snapshot = Snapshot();
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessOutcome run = keyboard_->Run(c.args);
        EXPECT_EQ(run.exit, c.exit) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find("cannot read " + c.message), std::string::npos)
            << c.what << ": " << run.err;
        // 30 s is half the timeout, so a run that only the timeout stopped also fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.what;
        EXPECT_EQ(KeyboardState(), before) << c.what;
        EXPECT_EQ(Snapshot(), snapshot) << c.what;
    }
    // A good text arrives whole from a file and from standard input.
    ProcessOutcome run = keyboard_->Run(bounded("\"$1\" macro set Hostile " + good));
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::vector<uint8_t> fromFile = keyboard_->Dump("macros");
    run = keyboard_->Run(bounded("\"$1\" macro set Hostile - < " + good));
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(keyboard_->Dump("macros"), fromFile);
    // Different keys must give different bytes, which shows the macro comes from what standard
    // input carried.
    run = keyboard_->Run(bounded("printf 'down B 10\\nup B 10\\n' | \"$1\" macro set Hostile -"));
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(keyboard_->Dump("macros"), fromFile);
    // The longest text a full macro can be is read: 2000 actions with the longest key names.
    std::string longest = "# Brindle macro\n";
    // 1000 pairs make 2000 actions, padded with extra blanks. The assertion keeps the whole text
    // below kMaxMacroTextSize, so reading it must succeed.
    for (int i = 0; i < 1000; ++i)
        longest += "down      Right Shift     40000\nup Right Shift 40000\n";
    ASSERT_LT(longest.size(), kMaxMacroTextSize);
    run = keyboard_->Run(bounded("\"$1\" macro set Hostile - < " + File("longest.txt", longest)));
    EXPECT_EQ(run.exit, 0) << run.err;
    // The suite's keyboard gets its macro memory back.
    EXPECT_EQ(Ctl({"macro", "delete", "Hostile"}).exit, 0);
    fs::remove_all(dir);
}

TEST_F(CtlMacro, HundredFirstMacroIsRefused_deleteResetsItsKeys) {
    // F5 is given macro Played, and its key table must change, so the reset after delete can be
    // seen below.
    const std::vector<uint8_t> tableBefore = keyboard_->Dump("keytable 0");
    ASSERT_EQ(Ctl({"macro", "set", "Played", File("p.txt", "down B\nup B\n")}).exit, 0);
    ASSERT_EQ(Ctl({"assign", "F5", "macro", "Played"}).exit, 0);
    EXPECT_NE(keyboard_->Dump("keytable 0"), tableBefore);

    const std::string empty = File("empty.txt", "");
    int count = 0;
    // Counts the lines of the list. If there is one header line plus one per macro, count - 1
    // macros exist, and the loop adds m(count-1) through m99 to fill exactly 100.
    for (const std::string& line : {Ctl({"macro", "list"}).out})
        for (char c : line)
            count += c == '\n';
    for (int i = count - 1; i < 100; ++i)
        ASSERT_EQ(Ctl({"macro", "set", "m" + std::to_string(i), empty}).exit, 0) << i;
    const std::vector<std::vector<uint8_t>> before = KeyboardState();
    // Refused at 100 macros, with the keyboard left exactly as it was.
    const ProcessOutcome refused = Ctl({"macro", "set", "one too many", empty});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("already holds 100 macros"), std::string::npos) << refused.err;
    EXPECT_EQ(KeyboardState(), before);

    const ProcessOutcome deleted = Ctl({"macro", "delete", "Played"});
    ASSERT_EQ(deleted.exit, 0) << deleted.err;
    EXPECT_EQ(Ctl({"macro", "export", "Played"}).exit, 1);
    // Deleting the macro also sets the key that played it back, so the table matches its state
    // from before the assign.
    EXPECT_EQ(keyboard_->Dump("keytable 0"), tableBefore); // F5 plays nothing any more
}

} // namespace
} // namespace brindle
