// brindlectl lighting and colours against a virtual keyboard process: the reports each setting
// sends, the refusals that send nothing, the user mode file lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimKeyboard.h"
#include "core/wire/Report.h"

namespace brindle {
namespace {

using testing::ProcessOutcome;
using testing::SimKeyboard;
using Bytes = std::vector<uint8_t>;

// One virtual keyboard serves the whole suite, and each test gets a fresh home folder and a known
// starting state on profile 1.
class CtlLighting : public ::testing::Test {
protected:
    // The keyboard process is started once for the suite and deleted after the last test, not
    // rebuilt for every test.
    static void SetUpTestSuite() { keyboard_ = new SimKeyboard("brindle-ctl-lighting"); }
    static void TearDownTestSuite() {
        delete keyboard_;
        keyboard_ = nullptr;
    }
    void SetUp() override {
        // When the binary, the virtual keyboard or its library is missing, each test is skipped
        // rather than failed.
        if (!keyboard_->Ready() || !std::filesystem::exists(SimKeyboard::Bin() + "/brindlectl"))
            GTEST_SKIP() << "brindlectl, the virtual keyboard or libHidServ.so is not built";
        // The counter gives every test its own home, so user files written by one test are never
        // seen by another.
        home_ = keyboard_->Folder() / ("home-" + std::to_string(++counter_));
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        // With XDG_DOCUMENTS_DIR unset, the documents folder is the Documents folder under HOME,
        // which is where UserFile reads.
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("LANG", "C", 1);
        // The baseline is profile 0 made current and profile 1 set to mode 1 at brightness 5. The
        // log is cleared next so that these set-up reports are not counted by the test.
        Ctl({"profile", "0"});
        Ctl({"lighting", "set", "--profile", "1", "mode", "1", "brightness", "5"});
        keyboard_->Ctl("clear-log");
    }
    ProcessOutcome Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), SimKeyboard::Bin() + "/brindlectl");
        return keyboard_->Run(args);
    }
    // The keyboard's reports since the last look: (command, address, data).
    std::vector<std::tuple<int, int, Bytes>> Sent() {
        // In each report, byte 3 is the command, byte 4 is the data length and bytes 5 and 6 are a
        // little-endian address; for example 704 arrives as 0xC0 and 0x02. Data starting at byte 8
        // is kept only for the two write commands.
        std::vector<std::tuple<int, int, Bytes>> sent;
        for (const Bytes& r : keyboard_->ControlLog()) {
            const bool write = r[3] == cmd::kWriteLighting || r[3] == cmd::kWriteKeyColours;
            sent.emplace_back(r[3], r[5] | r[6] << 8,
                              write ? Bytes(r.begin() + 8, r.begin() + 8 + r[4]) : Bytes{});
        }
        // Clearing the log after each read means the next call sees only the reports sent since
        // this one.
        keyboard_->Ctl("clear-log");
        return sent;
    }
    std::vector<std::tuple<int, int, Bytes>> Writes() {
        std::vector<std::tuple<int, int, Bytes>> writes;
        for (auto& s : Sent())
            if (std::get<0>(s) == cmd::kWriteLighting || std::get<0>(s) == cmd::kWriteKeyColours)
                writes.push_back(s);
        return writes;
    }
    std::string UserFile(int profile) {
        std::ifstream in(home_ / "Documents/Keyweave_35B" /
                         ("UserDengColor_" + std::to_string(profile) + ".userd"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static inline SimKeyboard* keyboard_ = nullptr;
    static inline int counter_ = 0;
    std::filesystem::path home_;
};

TEST_F(CtlLighting, Set_writesEachSettingWithThePanelsBytes) {
    const ProcessOutcome r =
        Ctl({"lighting", "set",       "--profile", "1",      "mode",       "2",         "speed",
             "4",        "direction", "second",    "colour", "0A141E",     "colourful", "on",
             "hue",      "blue",      "rate",      "250",    "brightness", "0"});
    ASSERT_EQ(r.exit, 0) << r.err;
    using W = std::tuple<int, int, Bytes>;
    const int L = cmd::kWriteLighting;
    // The writes follow the order of the arguments. Colour 0A141E becomes the bytes 10, 20, 30,
    // and the flag at 46 goes 1, 0, 1 as the mode, the colour and colourful each set it.
    EXPECT_EQ(Writes(), (std::vector<W>{{L, 42, {2}},
                                        {L, 46, {1}}, // effect 2 takes the multicolour flag
                                        {L, 44, {0}}, // slider 4: the fastest, stored 0
                                        {L, 45, {0}},
                                        {L, 46, {0}}, // a colour turns multicolour off
                                        {L, 47, {10, 20, 30}},
                                        {L, 46, {1}},
                                        {L, 59, {3}},
                                        {L, 57, {2}},
                                        {L, 43, {0}}}));
    // Reading the settings back shows the stored values, not just the reports.
    const ProcessOutcome shown = Ctl({"lighting", "--profile", "1"});
    EXPECT_NE(shown.out.find("effect: 2 (Neon Stream)\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("speed: 4\n"), std::string::npos);
    EXPECT_NE(shown.out.find("colour: 0A141E\n"), std::string::npos);
    EXPECT_NE(shown.out.find("hue: blue\n"), std::string::npos);
    EXPECT_NE(shown.out.find("report rate: 250 Hz"), std::string::npos);
}

TEST_F(CtlLighting, BadValues_exitTwoNamingTheSettingAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"brightness", "6"}, "brightness: 0-5"},
        {{"speed", "-1"}, "speed: 0-4"},
        {{"direction", "up"}, "direction: first or second"},
        {{"colour", "12345"}, "colour: RRGGBB"},
        {{"hue", "pink"}, "hue: red, yellow, green or blue"},
        {{"rate", "2000"}, "rate: 1000, 500, 250 or 125"},
        {{"brightness", "2", "mode", "19"}, "mode: one of the effects"}, // 19 is not listed
        {{"brightness"}, "SETTING VALUE pairs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"lighting", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessOutcome r = Ctl(args);
        EXPECT_EQ(r.exit, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(Writes().empty()) << c.message;
    }
}

TEST_F(CtlLighting, Colours_paintBaseModeAndRestore) {
    ProcessOutcome r = Ctl({"colours", "paint", "A", "0a141e", "--profile", "1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const int C = cmd::kWriteKeyColours;
    // After what every start reads (factory table, settings): one transfer of one write.
    const auto sent = Sent();
    ASSERT_GE(sent.size(), 3u);
    // Only the last three reports are compared, since every start first reads the factory table
    // and the settings.
    EXPECT_EQ(std::vector(sent.end() - 3, sent.end()),
              (std::vector<std::tuple<int, int, Bytes>>{{cmd::kBeginTransfer, 0, {}},
                                                        {C, 704, {10, 20, 30}},
                                                        {cmd::kEndTransfer, 0, {}}}));
    // The profile's first file starts as the shipped set, and only the painted key changed.
    std::ifstream shippedFile(SimKeyboard::Bin() + "/Skins/UserDengColor_3.userd");
    std::stringstream shipped;
    shipped << shippedFile.rdbuf();
    std::string expected = shipped.str();
    // The expected file is the shipped one with only the line for slot 64, key A, in [Mode0]
    // replaced, so the comparison would catch a change to any other line.
    const std::size_t line = expected.find("\n64=", expected.find("[Mode0]"));
    ASSERT_NE(line, std::string::npos);
    expected.replace(line + 1, expected.find('\n', line + 1) - line - 1, "64=10,20,30,0");
    EXPECT_EQ(UserFile(1), expected);

    r = Ctl({"colours", "base", "0000FF", "--profile", "1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto chunks = Writes();
    // A base colour rewrites the whole table in 8 write chunks.
    ASSERT_EQ(chunks.size(), 8u);
    const Bytes& first = std::get<2>(chunks[0]);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 3), (Bytes{0, 0, 255})); // Esc follows the base
    // The fourth chunk holds slots 54 to 71 at 3 bytes each, so A, slot 64, starts at byte (64 -
    // 54) × 3 = 30.
    const Bytes& a = std::get<2>(chunks[3]); // slots 54..71: A is slot 64
    EXPECT_EQ(Bytes(a.begin() + 30, a.begin() + 33), (Bytes{10, 20, 30}));
    EXPECT_NE(UserFile(1).find("jcolor=0,0,255\n"), std::string::npos);
    // The painted key keeps its colour while its neighbour takes the base colour.
    EXPECT_NE(UserFile(1).find("65=0,0,255,1\n"), std::string::npos);

    r = Ctl({"colours", "mode", "4", "--profile", "1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Writes().size(), 8u);
    EXPECT_NE(UserFile(1).find("[PRESENTMODE]\nmode=4\n"), std::string::npos);
    // Mode 10 exits with 2.
    EXPECT_EQ(Ctl({"colours", "mode", "10"}).exit, 2);

    r = Ctl({"colours", "restore", "--profile", "1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(Writes().size(), 8u);
    // Restore rewrites all 8 chunks and removes the painted colour from the user file.
    EXPECT_EQ(UserFile(1).find("64=10,20,30,0"), std::string::npos);
    // An unknown key name also exits with 2.
    EXPECT_EQ(Ctl({"colours", "paint", "Nokey", "FF0000"}).exit, 2);
}

} // namespace
} // namespace brindle
