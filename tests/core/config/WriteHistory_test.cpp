// The history of keyboard writes on disk: entries named by time and operation, private files, the
// newest 30 kept, saves that a kill cannot leave half done, and folders that cannot take an entry;
// lighting entries and the record of the keyboard's colours beside them.
#include "core/config/WriteHistory.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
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

TEST(WriteHistory, LightingEntry_roundTripsBesideKeyEntries_malformedFilesAreRefused) {
    TempFolder temp;
    const WriteHistory history(temp.Path() + "/history");
    ASSERT_TRUE(history.Record(KeyboardWrite::Apply, 0, Contents(1), ProfileBytes(Contents(1))));
    LightingContents saved;
    HistoryLightingBlocks blocks{};
    blocks[1].fill(7);
    saved.blocks = blocks;
    saved.colourProfile = 2;
    saved.firstKey = 4;
    saved.coloursKnown = true;
    saved.colourBytes = {1, 2, 3, 4, 5, 6};
    const std::optional<HistoryEntry> entry =
        history.RecordLighting(KeyboardWrite::Lighting, 1, saved);
    ASSERT_TRUE(entry.has_value());
    WriteChange change;
    change.lighting = "brightness, speed";
    ASSERT_TRUE(history.Describe(*entry, change));

    // Listed with the key-table entry, newest first, with what it changed.
    const std::vector<HistoryEntry> entries = history.List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, "lighting");
    EXPECT_EQ(entries[0].profile, 1);
    EXPECT_TRUE(entries[0].file.empty());
    EXPECT_EQ(DescribeChange(entries[0].change), "brightness, speed");
    LightingContents read;
    ASSERT_TRUE(WriteHistory::ReadLighting(entries[0], read));
    EXPECT_EQ(read, saved);
    KeyboardContents none;
    EXPECT_FALSE(WriteHistory::ReadContents(entries[0], none));
    EXPECT_FALSE(WriteHistory::ReadLighting(entries[1], read)); // a key-table entry has none

    // A file that is not whole, or whose colours would land outside the colour memory.
    std::vector<uint8_t> good;
    {
        std::ifstream in(entries[0].lightingFile, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> broken = {
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"not ours", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"newer version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"profile 3", [](std::vector<uint8_t>& b) { b[6] = 3; }},
        {"past the memory", [](std::vector<uint8_t>& b) { b[7] = 170; }},
        {"partial key", [](std::vector<uint8_t>& b) { b[9] = 5; }},
    };
    for (const auto& [name, spoil] : broken) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = good;
        spoil(bytes);
        std::ofstream(entries[0].lightingFile, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_FALSE(WriteHistory::ReadLighting(entries[0], read));
    }

    // Forgetting it takes every file of it.
    history.Forget(entries[0]);
    EXPECT_EQ(history.List().size(), 1u);
    EXPECT_FALSE(fs::exists(entries[0].lightingFile));
    EXPECT_FALSE(fs::exists(temp.Path() + "/history/" + entries[0].stem + ".info"));
}

TEST(WriteHistory, KnownColours_survivesAsSaved_andAForeignRecordKnowsNothing) {
    TempFolder temp;
    const WriteHistory history(temp.Path() + "/history");
    EXPECT_FALSE(history.ReadKnownColours().Range(0, 0, 3).has_value());
    KnownColours colours;
    const uint8_t rgb[6] = {9, 8, 7, 6, 5, 4};
    colours.Set(1, 30, rgb);
    ASSERT_TRUE(history.SaveKnownColours(colours));
    const KnownColours read = history.ReadKnownColours();
    EXPECT_EQ(read.Range(1, 30, 6), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4}));
    EXPECT_FALSE(read.Range(1, 27, 6).has_value()); // a byte before them is not known
    EXPECT_FALSE(read.Range(0, 30, 6).has_value());

    // Flags that are neither 0 nor 1: not a record of ours.
    const fs::path file = temp.Path() + "/history/key-colours.known";
    std::vector<uint8_t> bytes(fs::file_size(file));
    std::ifstream(file, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.back() = 2;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_FALSE(history.ReadKnownColours().Range(1, 30, 6).has_value());
}

TEST(WriteHistory, RunToContinue_onlyTheNewestWholeEntryOfTheKindAndProfile_withinTheGap) {
    using std::chrono::milliseconds;
    TempFolder temp;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    const WriteHistory history(temp.Path() + "/history", [&] { return now; });
    LightingContents blocks;
    blocks.blocks = HistoryLightingBlocks{};
    struct Case {
        const char* name;
        KeyboardWrite made;    // the newest entry
        const char* described; // what its .info says it changed; null: no .info line yet
        milliseconds later;    // from it to the next write
        KeyboardWrite next;    // the next write
        int profile;           // of the next write; the entry's is 1
        bool keyTableAfter;    // an Apply entry newer than the lighting one
        bool continues;
    };
    const milliseconds soon{1000};
    const Case cases[] = {
        {"same kind and profile, soon", KeyboardWrite::Lighting, "brightness", soon,
         KeyboardWrite::Lighting, 1, false, true},
        {"report rate", KeyboardWrite::ReportRate, "report rate", soon, KeyboardWrite::ReportRate,
         1, false, true},
        {"colours", KeyboardWrite::Colours, "colours of 1 key", soon, KeyboardWrite::Colours, 1,
         false, true},
        {"after the gap", KeyboardWrite::Lighting, "brightness", kLightingRunGap,
         KeyboardWrite::Lighting, 1, false, false},
        {"the clock went back", KeyboardWrite::Lighting, "brightness", -soon,
         KeyboardWrite::Lighting, 1, false, false},
        {"another profile", KeyboardWrite::Lighting, "brightness", soon, KeyboardWrite::Lighting, 2,
         false, false},
        {"another kind", KeyboardWrite::Colours, "colours of 1 key", soon, KeyboardWrite::Lighting,
         1, false, false},
        {"a restore", KeyboardWrite::Restore, "brightness", soon, KeyboardWrite::Restore, 1, false,
         false},
        {"failed part way", KeyboardWrite::Lighting, "brightness (failed part way)", soon,
         KeyboardWrite::Lighting, 1, false, false},
        {"its write never ended", KeyboardWrite::Lighting, nullptr, soon, KeyboardWrite::Lighting,
         1, false, false},
        {"a key-table write after it", KeyboardWrite::Lighting, "brightness", soon,
         KeyboardWrite::Lighting, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(history.Folder());
        const std::optional<HistoryEntry> entry = history.RecordLighting(c.made, 1, blocks);
        ASSERT_TRUE(entry.has_value());
        if (c.described != nullptr) {
            WriteChange change;
            change.lighting = c.described;
            ASSERT_TRUE(history.Describe(*entry, change));
        }
        if (c.keyTableAfter) {
            now += milliseconds(1);
            ASSERT_TRUE(
                history.Record(KeyboardWrite::Apply, 1, Contents(1), ProfileBytes(Contents(1))));
        }
        now += c.later;
        const std::optional<HistoryEntry> run = history.RunToContinue(c.next, c.profile);
        EXPECT_EQ(run.has_value(), c.continues);
        if (run) {
            EXPECT_EQ(run->stem, entry->stem);
            // The entry moves to the time of the run's newest write; what it keeps stays.
            now += soon;
            const HistoryEntry moved = history.Retime(*run);
            EXPECT_NE(moved.stem, run->stem);
            EXPECT_EQ(moved.when, std::chrono::time_point_cast<milliseconds>(now));
            LightingContents kept;
            EXPECT_TRUE(WriteHistory::ReadLighting(moved, kept));
            EXPECT_EQ(kept, blocks);
            const std::vector<HistoryEntry> listed = history.List();
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(listed[0].stem, moved.stem);
            EXPECT_FALSE(fs::exists(history.Folder() + "/" + run->stem + ".info"));
        }
    }
}

TEST(WriteHistory, JoinRun_keepsTheFirstReplacedColours_fillsBetweenFromTheRecord) {
    auto colours = [](int profile, int firstKey, std::vector<uint8_t> bytes) {
        LightingContents c;
        c.colourProfile = profile;
        c.firstKey = firstKey;
        c.coloursKnown = true;
        c.colourBytes = std::move(bytes);
        return c;
    };
    KnownColours known;
    const uint8_t between[6] = {40, 41, 42, 50, 51, 52}; // keys 4 and 5
    known.Set(0, 12, between);
    // Key 3, then key 6, then key 3 again: key 3's first colour stays.
    std::optional<LightingContents> run =
        JoinRun(colours(0, 3, {1, 2, 3}), colours(0, 6, {7, 8, 9}), known);
    ASSERT_TRUE(run.has_value());
    run = JoinRun(*run, colours(0, 3, {99, 99, 99}), known);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(*run, colours(0, 3, {1, 2, 3, 40, 41, 42, 50, 51, 52, 7, 8, 9}));

    // A key before the run's first one; lighting blocks stay those of before the run.
    LightingContents lit;
    lit.blocks = HistoryLightingBlocks{};
    (*lit.blocks)[0][1] = 5;
    LightingContents later = lit;
    (*later.blocks)[0][1] = 2;
    run = JoinRun(lit, later, known);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(*run, lit);
    run = JoinRun(colours(0, 6, {7, 8, 9}), colours(0, 4, {4, 4, 4}), known);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(*run, colours(0, 4, {4, 4, 4, 50, 51, 52, 7, 8, 9}));

    // Not one entry: another profile, colours between that nobody knows, colours not known.
    EXPECT_FALSE(JoinRun(colours(0, 3, {1, 2, 3}), colours(1, 4, {1, 2, 3}), known));
    EXPECT_FALSE(JoinRun(colours(0, 3, {1, 2, 3}), colours(0, 9, {1, 2, 3}), known));
    LightingContents unknown = colours(0, 4, {0, 0, 0});
    unknown.coloursKnown = false;
    EXPECT_FALSE(JoinRun(colours(0, 3, {1, 2, 3}), unknown, known));
}

} // namespace
} // namespace brindle
