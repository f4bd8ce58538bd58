// The user lighting mode files and vara.ini: defaults, the lines each write leaves, restoring.
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "core/lighting/LightingModel.h"
#include "core/lighting/LightingSwitch.h"
#include "core/lighting/UserModeFiles.h"
#include "core/platform/AtomicFile.h"

namespace brindle {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Reads the file as raw bytes, so line ends such as \r\n are compared exactly.
std::string Text(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& text) {
    // Parent folders are made first, so a file can be planted in a folder not yet created.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

class UserModeFilesTest : public ::testing::Test {
protected:
    TempFolder dir;
    // The first path is the folder of per-profile files, the second the default set.
    // ProfileFile(1) then names user/UserDengColor_1.userd inside the temp folder.
    UserModeFiles files{dir.File("user"), dir.File("skins/UserDengColor_3.userd")};
};

TEST_F(UserModeFilesTest, NoFiles_everyValueReadsAsItsDefault) {
    EXPECT_EQ(files.ReadCurrentUserMode(0), 0);
    // A missing name reads as the text "0", not as empty.
    for (int n = 0; n < kUserModeCount; ++n)
        EXPECT_EQ(files.ReadUserModeName(0, n), u"0");
    LightingModel m;
    m.user.tool = UserTool::BaseColour;
    // Loading resets the tool to PaintColour and both colours to black, whatever the model held
    // before.
    m.LoadUserMode(files);
    EXPECT_EQ(m.user.tool, UserTool::PaintColour);
    EXPECT_EQ(m.user.baseColour, kBlack);
    EXPECT_EQ(m.user.paintColour, kBlack);
    const std::vector<uint8_t> bytes = m.KeyColourBytes();
    for (const KeySlot& k : kKeySlotTable)
        EXPECT_EQ(bytes[size_t(k.slot) * 3], 255) << "slot " << int(k.slot);
    EXPECT_EQ(bytes[kFnSlot * 3], 255);
    EXPECT_EQ(bytes[kFnSlot * 3 + 1], 0);
    EXPECT_EQ(bytes[kExtraKeySlot * 3], 0); // the extra keys are not in the file
    EXPECT_TRUE(m.keyColours.BaseFlag(0, 1058));
}

TEST_F(UserModeFilesTest, Writes_leaveTheLinesOfTheFormatAndKeepEveryOtherLine) {
    const std::string path = files.ProfileFile(1);
    EXPECT_EQ(path, dir.File("user/UserDengColor_1.userd"));
    // The comment line and the name 0=Day must survive the writes below; the 64 line is replaced
    // in place.
    WriteText(path, "; mine\r\n[MODENAME]\r\n0=Day\r\n[Mode2]\r\n64=1,1,1,1\r\n");
    ASSERT_TRUE(files.WriteUserModeName(1, 3, u"Night"));
    ASSERT_TRUE(files.WriteKeySlot(1, 2, 64, {{10, 20, 30}, false}));
    UserModeState s;
    s.tool = UserTool::BaseColour;
    s.baseColour = {0, 0, 255};
    s.paintColour = {255, 255, 0};
    ASSERT_TRUE(files.WriteUserModeTools(1, 2, s));
    ASSERT_TRUE(files.WriteCurrentUserMode(1, 2));
    // The new name follows the last line of [MODENAME], and followsBase false is written as 0.
    // tool=1 is BaseColour, jcolor the base colour and color the paint colour. [PRESENTMODE],
    // absent before, is added at the end.
    EXPECT_EQ(Text(path), "; mine\r\n[MODENAME]\r\n0=Day\r\n3=Night\r\n[Mode2]\r\n64=10,20,30,0\r\n"
                          "tool=1\r\njcolor=0,0,255\r\ncolor=255,255,0\r\n"
                          "[PRESENTMODE]\r\nmode=2\r\n");
    UserModeState back;
    files.ReadUserModeTools(1, 2, back);
    EXPECT_EQ(back.tool, UserTool::BaseColour);
    EXPECT_EQ(back.baseColour, (Rgb{0, 0, 255}));
    EXPECT_EQ(files.ReadUserModeName(1, 3), u"Night");
    // An empty name is stored empty and reads back empty.
    ASSERT_TRUE(files.WriteUserModeName(1, 3, u""));
    EXPECT_EQ(files.ReadUserModeName(1, 3), u"");
}

TEST_F(UserModeFilesTest, CurrentModeOutsideTheList_readsThatModesSection) {
    // Lines ending in \n alone still parse. The stored current mode 12 is taken as is, and its
    // section gives the paint colour and slot 70's colour.
    WriteText(files.ProfileFile(0), "[PRESENTMODE]\nmode=12\n[Mode12]\ncolor=1,2,3\n70=0,9,0,0\n");
    LightingModel m;
    m.LoadUserMode(files);
    EXPECT_EQ(m.user.current, 12);
    EXPECT_EQ(m.user.paintColour, (Rgb{1, 2, 3}));
    EXPECT_EQ(m.keyColours.Colour(0, 70), (Rgb{0, 9, 0}));
    EXPECT_FALSE(m.keyColours.BaseFlag(0, 1064)); // J
}

TEST_F(UserModeFilesTest, FreshInstall_startsFromTheDefaultSet) {
    const std::string shipped = "[PRESENTMODE]\r\nmode=2\r\n[MODENAME]\r\n0=Aurora\r\n"
                                "1=Ember\r\n[Mode2]\r\njcolor=0,0,255\r\n64=255,255,0,0\r\n";
    WriteText(files.DefaultFile(), shipped);
    // With no profile file yet, reads fall back to the default set.
    EXPECT_EQ(files.ReadUserModeName(1, 0), u"Aurora");
    EXPECT_EQ(files.ReadCurrentUserMode(1), 2);
    UserModeState state;
    files.ReadUserModeTools(1, 2, state);
    EXPECT_EQ(state.baseColour, (Rgb{0, 0, 255}));
    EXPECT_EQ(files.ReadKeySlots(1, 2)[64].colour, (Rgb{255, 255, 0}));
    EXPECT_FALSE(std::filesystem::exists(files.ProfileFile(1))); // reading writes nothing
    // The first write starts the profile's own file from the set and changes only its line.
    ASSERT_TRUE(files.WriteKeySlot(1, 2, 65, {{1, 2, 3}, false}));
    // The started copy brings along lines the write did not touch, names and the current mode
    // included, while the set itself stays as shipped.
    EXPECT_EQ(files.ReadUserModeName(1, 1), u"Ember");
    EXPECT_EQ(files.ReadCurrentUserMode(1), 2);
    EXPECT_EQ(files.ReadKeySlot(1, 2, 64).colour, (Rgb{255, 255, 0}));
    EXPECT_EQ(files.ReadKeySlot(1, 2, 65).colour, (Rgb{1, 2, 3}));
    EXPECT_EQ(Text(files.DefaultFile()), shipped);
    // The profile's own file wins from then on; the other profiles still read the set.
    ASSERT_TRUE(files.WriteUserModeName(1, 0, u"Night"));
    EXPECT_EQ(files.ReadUserModeName(1, 0), u"Night");
    EXPECT_EQ(files.ReadUserModeName(0, 0), u"Aurora");
}

TEST_F(UserModeFilesTest, RestoreUserModes_copiesTheDefaultSetOrLeavesAnEmptyFile) {
    WriteText(files.ProfileFile(2), "[MODENAME]\n0=Mine\n");
    ASSERT_TRUE(files.RestoreUserModes(2)); // no default set: an empty file
    EXPECT_EQ(Text(files.ProfileFile(2)), "");
    // The emptied file reads as defaults again, the name giving "0".
    EXPECT_EQ(files.ReadUserModeName(2, 0), u"0");
    std::filesystem::create_directories(dir.File("skins"));
    WriteText(files.DefaultFile(), "[MODENAME]\r\n0=Aurora\r\n");
    ASSERT_TRUE(files.RestoreUserModes(2));
    // With a set present, the restore copies it byte for byte, \r\n kept.
    EXPECT_EQ(Text(files.ProfileFile(2)), "[MODENAME]\r\n0=Aurora\r\n");
    // A new file is the user's own: only the user reads it.
    ASSERT_TRUE(files.RestoreUserModes(0));
    EXPECT_EQ(std::filesystem::status(files.ProfileFile(0)).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A save killed at any moment leaves the old or the new file whole: every key of the mode in one
// colour, never a mix or a file cut short; the killed saves' temporary files go with the next save
// once they are a minute old.
TEST_F(UserModeFilesTest, SaveKilledAnywhere_leavesAWholeFile) {
    const KeySlotColour red{{255, 0, 0}, false};
    const KeySlotColour blue{{0, 0, 255}, false};
    // Slots 0..125 match the 126 entries ReadKeySlots returns, so a whole-mode check sees every
    // slot.
    auto allSlots = [](KeySlotColour colour) {
        std::vector<KeySlotWrite> writes;
        for (int slot = 0; slot < 126; ++slot)
            writes.push_back({slot, colour});
        return writes;
    };
    // The name line is written once, before the rounds; each round checks that it survives every
    // interrupted rewrite.
    ASSERT_TRUE(files.WriteUserModeName(0, 4, u"Evening"));
    ASSERT_TRUE(files.WriteKeySlots(0, 4, allSlots(red)));
    for (int round = 0; round < 10; ++round) {
        int ready[2];
        // The pipe holds the parent until the child has built both write lists, so the kill lands
        // during saves rather than during setup.
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            const std::vector<KeySlotWrite> redSlots = allSlots(red), blueSlots = allSlots(blue);
            (void)!write(ready[1], "x", 1);
            // The child alternates blue and red saves without end. Only SIGKILL stops it, so it
            // never returns into the test body.
            for (int n = 0;; ++n)
                files.WriteKeySlots(0, 4, n % 2 == 0 ? blueSlots : redSlots);
        }
        close(ready[1]);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        // The wait grows by 500 microseconds each round, from 0 to 4500, to stop the save at
        // different points.
        usleep(static_cast<useconds_t>(500 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Reaping the child makes sure it has stopped before the file is read.
        waitpid(child, &status, 0);
        const std::array<KeySlotColour, 126> slots = files.ReadKeySlots(0, 4);
        const bool allRed = std::all_of(slots.begin(), slots.end(), [&](const KeySlotColour& c) {
            return c.colour == red.colour && !c.followsBase;
        });
        const bool allBlue = std::all_of(slots.begin(), slots.end(), [&](const KeySlotColour& c) {
            return c.colour == blue.colour && !c.followsBase;
        });
        EXPECT_TRUE(allRed || allBlue) << "round " << round;
        EXPECT_EQ(files.ReadUserModeName(0, 4), u"Evening") << "round " << round;
    }
    const std::string folder = dir.File("user");
    // Back-dating every entry by 61 seconds makes any leftover temporary file older than a minute,
    // so the next save must remove it.
    const timespec old[2] = {{time(nullptr) - 61, 0}, {time(nullptr) - 61, 0}};
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        utimensat(AT_FDCWD, entry.path().c_str(), old, 0);
    ASSERT_TRUE(files.WriteCurrentUserMode(0, 4));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().rfind(kTempFilePrefix, 0), std::string::npos)
            << entry.path();
}

// Traced through the cases, ParseKeySlotValue trims spaces around fields and clamps each colour to
// 0..255, 99999999999999 included. It reads any non-zero fourth field as following the base and
// fills missing fields with 0. A field that is not a number gives all zeros.
TEST(UserModeValues, MalformedValuesReadSafely) {
    struct Case {
        std::u16string text;
        KeySlotColour value;
    } cases[] = {
        {u"1,2,3,0", {{1, 2, 3}, false}},
        {u" 1, 2 ,3,7", {{1, 2, 3}, true}},
        {u"300,-4,3,1", {{255, 0, 3}, true}},
        {u"9", {{9, 0, 0}, false}},
        {u"x,1,1,1", {{0, 0, 0}, false}},
        {u"", {{0, 0, 0}, false}},
        {u"99999999999999,1,1,1", {{255, 1, 1}, true}},
    };
    for (const Case& c : cases) {
        const KeySlotColour v = ParseKeySlotValue(c.text);
        EXPECT_EQ(v.colour, c.value.colour);
        EXPECT_EQ(v.followsBase, c.value.followsBase);
    }
    EXPECT_EQ(FormatKeySlotValue({{10, 20, 30}, false}), u"10,20,30,0");
}

TEST(LightingSwitchFile, OnlyOneMeansOn) {
    TempFolder dir;
    const std::string vara = UserSettingsFile(dir.Path());
    // A missing file reads as off.
    EXPECT_FALSE(ReadLightingSwitch(vara));
    ASSERT_TRUE(WriteLightingSwitch(vara, true));
    // A new file gets a [KEYCOLOR] section with \n line ends.
    EXPECT_EQ(Text(vara), "[KEYCOLOR]\nDengCheck=1\n");
    EXPECT_TRUE(ReadLightingSwitch(vara));
    WriteText(vara, "[KEYCOLOR]\nDengCheck=2\n");
    // Only the exact value 1 reads as on; 2 reads as off.
    EXPECT_FALSE(ReadLightingSwitch(vara));
}

} // namespace
} // namespace brindle
