// The virtual keyboard's memory map and answers, driven report by report.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

#include "core/wire/Report.h"
#include "kbdsim/VirtualKeyboard.h"

namespace brindle {
namespace {

// Offset of the first data byte in an answer, used wherever a test copies or checks the data that
// a read sends back.
constexpr size_t kData = kReportPayloadOffset;

// Sends the request on the control interface. When no answer comes, the expectation fails but a
// default Report is still returned, so the caller's byte checks run instead of the test aborting.
Report Ask(VirtualKeyboard& keyboard, const Report& request) {
    const KeyboardReaction r = keyboard.HandleReport(SimInterface::kControl, request);
    EXPECT_TRUE(r.answer.has_value());
    return r.answer.value_or(Report{});
}

// One request in the command table: the command byte, the declared data length, the start address,
// and the status expected back in answer byte 7.
struct CommandCase {
    const char* name;
    uint8_t command;
    uint8_t length;
    uint16_t address;
    uint8_t status;
};

class CommandStatusTest : public ::testing::TestWithParam<CommandCase> {};

// The payload holds `length` zero bytes, so writes carry as much data as they declare. Worked
// bounds: settings read at 1 for 44 ends at 45, past 44; lighting read at 126 starts at its end;
// lighting write at 125 for 2 ends at 127, past 126; key table read at 1092 fits at 42 (1134 = 3 ×
// 378) but not at 56; macro read at 8136 for 56 ends exactly at 8192, one further does not; a
// length of 57 is refused even at address 0.
TEST_P(CommandStatusTest, Request_answersStatusAndEchoesCommand) {
    const CommandCase& c = GetParam();
    VirtualKeyboard keyboard;
    std::vector<uint8_t> payload(c.length, 0);
    const Report answer = Ask(keyboard, MakeRequest(c.command, c.length, c.address, payload));
    EXPECT_EQ(kReportId, answer[0]);
    EXPECT_EQ(c.command, answer[3]);
    EXPECT_EQ(c.status, answer[7]);
}

// Areas: settings 44, lighting 3 x 42, key tables 3 x 378, macro area 64 x 128, factory 378,
// per-key colours 3 x 512.
INSTANTIATE_TEST_SUITE_P(Commands, CommandStatusTest,
                         ::testing::Values(CommandCase{"begin", 1, 0, 0, 0},
                                           CommandCase{"end", 2, 0, 0, 0},
                                           CommandCase{"readSettings", 3, 44, 0, 0},
                                           CommandCase{"readSettingsPastEnd", 3, 44, 1, 0xFE},
                                           CommandCase{"writeSettings", 4, 44, 0, 0},
                                           CommandCase{"readLightingLastBlock", 5, 56, 84, 0},
                                           CommandCase{"readLightingOutside", 5, 56, 126, 0xFE},
                                           CommandCase{"writeLightingOneValue", 6, 1, 85, 0},
                                           CommandCase{"writeLightingPastEnd", 6, 2, 125, 0xFE},
                                           CommandCase{"readKeyTableLastChunk", 7, 42, 1092, 0},
                                           CommandCase{"readKeyTablePastEnd", 7, 56, 1092, 0xFE},
                                           CommandCase{"writeKeyTable", 8, 56, 378, 0},
                                           CommandCase{"readMacroLastBytes", 9, 56, 8136, 0},
                                           CommandCase{"readMacroPastEnd", 9, 56, 8137, 0xFE},
                                           CommandCase{"writeMacro", 10, 56, 0, 0},
                                           CommandCase{"readFactoryLastChunk", 15, 42, 336, 0},
                                           CommandCase{"readFactoryPastEnd", 15, 56, 336, 0xFE},
                                           CommandCase{"writeColoursLastKeys", 17, 54, 1402, 0},
                                           CommandCase{"writeColoursPastEnd", 17, 54, 1500, 0xFE},
                                           CommandCase{"lengthOverChunk", 7, 57, 0, 0xFE},
                                           CommandCase{"unknown11", 11, 0, 0, 0xFF},
                                           CommandCase{"unknown16", 16, 0, 0, 0xFF},
                                           CommandCase{"unknownHigh", 0x55, 0, 0, 0xFF}),
                         [](const ::testing::TestParamInfo<CommandCase>& info) {
                             // gtest turns each case name into the test's name suffix, so the
                             // names must be unique and use only letters, digits and underscores.
                             return info.param.name;
                         });

// One flipped bit in byte 1 makes the request fail its checksum. The answer still echoes the
// command, and macro byte 0 keeps its fresh 0xAA header value, showing that nothing was written.
TEST(VirtualKeyboard, BadChecksum_statusFFAndNothingWritten) {
    VirtualKeyboard keyboard;
    const std::vector<uint8_t> data(56, 0x77);
    Report request = MakeRequest(cmd::kWriteMacroArea, 56, 0, data);
    request[1] ^= 1;
    const Report answer = Ask(keyboard, request);
    EXPECT_EQ(cmd::kWriteMacroArea, answer[3]);
    EXPECT_EQ(kStatusBadRequest, answer[7]);
    EXPECT_EQ(0xAA, keyboard.Macros()[0]);
}

// Fresh settings have profile 0 in byte 10 and capacity 64 in byte 11, which gives the 8192-byte
// macro area (64 × 128). Bytes 12 to 43 list the effect codes 1 to 18, then 20, then zeros.
TEST(VirtualKeyboard, FreshMemory_settingsFactoryTablesAndEmptyMacroHeader) {
    VirtualKeyboard keyboard;
    const std::vector<uint8_t> settings = keyboard.Settings();
    ASSERT_EQ(kSettingsBlockSize, settings.size());
    EXPECT_EQ(0, settings[10]);
    EXPECT_EQ(64, settings[11]);
    std::vector<uint8_t> modes(settings.begin() + 12, settings.end());
    std::vector<uint8_t> expected(32, 0);
    // expected[0..17] becomes 1..18, so together with the 20 at index 18 this makes 19 codes
    // followed by 13 zeros.
    std::iota(expected.begin(), expected.begin() + 18, 1);
    expected[18] = 20;
    EXPECT_EQ(expected, modes);

    const std::vector<uint8_t> factory = keyboard.FactoryTable();
    ASSERT_EQ(kKeyTableSize, factory.size());
    // Returns the three bytes of one key position; the 378 bytes of a table hold positions 0 to
    // 125.
    auto at = [&](size_t position) {
        return std::vector<uint8_t>(factory.begin() + position * 3,
                                    factory.begin() + position * 3 + 3);
    };
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0}), at(0));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), at(119));
    EXPECT_EQ((std::vector<uint8_t>{5, 2, 2}), at(53));
    EXPECT_EQ((std::vector<uint8_t>{3, 0xB6, 0}), at(112));
    EXPECT_EQ((std::vector<uint8_t>{3, 0xCD, 0}), at(120));
    EXPECT_EQ((std::vector<uint8_t>{2, 2, 0x63}), at(125));
    // Every profile's key table starts as a copy of the factory table.
    for (int p = 0; p < kProfileCount; ++p)
        EXPECT_EQ(factory, keyboard.KeyTable(p));

    const std::vector<uint8_t> macros = keyboard.Macros();
    ASSERT_EQ(8192u, macros.size());
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 0x55, 16, 0, 0, 0, 0, 0}),
              std::vector<uint8_t>(macros.begin(), macros.begin() + 8));
}

// With 2 capacity units, byte 11 reads 2 and the macro area is 2 × 128 = 256 bytes. The two modes
// fill bytes 12 and 13, and the rest is zero. A 56-byte read at 201 would end at 257, one past the
// area, while one at 200 would just fit.
TEST(VirtualKeyboard, CapacityAndModesOptions_shapeSettingsAndMacroArea) {
    VirtualKeyboard keyboard({.capacityUnits = 2, .modes = {3, 20}});
    EXPECT_EQ(2, keyboard.Settings()[11]);
    EXPECT_EQ(3, keyboard.Settings()[12]);
    EXPECT_EQ(20, keyboard.Settings()[13]);
    EXPECT_EQ(0, keyboard.Settings()[14]);
    EXPECT_EQ(256u, keyboard.Macros().size());
    EXPECT_EQ(0xFE, Ask(keyboard, MakeRequest(cmd::kReadMacroArea, 56, 201))[7]);
}

// Profile 1's table starts at address 1 × 378. With 56-byte payloads the offsets are 0, 56 … 336,
// and the last chunk is 42 bytes, ending exactly at 378.
TEST(VirtualKeyboard, ChunkedKeyTableWrite_readsBackAndLeavesOtherProfiles) {
    VirtualKeyboard keyboard;
    std::vector<uint8_t> table(kKeyTableSize);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i * 7 + 1);
    const int profile = 1;
    for (size_t offset = 0; offset < kKeyTableSize; offset += kReportPayloadSize) {
        // Clamps the final chunk so that no request runs into profile 2's table.
        const size_t n = std::min(kReportPayloadSize, kKeyTableSize - offset);
        const Report answer =
            Ask(keyboard, MakeRequest(cmd::kWriteKeyTable, static_cast<uint8_t>(n),
                                      static_cast<uint16_t>(profile * kKeyTableSize + offset),
                                      std::span<const uint8_t>(table.data() + offset, n)));
        ASSERT_EQ(0, answer[7]) << "chunk at " << offset;
    }
    std::vector<uint8_t> read(kKeyTableSize);
    for (size_t offset = 0; offset < kKeyTableSize; offset += kReportPayloadSize) {
        const size_t n = std::min(kReportPayloadSize, kKeyTableSize - offset);
        const Report answer =
            Ask(keyboard, MakeRequest(cmd::kReadKeyTable, static_cast<uint8_t>(n),
                                      static_cast<uint16_t>(profile * kKeyTableSize + offset)));
        ASSERT_EQ(0, answer[7]);
        // Copies only the n data bytes that were asked for into the matching place in the
        // read-back table.
        std::copy_n(answer.begin() + kData, n, read.begin() + offset);
    }
    EXPECT_EQ(table, read);
    // Profiles 0 and 2 still equal the factory table, so the address offset reached profile 1
    // alone.
    EXPECT_EQ(keyboard.FactoryTable(), keyboard.KeyTable(0));
    EXPECT_EQ(keyboard.FactoryTable(), keyboard.KeyTable(2));
}

// A settings write takes bytes 0 and 10 from the block but ignores the 9 in byte 11 and the 99 in
// byte 12, which read back as 64 and 1.
TEST(VirtualKeyboard, SettingsWrite_changesProfileKeepsKeyboardBytes) {
    VirtualKeyboard keyboard;
    std::vector<uint8_t> block = keyboard.Settings();
    block[0] = 0x11;
    block[10] = 2;
    block[11] = 9;  // the macro capacity is the keyboard's own
    block[12] = 99; // and so are its effect codes
    EXPECT_EQ(0, Ask(keyboard, MakeRequest(cmd::kWriteSettings, 44, 0, block))[7]);
    const std::vector<uint8_t> now = keyboard.Settings();
    EXPECT_EQ(0x11, now[0]);
    EXPECT_EQ(2, now[10]);
    EXPECT_EQ(64, now[11]);
    EXPECT_EQ(1, now[12]);

    block[10] = 3; // no such profile
    // Profile 3 is refused with 0xFE, and byte 10 keeps the 2 written before.
    EXPECT_EQ(0xFE, Ask(keyboard, MakeRequest(cmd::kWriteSettings, 44, 0, block))[7]);
    EXPECT_EQ(2, keyboard.Settings()[10]);
}

TEST(VirtualKeyboard, LightingRead_alwaysFiftySixBytesZeroPastTheArea) {
    VirtualKeyboard keyboard;
    const std::vector<uint8_t> value = {4};
    // Address 2 × 42 + 1 = 85 is the second byte of profile 2's 42-byte lighting block.
    Ask(keyboard, MakeRequest(cmd::kWriteLighting, 1, 2 * 42 + 1, value));
    const Report answer = Ask(keyboard, MakeRequest(cmd::kReadLighting, 1, 84));
    EXPECT_EQ(1, answer[kData]);     // mode of profile 2
    EXPECT_EQ(4, answer[kData + 1]); // the brightness just written
    // The read asked for 1 byte at 84 but got 56: profile 2's 42 bytes, then 14 zeros, because the
    // area ends at 126.
    for (size_t i = 42; i < 56; ++i)
        EXPECT_EQ(0, answer[kData + i]);
}

struct FaultCase {
    const char* name;
    KeyboardFaults faults;
    // What the first three requests see: -1 no answer, else the answer's command byte and status.
    std::vector<std::pair<int, int>> seen;
    int leavesAt; // index of the request after which the keyboard leaves, -1 none
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// The faults are set before the first request, and every request is an identical settings read, so
// any difference between answers comes from the fault counters. In echo1, 0x83 is command 3 with
// bit 0x80 set; in statusFE1, statusValue replaces the default 0xFF.
TEST_P(FaultTest, Faults_applyToTheNextRequestsOnly) {
    const FaultCase& c = GetParam();
    VirtualKeyboard keyboard;
    keyboard.SetFaults(c.faults);
    for (size_t i = 0; i < c.seen.size(); ++i) {
        const KeyboardReaction r =
            keyboard.HandleReport(SimInterface::kControl, MakeRequest(cmd::kReadSettings, 44, 0));
        if (c.seen[i].first < 0) {
            EXPECT_FALSE(r.answer.has_value()) << "request " << i;
        } else {
            ASSERT_TRUE(r.answer.has_value()) << "request " << i;
            EXPECT_EQ(c.seen[i].first, (*r.answer)[3]) << "request " << i;
            EXPECT_EQ(c.seen[i].second, (*r.answer)[7]) << "request " << i;
        }
        // Checking `leave` on every request shows it is raised only on the request at index
        // leavesAt. For unplugAfter2 that is the second request, whose answer is still normal.
        EXPECT_EQ(static_cast<int>(i) == c.leavesAt, r.leave) << "request " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"drop2", {.dropAnswers = 2}, {{-1, 0}, {-1, 0}, {3, 0}}, -1},
                      FaultCase{"echo1", {.wrongEcho = 1}, {{0x83, 0}, {3, 0}, {3, 0}}, -1},
                      FaultCase{"statusFF2", {.badStatus = 2}, {{3, 0xFF}, {3, 0xFF}, {3, 0}}, -1},
                      FaultCase{"statusFE1",
                                {.badStatus = 1, .statusValue = kStatusOutOfRange},
                                {{3, 0xFE}, {3, 0}},
                                -1},
                      FaultCase{"unplugAfter2", {.unplugAfter = 2}, {{3, 0}, {3, 0}, {3, 0}}, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The first request is dropped and not counted. Counting only answered requests, the first, third
// and fifth answers carry the delay: -1, 1100, 0, 1100, 0, 1100.
TEST(VirtualKeyboard, DelayEvery_makesEveryKthAnswerLate_theNextOneFirst) {
    VirtualKeyboard keyboard;
    keyboard.SetFaults({.dropAnswers = 1, .delayMs = 1100, .delayEvery = 2});
    std::vector<int> delays;
    for (int i = 0; i < 6; ++i) {
        const KeyboardReaction r =
            keyboard.HandleReport(SimInterface::kControl, MakeRequest(cmd::kReadSettings, 44, 0));
        // -1 marks a missing answer so that it is not confused with an on-time answer whose delay
        // is 0.
        delays.push_back(r.answer ? r.delayMs : -1);
    }
    // A request without an answer is not counted.
    EXPECT_EQ(delays, (std::vector<int>{-1, 1100, 0, 1100, 0, 1100}));
}

// A boot-mode report carries its command in bytes 3 and 4 and is neither checked nor answered; the
// keyboard only signals that it leaves.
TEST(VirtualKeyboard, BootModeReport_noAnswerAndLeaves) {
    VirtualKeyboard keyboard;
    Report boot{};
    boot[0] = kReportId;
    boot[3] = cmd::kBootMode;
    boot[4] = cmd::kBootMode; // no checksum on this one
    const KeyboardReaction r = keyboard.HandleReport(SimInterface::kControl, boot);
    EXPECT_FALSE(r.answer.has_value());
    EXPECT_TRUE(r.leave);
}

// Two bytes arriving on the lock interface become the bank status and are logged in hex. The log
// keeps one entry per report in arrival order, tagged by interface.
TEST(VirtualKeyboard, LockStatusAndLog_recordWhatArrived) {
    VirtualKeyboard keyboard;
    const uint8_t bank[2] = {5, 3};
    keyboard.HandleReport(SimInterface::kLocks, bank);
    keyboard.HandleReport(SimInterface::kControl, MakeRequest(cmd::kBeginTransfer, 0, 0));
    EXPECT_EQ((std::vector<uint8_t>{5, 3}), keyboard.BankStatus());
    const std::vector<std::string> log = keyboard.Log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("locks 05 03", log[0]);
    // rfind with position 0 can only match at the start, so this is a prefix check on the control
    // entry.
    EXPECT_EQ(0u, log[1].rfind("control 04 01 00 01 00 00 00 00 00", 0));
    keyboard.ClearLog();
    EXPECT_TRUE(keyboard.Log().empty());
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array. Each test
        // gets its own directory, and TearDown removes it along with the state file.
        char pattern[] = "/tmp/kbdsim-state-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/state.bin";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
    std::string path_;
};

// The write at 8136 covers the last 56 bytes, so byte 8191 is 0x5A. The 3 colour bytes at 1024
// include index 1026. The inner scope destroys the first keyboard before a second one reads the
// file, and SaveIfChanged returns true because memory changed.
TEST_F(StateFileTest, SaveThenLoad_memorySurvivesRestart) {
    {
        VirtualKeyboard keyboard({.stateFile = path_});
        const std::vector<uint8_t> data(56, 0x5A);
        Ask(keyboard, MakeRequest(cmd::kWriteMacroArea, 56, 8136, data));
        Ask(keyboard, MakeRequest(cmd::kWriteKeyColours, 3, 1024, data));
        keyboard.SwitchProfile(2);
        const uint8_t bank[2] = {5, 3};
        keyboard.HandleReport(SimInterface::kLocks, bank);
        ASSERT_TRUE(keyboard.SaveIfChanged());
    }
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
    VirtualKeyboard again({.stateFile = path_});
    std::string problem;
    ASSERT_TRUE(again.Load(&problem)) << problem;
    EXPECT_EQ(2, again.Settings()[10]);
    EXPECT_EQ(0x5A, again.Macros()[8191]);
    EXPECT_EQ(0x5A, again.Colours()[1026]);
    EXPECT_EQ((std::vector<uint8_t>{5, 3}), again.BankStatus());
}

// A missing file still counts as a successful load with fresh memory. A file of text fails with a
// message, and memory stays fresh, its macro header still 0xAA.
TEST_F(StateFileTest, CorruptOrMissingFile_freshMemory) {
    VirtualKeyboard missing({.stateFile = path_});
    EXPECT_TRUE(missing.Load());
    // The temporary stream writes and closes its file before the next statement runs.
    std::ofstream(path_) << "not a keyboard";
    VirtualKeyboard corrupt({.stateFile = path_});
    std::string problem;
    EXPECT_FALSE(corrupt.Load(&problem));
    EXPECT_NE(std::string::npos, problem.find("not a virtual keyboard state file"));
    EXPECT_EQ(0xAA, corrupt.Macros()[0]);
}

// The file comes from a 512-byte macro area (4 × 128), but the loading keyboard keeps its own 128
// bytes and its own capacity byte. Byte 100 lies within that part and carries over.
TEST_F(StateFileTest, FileFromLargerKeyboard_macroAreaKeepsOwnSize) {
    {
        VirtualKeyboard big({.capacityUnits = 4, .stateFile = path_});
        const std::vector<uint8_t> data(1, 0x42);
        Ask(big, MakeRequest(cmd::kWriteMacroArea, 1, 100, data));
        ASSERT_TRUE(big.Save());
    }
    VirtualKeyboard small({.capacityUnits = 1, .stateFile = path_});
    ASSERT_TRUE(small.Load());
    EXPECT_EQ(128u, small.Macros().size());
    EXPECT_EQ(0x42, small.Macros()[100]);
    EXPECT_EQ(1, small.Settings()[11]);
}

} // namespace
} // namespace brindle
