/*
 * Tests how keyboard memory reaches profile files and the live context. It covers the store's
 * folder and snapshot paths, saving a live image over an existing snapshot, and reading all three
 * key tables and the macro area from a TestKeyboard into a file. It also covers reloading the live
 * context from the keyboard. Each test makes its own TempFolder and keyboard and checks the
 * keyboard's recorded call list for the order of reads.
 */
#include "core/config/ProfileStore.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "TestKeyboard.h"
#include "core/config/KeyboardWriter.h"
#include "core/config/ProfileFile.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"

namespace brindle {
namespace {

using test::TestKeyboard;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Each action is delayed 30 ms times its index, and its third field alternates 0 and 1. For
// example, action 3 gets 90 ms, which the round trip below expects.
MacroRecord Macro(std::u16string_view name, std::size_t actions) {
    MacroRecord m{};
    SetMacroName(m, name);
    m.playCount = 2;
    m.actionCount = static_cast<std::uint16_t>(actions);
    for (std::size_t i = 0; i < actions; ++i)
        m.actions[i] = {static_cast<std::uint32_t>(30 * i), 0x02A,
                        static_cast<std::uint16_t>(i % 2)};
    return m;
}

TEST(ProfileStore, Folder_isDocumentsPlusUserFolderAndIsCreatedOnDemand) {
    TempFolder home;
    // getenv may return null, so an unset HOME is kept as empty and restored after the test.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
    // A default store places its folder under HOME, and the directory exists by the time it is
    // checked.
    const ProfileStore store;
    EXPECT_EQ(store.Folder(), home.Path() + "/Documents/Keyweave_35B");
    EXPECT_EQ(store.SnapshotPath(2), home.Path() + "/Documents/Keyweave_35B/$Profile2");
    EXPECT_TRUE(std::filesystem::is_directory(store.Folder()));
    // Profile 2 gets a snapshot path but profile 3 gets an empty one.
    EXPECT_EQ(store.SnapshotPath(3), "");
    ::setenv("HOME", oldHome.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ProfileStore, SaveSnapshot_writesOnlyAnExistingSnapshot) {
    TempFolder dir;
    const ProfileStore store(dir.Path());
    ConfigContext live;
    InstallDefaultImage(live);
    // No snapshot file exists yet, so nothing is written and the result is 0.
    EXPECT_EQ(SaveSnapshot(live, store, 1, ContextLock::Take), 0);
    EXPECT_FALSE(std::filesystem::exists(store.SnapshotPath(1)));
    // A one-byte placeholder makes the snapshot exist, and saving then replaces it with a whole
    // ConfigImage.
    WriteBytes(store.SnapshotPath(1), {1});
    EXPECT_EQ(SaveSnapshot(live, store, 1, ContextLock::Take), 1);
    EXPECT_EQ(ReadBytes(store.SnapshotPath(1)).size(), sizeof(ConfigImage));
    EXPECT_EQ(SaveSnapshot(live, store, -1, ContextLock::Take), 0);
}

TEST(ProfileStore, ReadKeyboardToFile_givesPagesMacrosAndNoPool) {
    TempFolder dir;
    TestKeyboard keyboard;
    // Table entries take three bytes each, so entry 19 starts at byte 57.
    keyboard.tables[1][19 * 3] = 5; // A plays macro position 1
    keyboard.tables[1][19 * 3 + 1] = 1;
    keyboard.tables[1][19 * 3 + 2] = 1;
    const MacroList written = {Macro(u"one", 3), Macro(u"two", 4)};
    const std::vector<std::uint8_t> area = EncodeMacroBlock(written, true);
    std::copy(area.begin(), area.end(), keyboard.macroArea.begin());

    ASSERT_EQ(ReadKeyboardToFile(keyboard, dir.File("k.kwv"), kBuiltInFactoryKeyTable, u"Macro"),
              1);
    // All three tables are read first. Then the first 16 bytes of the macro area are read, and
    // then one read of the full encoded block length follows.
    const std::vector<std::string> reads = {"read table 0", "read table 1", "read table 2",
                                            "read macros 16",
                                            "read macros " + std::to_string(area.size())};
    EXPECT_EQ(keyboard.calls, reads);
    const std::vector<std::uint8_t> file = ReadBytes(dir.File("k.kwv"));
    // The file holds 32832 bytes of image plus 16512 per macro, with two macros here.
    ASSERT_EQ(file.size(), 32832u + 2 * 16512);
    EXPECT_EQ(CheckProfileBytes(file).result, ProfileFileResult::Valid);
    ConfigImage image;
    std::memcpy(&image, file.data(), sizeof image);
    EXPECT_EQ(image.header.poolSize, 0u);
    EXPECT_EQ(image.header.macroCount, 2);
    // The keyboard has only three tables, so page 3 of the image stays all zero.
    for (const KeyEntry& e : image.pages[3].entries)
        ASSERT_EQ(e.type | e.extraKeyId | e.payload, 0u);
    const KeyEntry& a = image.pages[1].entries[KeyCodeToIndex(0x01E)];
    EXPECT_EQ(a.type, kKeyPlayMacro);
    // Macro positions in the keyboard table become ids one higher in the file.
    EXPECT_EQ(a.payload, 2u); // position 1 = id 2
    EXPECT_EQ(image.pages[2].entries[257].extraKeyId, 0x0302);

    ConfigContext loaded;
    ASSERT_EQ(LoadProfileFile(dir.File("k.kwv"), loaded), 1);
    ASSERT_EQ(loaded.macros.size(), 2u);
    EXPECT_EQ(MacroName(loaded.macros[1]), u"two");
    EXPECT_EQ(loaded.macros[1].id, 2);
    EXPECT_EQ(loaded.macros[1].actionCount, 4);
    // The fourth action's delay is 30 × 3 = 90 ms after the round trip.
    EXPECT_EQ(loaded.macros[1].actions[3].delayMs, 90u);
}

TEST(ProfileStore, ReadKeyboardToFile_withoutMacroArea_givesNoMacros) {
    TempFolder dir;
    // The area is all 0xFF, so after the 16-byte head read no block is found and the file holds
    // only the image.
    TestKeyboard keyboard; // a fresh keyboard: the area holds no 0x55AA
    ASSERT_EQ(ReadKeyboardToFile(keyboard, dir.File("k.kwv"), kBuiltInFactoryKeyTable, u"M"), 1);
    EXPECT_EQ(ReadBytes(dir.File("k.kwv")).size(), 32832u);
    EXPECT_EQ(keyboard.calls.back(), "read macros 16");
}

TEST(ProfileStore, ReadKeyboardToFile_lengthBeyondCapacity_isCutToIt) {
    TempFolder dir;
    TestKeyboard keyboard;
    keyboard.capacity = 256;
    // The head is a marker followed by a length far larger than the capacity, so the second read
    // is limited to 256 bytes.
    const std::vector<std::uint8_t> head = {0xAA, 0x55, 0xFF, 0xFF, 1, 0, 1, 0};
    std::copy(head.begin(), head.end(), keyboard.macroArea.begin());
    EXPECT_EQ(ReadKeyboardToFile(keyboard, dir.File("k.kwv"), kBuiltInFactoryKeyTable, u"M"), 1);
    EXPECT_EQ(keyboard.calls.back(), "read macros 256");
}

TEST(ProfileStore, ReadKeyboardToFile_failures_giveZeroAndKeepTheOldFile) {
    TempFolder dir;
    WriteBytes(dir.File("k.kwv"), {7, 7});
    TestKeyboard keyboard;
    // An active profile of -1 and failing table reads must each give 0 without touching the
    // existing file.
    keyboard.active = -1;
    EXPECT_EQ(ReadKeyboardToFile(keyboard, dir.File("k.kwv"), kBuiltInFactoryKeyTable, u"M"), 0);
    keyboard.active = 0;
    keyboard.failReads = true;
    EXPECT_EQ(ReadKeyboardToFile(keyboard, dir.File("k.kwv"), kBuiltInFactoryKeyTable, u"M"), 0);
    EXPECT_EQ(ReadBytes(dir.File("k.kwv")), (std::vector<std::uint8_t>{7, 7}));
}

TEST(ProfileStore, Reload_loadsTheKeyboardOrADefaultImage) {
    TempFolder dir;
    const ProfileStore store(dir.Path());
    TestKeyboard keyboard;
    keyboard.active = 1;
    // Setting byte 24 makes entry 8 of profile 1 disabled, which shows up as entry 1 of page 1
    // after the reload.
    keyboard.tables[1][8 * 3] = 0; // Esc disabled in profile 1
    ConfigContext live;
    InstallDefaultImage(live);
    live.macros.resize(1);
    bool redrawn = false;
    // The reload reads active profile 1 into its snapshot, loads it into live, replaces the macro
    // list with the keyboard's empty one and calls the redraw callback.
    EXPECT_EQ(ReloadFromKeyboard(live, keyboard, store, kBuiltInFactoryKeyTable, u"M",
                                 [&] { redrawn = true; }),
              1);
    EXPECT_TRUE(redrawn);
    EXPECT_TRUE(std::filesystem::exists(store.SnapshotPath(1)));
    EXPECT_EQ(live.image->pages[1].entries[1].type, kKeyDisabled);
    EXPECT_TRUE(live.macros.empty());

    keyboard.failReads = true;
    // The entry is changed so the reset to default after the failed reload can be seen.
    live.image->pages[1].entries[1].type = kKeySingleKey;
    const std::vector<std::uint8_t> before = ReadBytes(store.SnapshotPath(1));
    // A failed read still leaves live with a default image and no callback.
    EXPECT_EQ(ReloadFromKeyboard(live, keyboard, store, kBuiltInFactoryKeyTable, u"M"), 0);
    ASSERT_NE(live.image, nullptr);
    EXPECT_EQ(live.image->pages[1].entries[1].type, kKeyDefault);
    EXPECT_EQ(ReadBytes(store.SnapshotPath(1)), before); // the snapshot keeps its contents
}

} // namespace
} // namespace brindle
