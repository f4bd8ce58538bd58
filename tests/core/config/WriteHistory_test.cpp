// The history of keyboard writes on disk: entries named by time and operation, private files, the
// newest 30 kept, saves that a kill cannot leave half done, and folders that cannot take an entry.
#include "core/config/WriteHistory.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "core/config/FactoryKeyTable.h"
#include "core/config/ProfileFile.h"
#include "core/config/ProfileStore.h"

namespace brindle {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

// What a keyboard might hold: each table filled with `fill`, and a macro block of one macro.
KeyboardContents Contents(uint8_t fill) {
    KeyboardContents c;
    for (auto& table : c.tables)
        table.fill(fill);
    c.macroArea = {0xAA, 0x55, 24, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 0, 1, 0, 1, 0, 0, 0};
    return c;
}

std::vector<uint8_t> ProfileBytes(const KeyboardContents& c) {
    return EncodeKeyboardContents(c, FactoryKeyTable::Current(), u"Macro");
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(WriteHistory, Record_savesPrivateFilesNamedByTimeAndOperation_listedNewestFirst) {
    TempFolder dir;
    const WriteHistory history(dir / "data/Brindle/history");
    const KeyboardContents before = Contents(7);
    const auto first = history.Record(KeyboardWrite::Apply, 1, before, ProfileBytes(before));
    ASSERT_TRUE(first.has_value());
    const auto second =
        history.Record(KeyboardWrite::MacroSet, 2, Contents(8), ProfileBytes(Contents(8)));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(history.Describe(*second, CompareContents(Contents(8), before)));

    EXPECT_EQ(ModeOf(history.Folder()), 0700u);
    for (const auto& item : fs::directory_iterator(history.Folder()))
        EXPECT_EQ(ModeOf(item.path()), 0600u) << item.path();
    const std::vector<HistoryEntry> entries = history.List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, "macro-set");
    EXPECT_EQ(entries[0].profile, 2);
    EXPECT_EQ(entries[1].operation, "apply");
    EXPECT_EQ(entries[1].profile, 1);
    EXPECT_FALSE(entries[1].change.has_value()); // its write has not ended
    ASSERT_TRUE(entries[0].change.has_value());
    EXPECT_EQ(entries[0].change->keys, (std::array<int, 3>{126, 126, 126}));
    EXPECT_EQ(DescribeChange(entries[0].change),
              "126 keys in profile 0, 126 in profile 1, 126 in profile 2");
    // "20261212-212103-123-apply": the name sorts by time.
    EXPECT_EQ(entries[1].stem.size(), std::string("20261212-212103-123-apply").size());
    EXPECT_LT(entries[1].stem, entries[0].stem);

    // The bytes come back as they were; the profile file is one a user can import.
    KeyboardContents back;
    ASSERT_TRUE(WriteHistory::ReadContents(entries[1], back));
    EXPECT_EQ(back, before);
    EXPECT_EQ(ValidateProfileFile(entries[1].file), ProfileFileResult::Valid);
}

TEST(WriteHistory, DescribeChange_saysWhatChanged) {
    WriteChange keysAndMacros;
    keysAndMacros.keys = {0, 3, 0};
    keysAndMacros.macrosBefore = 2;
    keysAndMacros.macrosAfter = 3;
    keysAndMacros.macrosChanged = true;
    WriteChange oneKey;
    oneKey.keys = {1, 0, 0};
    WriteChange macroEdited;
    macroEdited.macrosBefore = macroEdited.macrosAfter = 4;
    macroEdited.macrosChanged = true;
    EXPECT_EQ(DescribeChange(keysAndMacros), "3 keys in profile 1; macros 2 -> 3");
    EXPECT_EQ(DescribeChange(oneKey), "1 key in profile 0");
    EXPECT_EQ(DescribeChange(macroEdited), "macros changed (4)");
    EXPECT_EQ(DescribeChange(WriteChange{}), "nothing changed");
    EXPECT_EQ(DescribeChange(std::nullopt), "not known");
}

TEST(WriteHistory, ManyWrites_keepTheNewest30) {
    TempFolder dir;
    const WriteHistory history(dir / "history");
    std::vector<std::string> stems;
    for (int i = 0; i < 35; ++i) {
        const KeyboardContents c = Contents(static_cast<uint8_t>(i));
        const auto entry = history.Record(KeyboardWrite::Assign, 0, c, ProfileBytes(c));
        ASSERT_TRUE(entry.has_value()) << i;
        stems.push_back(entry->stem);
    }
    const std::vector<HistoryEntry> entries = history.List();
    ASSERT_EQ(entries.size(), kHistoryEntriesKept);
    // Newest first; the five oldest and every file of theirs are gone.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].stem, stems[34 - i]);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(history.Folder()))
        ++files;
    EXPECT_EQ(files, 3 * kHistoryEntriesKept);
    KeyboardContents oldestKept;
    ASSERT_TRUE(WriteHistory::ReadContents(entries.back(), oldestKept));
    EXPECT_EQ(oldestKept, Contents(5));
}

TEST(WriteHistory, FolderThatCannotTakeAnEntry_refusesWithTheReason) {
    TempFolder dir;
    // A file where the folder should be: refused for root as well.
    dir.Write("history", "in the way");
    const WriteHistory blocked(dir / "history");
    std::string problem;
    const KeyboardContents c = Contents(1);
    EXPECT_FALSE(blocked.Record(KeyboardWrite::Apply, 0, c, ProfileBytes(c), &problem));
    EXPECT_NE(problem.find(dir / "history"), std::string::npos) << problem;
    EXPECT_TRUE(blocked.List().empty());

    // A folder others may write into is not trusted with the user's keyboard contents.
    fs::create_directories(dir / "shared");
    ::chmod((dir / "shared").c_str(), 0777);
    problem.clear();
    EXPECT_FALSE(
        WriteHistory(dir / "shared").Record(KeyboardWrite::Apply, 0, c, ProfileBytes(c), &problem));
    EXPECT_FALSE(problem.empty());

    if (::geteuid() != 0) { // root writes into read-only folders
        fs::create_directories(dir / "readonly");
        ::chmod((dir / "readonly").c_str(), 0500);
        EXPECT_FALSE(
            WriteHistory(dir / "readonly").Record(KeyboardWrite::Apply, 0, c, ProfileBytes(c)));
        ::chmod((dir / "readonly").c_str(), 0700);
    }
}

// Records killed at any moment leave only whole entries (the profile file of an entry is saved
// last), and the temporary files of killed saves go with the next record once a minute old.
TEST(WriteHistory, RecordsKilledAnywhere_leaveOnlyWholeEntries) {
    TempFolder dir;
    const WriteHistory history(dir / "history");
    for (int round = 0; round < 8; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (int i = 0;; ++i) {
                const KeyboardContents c = Contents(static_cast<uint8_t>(i));
                (void)history.Record(KeyboardWrite::Import, 0, c, ProfileBytes(c));
                if (i == 2)
                    (void)!::write(ready[1], "x", 1);
            }
        }
        ::close(ready[1]);
        char x;
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(700 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::vector<HistoryEntry> entries = history.List();
        EXPECT_LE(entries.size(), kHistoryEntriesKept + 1) << "round " << round;
        for (const HistoryEntry& e : entries) {
            EXPECT_EQ(ValidateProfileFile(e.file), ProfileFileResult::Valid) << e.file;
            KeyboardContents back;
            EXPECT_TRUE(WriteHistory::ReadContents(e, back)) << e.file;
        }
    }
    const timespec old[2] = {{::time(nullptr) - 61, 0}, {::time(nullptr) - 61, 0}};
    for (const auto& item : fs::directory_iterator(history.Folder()))
        ::utimensat(AT_FDCWD, item.path().c_str(), old, 0);
    const KeyboardContents c = Contents(9);
    ASSERT_TRUE(history.Record(KeyboardWrite::Import, 0, c, ProfileBytes(c)));
    // No temporary file and no file of an entry that is not listed is left (an entry may lack
    // its .info file: killed before its write ended).
    const std::vector<HistoryEntry> entries = history.List();
    EXPECT_LE(entries.size(), kHistoryEntriesKept);
    std::set<std::string> stems;
    for (const HistoryEntry& e : entries)
        stems.insert(e.stem);
    for (const auto& item : fs::directory_iterator(history.Folder()))
        EXPECT_TRUE(stems.count(item.path().stem().string())) << item.path();
}

} // namespace
} // namespace brindle
