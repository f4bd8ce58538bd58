// brindlectl against a brindle-kbdsim process: what the commands leave in the keyboard's memory.
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TempFolder.h"
#include "core/config/ProfileFile.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"

namespace brindle {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

// The build's program folder, given as a macro at compile time.
const std::string kBin = BRINDLE_BIN_DIR;

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a file as raw bytes into a string; a missing file yields an empty string.
std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

// Runs a program of the build with a private home; waits for it.
ProgramRun RunProgram(const TempFolder& dir, const std::vector<std::string>& args) {
    // Fixed file names mean each run overwrites the previous run's out.txt and err.txt.
    const std::string outPath = dir.File("out.txt"), errPath = dir.File("err.txt");
    const pid_t child = ::fork();
    // In the child, stdout and stderr go to those files, and HOME and the XDG folders point into
    // the test folder. The locale is forced to C and BRINDLE_DEVICE is cleared, so the program
    // sees neither the user's settings nor a device chosen outside the test.
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("HOME", dir.File("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.File("home/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", dir.File("home/.local/share").c_str(), 1);
        ::setenv("LANG", "C", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::unsetenv("BRINDLE_DEVICE");
        // execv does not search PATH, so args[0] must be a full path. The array ends with a null
        // pointer as execv requires.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent waits for the child, then reads both files; a child ended by a signal reports -1.
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    return r;
}

// A brindle-kbdsim process serving one socket in the test's folder.
class SimKeyboard {
public:
    // Starts brindle-kbdsim serving a socket in the folder, with its state file beside it and a
    // memory size in units; its output is discarded. The constructor then waits up to about five
    // seconds, 500 checks of 10 ms, for the socket file. Ready tells whether the socket appeared.
    SimKeyboard(const TempFolder& dir, int capacityUnits) : dir_(dir) {
        socket_ = dir.File("kbd.sock");
        const std::string units = std::to_string(capacityUnits);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string sim = kBin + "/brindle-kbdsim", state = dir.File("kbd.state");
            ::execl(sim.c_str(), sim.c_str(), "serve", "--socket", socket_.c_str(), "--state",
                    state.c_str(), "--capacity", units.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once its socket is there.
        for (int i = 0; i < 500 && !std::filesystem::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGTERM followed by a wait reaps the simulator, so no process outlives the test.
    ~SimKeyboard() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Ready() const { return std::filesystem::exists(socket_); }

    // Prepends the brindlectl path and a --device option naming the socket with a sim: prefix.
    ProgramRun Ctl(std::vector<std::string> args) const {
        args.insert(args.begin(), {kBin + "/brindlectl", "--device", "sim:" + socket_});
        return RunProgram(dir_, args);
    }
    // Asks the simulator to dump a memory area and parses the printed text. The part of each line
    // after the first colon is read as hex byte words. A line without a colon is parsed whole,
    // since npos + 1 wraps to 0.
    std::vector<std::uint8_t> Dump(const std::string& what, const std::string& arg = "") const {
        std::vector<std::string> args = {
            kBin + "/brindle-kbdsim", "ctl", "--socket", socket_, "dump", what};
        if (!arg.empty())
            args.push_back(arg);
        std::istringstream lines(RunProgram(dir_, args).out);
        std::vector<std::uint8_t> bytes;
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::string hex;
            while (words >> hex)
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        }
        return bytes;
    }
    // One profile's key table, as raw bytes.
    std::vector<std::uint8_t> Table(int profile) const {
        return Dump("keytable", std::to_string(profile));
    }

private:
    // Held by reference, so the TempFolder must outlive this object. In the tests the folder is a
    // fixture member and the keyboard a local, which keeps that order.
    const TempFolder& dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// Looks up a translated text by key through brindlectl and strips trailing newlines, so the text
// can be searched for inside error output.
std::string Text(const TempFolder& dir, const std::string& key) {
    std::string t = RunProgram(dir, {kBin + "/brindlectl", "text", key}).out;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    return t;
}

// Each key position takes three bytes, so position 19 covers bytes 57 to 59.
std::vector<std::uint8_t> Descriptor(const std::vector<std::uint8_t>& table, std::size_t pos) {
    return {table.begin() + static_cast<long>(pos * 3),
            table.begin() + static_cast<long>(pos * 3 + 3)};
}

constexpr std::size_t kPosA = 19; // A in the keyboard's position order
constexpr std::size_t kPosEsc = 8;
constexpr std::size_t kPosF1 = 16;

MacroRecord Macro(std::u16string_view name, std::uint16_t id, std::uint8_t playCount,
                  std::vector<MacroAction> actions) {
    // The actions are copied into the record's fixed array, so the caller may pass no more than
    // that array holds.
    MacroRecord m{};
    SetMacroName(m, name);
    m.playCount = playCount;
    m.id = id;
    m.actionCount = static_cast<std::uint16_t>(actions.size());
    std::copy(actions.begin(), actions.end(), m.actions);
    return m;
}

// Three macros with ids out of list order; A of profile 0 plays id 7 (position 2), Esc of
// profile 1 plays id 3 (position 0), F1 of profile 2 plays id 5 (position 1).
std::string WriteMacroFile(const TempFolder& dir, const std::string& name) {
    ConfigContext c;
    // Starting from the default image means only the three play-macro entries differ from the
    // defaults.
    InstallDefaultImage(c);
    c.macros.push_back(Macro(u"copy line", 3, 1,
                             {{15, 0x01D, 0}, {27, 0x02E, 0}, {0, 0x02E, 1}, {999, 0x01D, 1}}));
    c.macros.push_back(Macro(u"Shift tap", 5, 4, {{40000, 0x02A, 0}, {0, 0x02A, 1}}));
    c.macros.push_back(Macro(u"\u00e9t\u00e9", 7, 255, {{5, 0x148, 0}, {9, 0x148, 1}}));
    // The payload holds the macro's id, not its list position; the keyboard tables later show the
    // position instead.
    auto play = [&](std::size_t page, KeyCode key, std::uint32_t id) {
        KeyEntry& e = c.image->pages[page].entries[KeyCodeToIndex(key)];
        e.type = kKeyPlayMacro;
        e.payload = id;
    };
    play(0, 0x01E, 7);
    play(1, 0x001, 3);
    play(2, 0x03B, 5);
    const std::string path = dir.File(name);
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(SaveProfileFile(c, path, ContextLock::Take));
    return path;
}

class CtlEndToEnd : public ::testing::Test {
protected:
    TempFolder dir;
    void SetUp() override {
        // Skips the test instead of failing when the programs are not built.
        if (!std::filesystem::exists(kBin + "/brindle-kbdsim") ||
            !std::filesystem::exists(kBin + "/brindlectl"))
            GTEST_SKIP() << "brindlectl and brindle-kbdsim are not built";
    }
};

TEST_F(CtlEndToEnd, Assign_changesOnlyThatKeyOfTheActiveProfile) {
    SimKeyboard keyboard(dir, 64);
    ASSERT_TRUE(keyboard.Ready());
    // Profile 1 is made active first, so the assigns below land in table 1.
    ASSERT_EQ(keyboard.Ctl({"profile", "1"}).exitCode, 0);
    const std::vector<std::uint8_t> before[3] = {keyboard.Table(0), keyboard.Table(1),
                                                 keyboard.Table(2)};
    // 378 bytes at three per position gives 126 key positions.
    ASSERT_EQ(before[1].size(), 378u);

    struct Step {
        std::vector<std::string> args;
        std::vector<std::uint8_t> descriptor;
    };
    // Each step runs in turn on key A. The expected table is always the original table 1 with only
    // A's three bytes replaced, so no step may leave traces elsewhere. The lowercase "a" shows
    // that key names match without case.
    const Step steps[] = {
        {{"assign", "A", "key", "B"}, {2, 2, 5}},
        {{"assign", "a", "disable"}, {0, 0, 0}},
        {{"assign", "A", "media", "mute"}, {3, 0xE2, 0}},
        {{"assign", "A", "function", "4"}, {5, 5, 4}},
        {{"assign", "A", "key", "Right Win"}, {2, 1, 0x80}},
        {{"assign", "A", "default"}, {2, 2, 4}},
    };
    for (const Step& s : steps) {
        const ProgramRun r = keyboard.Ctl(s.args);
        ASSERT_EQ(r.exitCode, 0) << s.args[2] << ": " << r.err;
        std::vector<std::uint8_t> expected = before[1];
        // kPosA * 3 is byte 57, where A's descriptor begins.
        std::copy(s.descriptor.begin(), s.descriptor.end(), expected.begin() + kPosA * 3);
        EXPECT_EQ(keyboard.Table(1), expected) << s.args[2];
        EXPECT_EQ(keyboard.Table(0), before[0]) << s.args[2];
        EXPECT_EQ(keyboard.Table(2), before[2]) << s.args[2];
    }
    // The snapshot of the active profile was written from the image.
    const std::string snapshot = dir.File("home/Documents/Keyweave_35B/$Profile1");
    EXPECT_EQ(ValidateProfileFile(snapshot), ProfileFileResult::Valid);
    // Another profile than the active one: all three tables are sent, only that one changes.
    const std::vector<std::uint8_t> active = keyboard.Table(1);
    ASSERT_EQ(keyboard.Ctl({"assign", "Esc", "key", "Caps Lock", "--profile", "2"}).exitCode, 0);
    std::vector<std::uint8_t> expected = before[2];
    // Only the third byte of Esc's descriptor changes for this assign.
    expected[kPosEsc * 3 + 2] = 0x39;
    EXPECT_EQ(keyboard.Table(2), expected);
    EXPECT_EQ(keyboard.Table(1), active);
    EXPECT_EQ(keyboard.Table(0), before[0]);
    // An unknown key name is a usage error with exit 2, while a macro that does not exist fails
    // with exit 1.
    EXPECT_EQ(keyboard.Ctl({"assign", "Nope", "disable"}).exitCode, 2);
    EXPECT_EQ(keyboard.Ctl({"assign", "A", "macro", "none"}).exitCode, 1);
}

TEST_F(CtlEndToEnd, Import_writesMacrosThatDecodeBackAndTablesThatPointAtThem) {
    SimKeyboard keyboard(dir, 64);
    ASSERT_TRUE(keyboard.Ready());
    const std::string file = WriteMacroFile(dir, "macros.kwv");
    const ProgramRun r = keyboard.Ctl({"import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // 64 units give 64 * 128 bytes of macro memory. The "Macro " prefix names any macro stored
    // without a name, as the last test shows.
    const MacroList decoded = DecodeMacroBlock(keyboard.Dump("macros"), 64 * 128, u"Macro ");
    ConfigContext original;
    ASSERT_EQ(LoadProfileFile(file, original), 1);
    ASSERT_EQ(decoded.size(), original.macros.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const MacroRecord& want = original.macros[i];
        const MacroRecord& got = decoded[i];
        EXPECT_EQ(MacroName(got), MacroName(want));
        EXPECT_EQ(got.playCount, want.playCount);
        ASSERT_EQ(got.actionCount, want.actionCount);
        for (std::size_t a = 0; a < want.actionCount; ++a) {
            EXPECT_EQ(got.actions[a].keyCode, want.actions[a].keyCode) << i << "/" << a;
            EXPECT_EQ(got.actions[a].released, want.actions[a].released) << i << "/" << a;
            // Delays come back rounded down to tens of milliseconds: 999 becomes 990 and 15
            // becomes 10.
            EXPECT_EQ(got.actions[a].delayMs, want.actions[a].delayMs / 10 * 10) << i << "/" << a;
        }
    }
    // The three descriptors differ only in the last byte, which follows the macro's list position.
    EXPECT_EQ(Descriptor(keyboard.Table(0), kPosA), (std::vector<std::uint8_t>{5, 1, 2}));
    EXPECT_EQ(Descriptor(keyboard.Table(1), kPosEsc), (std::vector<std::uint8_t>{5, 1, 0}));
    EXPECT_EQ(Descriptor(keyboard.Table(2), kPosF1), (std::vector<std::uint8_t>{5, 1, 1}));
}

TEST_F(CtlEndToEnd, BackupThenImport_leavesTheKeyboardByteForByte) {
    SimKeyboard keyboard(dir, 64);
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(keyboard.Ctl({"import", WriteMacroFile(dir, "macros.kwv")}).exitCode, 0);
    // An assign after the import means the backup holds both the macros and a changed key.
    ASSERT_EQ(keyboard.Ctl({"assign", "F1", "key", "Caps Lock"}).exitCode, 0);
    const std::vector<std::uint8_t> tables[3] = {keyboard.Table(0), keyboard.Table(1),
                                                 keyboard.Table(2)};
    const std::vector<std::uint8_t> macros = keyboard.Dump("macros");

    const ProgramRun backup = keyboard.Ctl({"backup", dir.File("backup.kwv")});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    // The backup must validate on its own before it is imported back.
    EXPECT_EQ(keyboard.Ctl({"validate", dir.File("backup.kwv")}).exitCode, 0);
    const ProgramRun import = keyboard.Ctl({"import", dir.File("backup.kwv")});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    // Every table and the macro area must match the state taken before the backup.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(keyboard.Table(p), tables[p]) << "profile " << p;
    EXPECT_EQ(keyboard.Dump("macros"), macros);

    const ProgramRun show = keyboard.Ctl({"show", dir.File("backup.kwv")});
    EXPECT_EQ(show.exitCode, 0);
    // show lists key assignments and macro summaries. Macros are numbered from 1 here, so Shift
    // tap, the second in the list, is macro 2.
    EXPECT_NE(show.out.find("A: macro \"\u00e9t\u00e9\""), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("F1: key Caps Lock"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("macro 2 \"Shift tap\": play count 4, 2 actions"), std::string::npos)
        << show.out;
}

TEST_F(CtlEndToEnd, ImportOfAnInvalidFile_touchesNeitherKeyboardNorSnapshot) {
    SimKeyboard keyboard(dir, 64);
    ASSERT_TRUE(keyboard.Ready());
    ASSERT_EQ(keyboard.Ctl({"assign", "A", "disable"}).exitCode, 0); // makes the snapshot
    const std::string snapshot = dir.File("home/Documents/Keyweave_35B/$Profile0");
    const std::vector<std::uint8_t> snapshotBefore = ReadBytes(snapshot);
    const std::vector<std::uint8_t> tableBefore = keyboard.Table(0);
    const std::vector<std::uint8_t> macrosBefore = keyboard.Dump("macros");

    std::vector<std::uint8_t> bad = ReadBytes(WriteMacroFile(dir, "bad.kwv"));
    // Byte 14 is overwritten with a macro count of 101, one over the limit the validator reports.
    bad[14] = 101; // macro count
    testing::WriteBytes(dir.File("bad.kwv"), bad);
    const ProgramRun validate = keyboard.Ctl({"validate", dir.File("bad.kwv")});
    EXPECT_EQ(validate.exitCode, 1);
    EXPECT_NE(validate.out.find("macro count at most 100"), std::string::npos) << validate.out;

    // Importing the same file fails with exit 1 and reports both the translated import text and
    // the wrong-format reason.
    const ProgramRun r = keyboard.Ctl({"import", dir.File("bad.kwv")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(Text(dir, "IDS_MAIN_PROMPT_INPORT")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("wrong file format"), std::string::npos) << r.err;
    // The tables, the macros and the snapshot file must all equal the copies taken before.
    EXPECT_EQ(keyboard.Table(0), tableBefore);
    EXPECT_EQ(keyboard.Dump("macros"), macrosBefore);
    EXPECT_EQ(ReadBytes(snapshot), snapshotBefore);
}

TEST_F(CtlEndToEnd, MacrosTooLargeEvenWithoutNames_sendNothingAndSayMacroOver) {
    SimKeyboard keyboard(dir, 1); // 128 bytes of macro memory
    ASSERT_TRUE(keyboard.Ready());
    ConfigContext c;
    InstallDefaultImage(c);
    // 30 actions per macro. By the next line's sum, 16 + 4 + 2 x 124 is 268 bytes, more than twice
    // the 128 available.
    std::vector<MacroAction> actions(30, MacroAction{10, 0x01E, 0});
    c.macros.push_back(Macro(u"a", 1, 1, actions));
    c.macros.push_back(Macro(u"b", 2, 1, actions)); // 16 + 4 + 2 x 124 bytes without names
    // Disabling Esc on profile 0 adds a table change, which must not reach the keyboard either.
    c.image->pages[0].entries[KeyCodeToIndex(0x001)].type = kKeyDisabled;
    ASSERT_TRUE(SaveProfileFile(c, dir.File("big.kwv"), ContextLock::Take));
    const std::vector<std::uint8_t> tableBefore = keyboard.Table(0);
    const std::vector<std::uint8_t> macrosBefore = keyboard.Dump("macros");

    const ProgramRun r = keyboard.Ctl({"import", dir.File("big.kwv")});
    EXPECT_EQ(r.exitCode, 1);
    // Exit 1 with the translated macro-over text, and the tables and macros left unchanged.
    EXPECT_NE(r.err.find(Text(dir, "IDS_MACRO_OVER")), std::string::npos) << r.err;
    EXPECT_EQ(keyboard.Table(0), tableBefore);
    EXPECT_EQ(keyboard.Dump("macros"), macrosBefore);
}

TEST_F(CtlEndToEnd, OnlyNamesDoNotFit_sendsEverythingWithoutNamesAndWarns) {
    SimKeyboard keyboard(dir, 1);
    ASSERT_TRUE(keyboard.Ready());
    ConfigContext c;
    InstallDefaultImage(c);
    // 16 + 2 + 4 + 80 = 102 bytes without the name, 302 with it.
    c.macros.push_back(
        Macro(std::u16string(100, u'n'), 1, 2, std::vector<MacroAction>(20, {20, 0x030, 1})));
    // Key A on profile 0 plays macro id 1.
    c.image->pages[0].entries[KeyCodeToIndex(0x01E)].type = kKeyPlayMacro;
    c.image->pages[0].entries[KeyCodeToIndex(0x01E)].payload = 1;
    ASSERT_TRUE(SaveProfileFile(c, dir.File("named.kwv"), ContextLock::Take));

    const ProgramRun r = keyboard.Ctl({"import", dir.File("named.kwv")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The import succeeds but warns with the translated space-tight text.
    EXPECT_NE(r.err.find(Text(dir, "EXTRA_PROFILE_SPACE_TIGHT")), std::string::npos) << r.err;
    const std::vector<std::uint8_t> area = keyboard.Dump("macros");
    ASSERT_GE(area.size(), 8u);
    // Bytes 2 and 3 are read little-endian as the used size, 102, which is the size without names.
    EXPECT_EQ(area[2] | (area[3] << 8), 102);
    EXPECT_EQ(area[6], 0); // names flag
    const MacroList decoded = DecodeMacroBlock(area, 128, u"Macro ");
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].actionCount, 20);
    // The name was dropped, so the decoder supplies the "Macro " prefix plus the number.
    EXPECT_EQ(MacroName(decoded[0]), u"Macro 1");
    // A points at list position 0, the only macro.
    EXPECT_EQ(Descriptor(keyboard.Table(0), kPosA), (std::vector<std::uint8_t>{5, 1, 0}));
}

} // namespace
} // namespace brindle
