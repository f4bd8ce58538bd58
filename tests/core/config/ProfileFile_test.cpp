/*
 * Tests the profile file format, its checks and its saving. The file is a 32832-byte image (a
 * 32-byte header at 0, then 8192-byte pages of 16-byte entries from byte 64), then 16512-byte
 * macro records, then a UTF-16 text pool. Encoding turns texts into pool offsets and decoding
 * turns them back into per-slot texts. CheckProfileFile and ValidateProfileFile apply the header
 * rules in a fixed order and report the first rule broken. Saves go through a temporary file and a
 * rename, so a killed save leaves either the old file or the new one whole.
 */
#include "core/config/ProfileFile.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "core/config/TextPool.h"
#include "core/keys/KeyTables.h"
#include "core/platform/Utf.h"

namespace brindle {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Action i has first field 10 × i, key code 0x01E and a last field alternating 0 and 1, so the
// golden test can find each action by its bytes.
MacroRecord Macro(std::u16string_view name, std::uint16_t id, std::size_t actions) {
    MacroRecord m{};
    SetMacroName(m, name);
    m.playCount = 3;
    m.id = id;
    m.actionCount = static_cast<std::uint16_t>(actions);
    for (std::size_t i = 0; i < actions; ++i)
        m.actions[i] = {static_cast<std::uint32_t>(10 * i), 0x01E,
                        static_cast<std::uint16_t>(i % 2)};
    return m;
}

// Esc of page 0 launches "ab", F1 of page 1 types "xyz", A of page 0 plays macro 1.
void FillSmall(ConfigContext& c) {
    // Only types and texts are set here; the pool offsets in the payloads are filled in by
    // encoding.
    InstallDefaultImage(c);
    KeyEntry& esc = c.image->pages[0].entries[KeyCodeToIndex(0x001)];
    esc.type = kKeyLaunchProgram;
    c.texts.SetText(KeyStringTable::SlotOf(0, KeyCodeToIndex(0x001)), u"ab");
    KeyEntry& f1 = c.image->pages[1].entries[KeyCodeToIndex(0x03B)];
    f1.type = kKeyTextBlock;
    c.texts.SetText(KeyStringTable::SlotOf(1, KeyCodeToIndex(0x03B)), u"xyz");
    KeyEntry& a = c.image->pages[0].entries[KeyCodeToIndex(0x01E)];
    a.type = kKeyPlayMacro;
    a.payload = 1;
    c.macros.push_back(Macro(u"M", 1, 2));
}

std::vector<std::uint8_t> SmallFile() {
    ConfigContext c;
    FillSmall(c);
    return EncodeProfileFile(c);
}

// n bytes from at; the caller keeps at + n within b.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n)};
}

// Byte 31 holds the low 8 bits of the sum of bytes 0 to 30; fixing it after an edit leaves only
// the intended rule broken.
void FixChecksum(std::vector<std::uint8_t>& b) {
    unsigned sum = 0;
    for (int i = 0; i < 31; ++i)
        sum += b[i];
    b[31] = static_cast<std::uint8_t>(sum);
}

TEST(ProfileFile, SmallFile_hasTheGoldenLayout) {
    const std::vector<std::uint8_t> b = SmallFile();
    // One image, one macro record and a 14-byte pool: 32832 + 16512 + 14 = 49358 bytes.
    ASSERT_EQ(b.size(), 32832u + 16512 + 14);
    // total 0xC0CE = 32832 + 16512 + 14, 1 macro, pool 14
    const std::vector<std::uint8_t> header = {0x46, 0x44, 0x20, 0x00, 0x03, 0x00, 0x01, 0x00,
                                              0xCE, 0xC0, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00,
                                              0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x53};
    EXPECT_EQ(Slice(b, 0, 32), header);
    // Esc (entry 1 of page 0): type 3 at pool offset 0; F1 (entry 0x3B of page 1): type 6 at 6.
    EXPECT_EQ(Slice(b, 64 + 16 * 1, 8), (std::vector<std::uint8_t>{0x03, 0, 0, 0, 0x00, 0, 0, 0}));
    // Page 1 starts 8192 bytes after page 0, and F1's payload is 6 because "ab" and its terminator
    // take 3 UTF-16 units.
    EXPECT_EQ(Slice(b, 64 + 8192 + 16 * 0x3B, 8),
              (std::vector<std::uint8_t>{0x06, 0, 0, 0, 0x06, 0, 0, 0}));
    // The macro record: name "M", play count 3, id 1, 2 actions.
    EXPECT_EQ(Slice(b, 32832, 4), (std::vector<std::uint8_t>{'M', 0, 0, 0}));
    // Play count 3, id 1 and action count 2 sit from byte 500 of the record.
    EXPECT_EQ(Slice(b, 32832 + 500, 12),
              (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0}));
    // Actions start at byte 512, 8 bytes each: action 0 has first field 0 and last field 0, action
    // 1 has first field 10 and last field 1, both with key 0x1E.
    EXPECT_EQ(
        Slice(b, 32832 + 512, 16),
        (std::vector<std::uint8_t>{0, 0, 0, 0, 0x1E, 0x00, 0, 0, 10, 0, 0, 0, 0x1E, 0x00, 1, 0}));
    // The pool starts right after the one record, at 32832 + 16512 = 49344.
    EXPECT_EQ(Slice(b, 32832 + 16512, 14),
              (std::vector<std::uint8_t>{'a', 0, 'b', 0, 0, 0, 'x', 0, 'y', 0, 'z', 0, 0, 0}));
}

// Two saves of the same context, and a save of a copy loaded from the first, give identical bytes,
// so encoding depends on content alone.
TEST(ProfileFile, SavedTwiceWithoutChanges_isByteIdentical) {
    TempFolder dir;
    ConfigContext c;
    FillSmall(c);
    ASSERT_TRUE(SaveProfileFile(c, dir.File("one.kwv"), ContextLock::Take));
    ASSERT_TRUE(SaveProfileFile(c, dir.File("two.kwv"), ContextLock::Take));
    EXPECT_EQ(ReadBytes(dir.File("one.kwv")), ReadBytes(dir.File("two.kwv")));
    // and again after a load of the first
    ConfigContext loaded;
    ASSERT_EQ(LoadProfileFile(dir.File("one.kwv"), loaded), 1);
    ASSERT_TRUE(SaveProfileFile(loaded, dir.File("three.kwv"), ContextLock::HeldByCaller));
    EXPECT_EQ(ReadBytes(dir.File("one.kwv")), ReadBytes(dir.File("three.kwv")));
}

TEST(ProfileFile, TextKeyWithoutText_neverPicksUpAnotherKeysTextOnReload) {
    ConfigContext c;
    FillSmall(c);
    // Tab launches a program but has no text; its stale offset points at Esc's "ab".
    KeyEntry& tab = c.image->pages[0].entries[KeyCodeToIndex(0x00F)];
    // Payload 0 is Esc's pool offset: the encoder must not keep it as Tab's text, and a reload
    // must leave Tab's slot empty and encode back to the same bytes.
    tab.type = kKeyLaunchProgram;
    tab.payload = 0;
    const std::vector<std::uint8_t> first = EncodeProfileFile(c);
    ConfigContext loaded;
    ASSERT_TRUE(DecodeProfileFile(first, loaded));
    EXPECT_TRUE(loaded.texts.Text(KeyStringTable::SlotOf(0, KeyCodeToIndex(0x00F))).empty());
    EXPECT_EQ(EncodeProfileFile(loaded), first);
}

TEST(ProfileFile, SaveThenLoad_givesBackImageMacrosAndTexts) {
    TempFolder dir;
    ConfigContext c;
    FillSmall(c);
    // Page 3, a non-ASCII path, a light flag and a 2000-action macro all survive; 2000 × 8 = 16000
    // bytes fill the record from byte 512 to 16512.
    c.image->pages[3].entries[5].type = kKeyLaunchProgram; // page 3 travels too
    c.texts.SetText(KeyStringTable::SlotOf(3, 5), u"/usr/bin/\u00e9t\u00e9");
    c.image->pages[2].entries[9].lightFlag = 1;
    c.macros.push_back(Macro(u"second", 7, 2000));
    ASSERT_TRUE(SaveProfileFile(c, dir.File("p.kwv"), ContextLock::Take));
    ASSERT_EQ(ValidateProfileFile(dir.File("p.kwv")), ProfileFileResult::Valid);

    ConfigContext loaded;
    ASSERT_EQ(LoadProfileFile(dir.File("p.kwv"), loaded), 1);
    EXPECT_EQ(std::memcmp(loaded.image.get(), c.image.get(), sizeof(ConfigImage)), 0);
    ASSERT_EQ(loaded.macros.size(), 2u);
    EXPECT_EQ(std::memcmp(loaded.macros.data(), c.macros.data(), 2 * sizeof(MacroRecord)), 0);
    for (std::size_t s = 0; s < kKeyStringSlots; ++s)
        ASSERT_EQ(loaded.texts.Text(s), c.texts.Text(s)) << s;
    EXPECT_EQ(loaded.TotalTextSize(), c.TotalTextSize());
}

TEST(ProfileFile, ImageOnlyFile_validatesAndLoadsWithoutMacrosOrTexts) {
    TempFolder dir;
    // Exactly one image's bytes, with no macro records and no pool.
    const auto image = CreateDefaultImage(0);
    std::vector<std::uint8_t> b(sizeof(ConfigImage));
    std::memcpy(b.data(), image.get(), b.size());
    WriteBytes(dir.File("p.kwv"), b);
    EXPECT_EQ(ValidateProfileFile(dir.File("p.kwv")), ProfileFileResult::Valid);
    ConfigContext c;
    // The context is released before loading, so the load must leave an empty macro list and no
    // texts.
    c.macros.resize(2);
    ReleaseContents(c);
    ASSERT_EQ(LoadProfileFile(dir.File("p.kwv"), c), 1);
    EXPECT_EQ(std::memcmp(c.image.get(), image.get(), sizeof(ConfigImage)), 0);
    EXPECT_TRUE(c.macros.empty());
    EXPECT_EQ(c.TotalTextSize(), 0u);
}

TEST(ProfileFile, HeaderRules_failInTheirOrderWithTheirRule) {
    // Each case breaks one header rule and names the rule that CheckProfileFile must report.
    struct Case {
        const char* name;
        void (*change)(std::vector<std::uint8_t>&);
        bool fixChecksum;
        std::string rule;
    };
    const Case cases[] = {
        {"magic", [](auto& b) { b[1] = 0x45; }, true, "magic 0x4446"},
        {"header size", [](auto& b) { b[2] = 33; }, true, "header size 32"},
        {"profiles", [](auto& b) { b[4] = 4; }, true, "profile count 3"},
        {"version", [](auto& b) { b[6] = 2; }, true, "format version 1"},
        {"total small", [](auto& b) { b[8] = 0, b[9] = 0, b[10] = 0; }, true,
         "total size at least 32832"},
        {"slots", [](auto& b) { b[12] = 1; }, true, "string slot count 2048"},
        {"macros 101, total matching",
         [](auto& b) {
             b[14] = 101;
             // The total is recomputed for 101 records, so the count limit is the only rule
             // broken.
             const std::uint32_t total = 32832 + 101 * 16512 + 14;
             std::memcpy(&b[8], &total, 4);
         },
         true, "macro count at most 100"},
        {"flag", [](auto& b) { b[30] = 2; }, true, "flag 0 or 1"},
        {"total mismatch", [](auto& b) { b[16] = 15; }, true,
         "total size = 32832 + macro count x 16512 + pool size"},
        {"pool wrapping the total",
         [](auto& b) {
             // 32832 + 16512 + pool = 2^32 + total: equal only in 32-bit arithmetic
             const std::uint32_t total = 40000, pool = 0xFFFFFFFFu - 9344 + 1;
             std::memcpy(&b[8], &total, 4);
             std::memcpy(&b[16], &pool, 4);
         },
         true, "total size = 32832 + macro count x 16512 + pool size"},
        {"checksum", [](auto& b) { b[31] ^= 0xFF; }, false, "checksum byte 31 = sum of bytes 0-30"},
        {"two faults: the first listed wins",
         [](auto& b) {
             // Both the version and the flag are wrong; the version rule comes first in the order,
             // so it is the one reported.
             b[6] = 9;
             b[30] = 7;
         },
         true, "format version 1"},
    };
    TempFolder dir;
    // Each case starts from a fresh valid file, so earlier edits do not carry over.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = SmallFile();
        c.change(b);
        if (c.fixChecksum)
            FixChecksum(b);
        WriteBytes(dir.File("p.kwv"), b);
        const ProfileCheck check = CheckProfileFile(dir.File("p.kwv"));
        EXPECT_EQ(check.result, ProfileFileResult::Invalid) << c.name;
        EXPECT_EQ(check.failedRule, c.rule) << c.name;
        // Every rule here is a header fault, unlike a size or file-type refusal.
        EXPECT_TRUE(check.headerFault) << c.name;
    }
}

TEST(ProfileFile, AnyHeaderByteChangedWithoutItsChecksum_isInvalid) {
    const std::vector<std::uint8_t> valid = SmallFile();
    for (std::size_t i = 0; i < 31; ++i) {
        std::vector<std::uint8_t> b = valid;
        // Flipping one bit in any of bytes 0 to 30 without fixing the checksum makes the file
        // invalid, whether a rule or the checksum catches it.
        b[i] ^= 0x10;
        EXPECT_EQ(CheckProfileBytes(b).result, ProfileFileResult::Invalid) << "byte " << i;
    }
    EXPECT_EQ(CheckProfileBytes(valid).result, ProfileFileResult::Valid);
}

class CollectMessages : public UserMessages {
public:
    std::vector<std::u16string> shown;
    void ShowInfo(const std::u16string& text) override { shown.push_back(text); }
    bool AskYesNo(const std::u16string&) override { return false; }
};

TEST(ProfileFile, Validate_filesThatAreNotProfiles) {
    TempFolder dir;
    CollectMessages messages;
    // A missing file counts as invalid, while a folder that cannot be read as a file is
    // unreadable.
    EXPECT_EQ(ValidateProfileFile(dir.File("missing.kwv"), &messages), ProfileFileResult::Invalid);
    EXPECT_EQ(ValidateProfileFile(dir.Path(), &messages),
              ProfileFileResult::Unreadable); // a folder cannot be read
    std::vector<std::uint8_t> shortFile = SmallFile();
    // 32831 bytes is one short of a whole image, so the file is invalid without a message.
    shortFile.resize(32831);
    WriteBytes(dir.File("short.kwv"), shortFile);
    EXPECT_EQ(ValidateProfileFile(dir.File("short.kwv"), &messages), ProfileFileResult::Invalid);
    EXPECT_TRUE(messages.shown.empty()); // only a broken header rule is worth a message

    std::vector<std::uint8_t> bad = SmallFile();
    bad[0] = 0;
    WriteBytes(dir.File("bad.kwv"), bad);
    EXPECT_EQ(ValidateProfileFile(dir.File("bad.kwv"), &messages), ProfileFileResult::Invalid);
    ASSERT_EQ(messages.shown.size(), 1u);
    // A broken header rule gives one message naming the file and saying defaults are used.
    EXPECT_EQ(messages.shown[0], u"wrong file format, revert to the default values: \n  " +
                                     Utf8ToUtf16(dir.File("bad.kwv")));
}

TEST(ProfileFile, FifoAndOversizedFiles_refusedAtOnceWithoutReading) {
    TempFolder dir;
    const std::string fifo = dir.File("fifo.kwv");
    // A named pipe is not a regular file and must be refused before any read.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Sparse files: one byte over the largest legal profile file, and 4 GiB.
    const std::string over = dir.File("over.kwv"), huge = dir.File("huge.kwv");
    std::vector<std::uint8_t> small = SmallFile();
    WriteBytes(over, small);
    WriteBytes(huge, small);
    // Both files are sparse, so they take no disk space: one is a byte over kMaxProfileFileSize
    // and one is 4 GiB.
    ASSERT_EQ(truncate(over.c_str(), static_cast<off_t>(kMaxProfileFileSize + 1)), 0);
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(std::uint64_t{1} << 32)), 0);

    const auto start = std::chrono::steady_clock::now();
    CollectMessages messages;
    EXPECT_EQ(ValidateProfileFile(fifo, &messages), ProfileFileResult::Unreadable);
    EXPECT_EQ(CheckProfileFile(fifo).reason, "not a regular file");
    for (const std::string& path : {over, huge}) {
        EXPECT_EQ(ValidateProfileFile(path, &messages), ProfileFileResult::Invalid) << path;
        EXPECT_NE(CheckProfileFile(path).reason.find("larger than"), std::string::npos) << path;
    }
    EXPECT_TRUE(messages.shown.empty());
    ConfigContext context;
    for (const std::string& path : {fifo, over, huge}) {
        // Each refused load returns 0 and still leaves a default image in the context.
        EXPECT_EQ(LoadProfileFile(path, context), 0) << path;
        ASSERT_TRUE(context.image) << path; // a default image in its place
    }
    // Under two seconds shows that the pipe was not read and that the large files were judged by
    // size alone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // The largest legal file itself is taken.
    ASSERT_EQ(truncate(over.c_str(), static_cast<off_t>(kMaxProfileFileSize)), 0);
    // Shrinking the file to exactly kMaxProfileFileSize is accepted; the bytes past the valid
    // content are zero.
    EXPECT_EQ(ValidateProfileFile(over), ProfileFileResult::Valid);
}

TEST(ProfileFile, TextOffsetsOutsideThePool_loadAsEmptyTexts) {
    std::vector<std::uint8_t> b = SmallFile(); // pool: "ab\0xyz\0", 14 bytes
    // Byte offset of an entry: 64 + page × 8192 + entry × 16.
    auto entryAt = [&](std::size_t page, std::size_t entry) {
        return 64 + page * 8192 + entry * 16;
    };
    auto setEntry = [&](std::size_t page, std::size_t entry, std::uint16_t type,
                        std::uint32_t payload) {
        std::memcpy(&b[entryAt(page, entry)], &type, 2);
        std::memcpy(&b[entryAt(page, entry) + 4], &payload, 4);
    };
    // Offset 14 equals the pool size, so it points just past the end.
    setEntry(2, 10, kKeyLaunchProgram, 14);      // just past the pool
    setEntry(2, 11, kKeyTextBlock, 0xFFFFFFF0u); // far past it
    // Offset 9 rounds down to 8, the start of "yz" in "xyz".
    setEntry(2, 12, kKeyLaunchProgram, 9);       // odd: rounded down to 8, "yz"
    // Removing two bytes drops the pool's last terminator, so "xyz", and "yz" inside it, now run
    // to the end without one.
    b.resize(b.size() - 2);                      // the last terminator is missing
    ConfigContext c;
    ASSERT_TRUE(DecodeProfileFile(b, c));
    EXPECT_EQ(c.texts.Text(KeyStringTable::SlotOf(0, 1)), u"ab");
    EXPECT_EQ(c.texts.Text(KeyStringTable::SlotOf(1, 0x3B)), u""); // unterminated in the file
    EXPECT_EQ(c.texts.Text(KeyStringTable::SlotOf(2, 10)), u"");
    EXPECT_EQ(c.texts.Text(KeyStringTable::SlotOf(2, 11)), u"");
    EXPECT_EQ(c.texts.Text(KeyStringTable::SlotOf(2, 12)), u"");
    // Only "ab" and its terminator remain: 3 UTF-16 units, 6 bytes.
    EXPECT_EQ(c.TotalTextSize(), 6u);
}

TEST(ProfileFile, ShortFileWithRightHeader_validatesAndLoadsWhatIsThere) {
    TempFolder dir;
    ConfigContext full;
    FillSmall(full);
    full.macros.push_back(Macro(u"two", 2, 5));
    std::vector<std::uint8_t> b = EncodeProfileFile(full);
    // The header still says two records and a pool, but the file stops 100 bytes into the second
    // record.
    b.resize(32832 + 16512 + 100); // the second record is cut short, the pool is gone
    WriteBytes(dir.File("p.kwv"), b);
    EXPECT_EQ(ValidateProfileFile(dir.File("p.kwv")), ProfileFileResult::Valid);
    ConfigContext c;
    ASSERT_EQ(LoadProfileFile(dir.File("p.kwv"), c), 1);
    // The cut record is dropped rather than partly loaded, and the missing pool leaves no texts.
    ASSERT_EQ(c.macros.size(), 1u); // whole records only
    EXPECT_EQ(MacroName(c.macros[0]), u"M");
    EXPECT_EQ(c.TotalTextSize(), 0u);
}

TEST(ProfileFile, FailedLoad_leavesADefaultImage) {
    TempFolder dir;
    ConfigContext c;
    FillSmall(c);
    ReleaseContents(c);
    EXPECT_EQ(LoadProfileFile(dir.File("missing.kwv"), c), 0);
    ASSERT_NE(c.image, nullptr);
    const auto fresh = CreateDefaultImage(0);
    // The image left by a failed load equals a fresh default image.
    EXPECT_EQ(std::memcmp(c.image.get(), fresh.get(), sizeof(ConfigImage)), 0);
    EXPECT_TRUE(c.macros.empty());
}

TEST(ProfileFile, SaveThatCannotWrite_failsAndLeavesTheOldFile) {
    TempFolder dir;
    ConfigContext c;
    FillSmall(c);
    // A folder where the file should be: the rename cannot replace it.
    ::mkdir(dir.File("taken.kwv").c_str(), 0755);
    WriteBytes(dir.File("taken.kwv/inside"), {1, 2, 3});
    EXPECT_FALSE(SaveProfileFile(c, dir.File("taken.kwv"), ContextLock::Take));
    EXPECT_EQ(ReadBytes(dir.File("taken.kwv/inside")), (std::vector<std::uint8_t>{1, 2, 3}));
    // A file where the folder should be.
    WriteBytes(dir.File("plain"), {9});
    // A plain file where the folder should be also makes the save fail, and the file is left
    // untouched.
    EXPECT_FALSE(SaveProfileFile(c, dir.File("plain/p.kwv"), ContextLock::Take));
    EXPECT_EQ(ReadBytes(dir.File("plain")), (std::vector<std::uint8_t>{9}));
}

TEST(ProfileFile, KilledInTheMiddleOfSaves_leavesTheOldOrTheNewFileWhole) {
    TempFolder dir;
    const std::string path = dir.File("$Profile0");
    ConfigContext small, large;
    FillSmall(small);
    FillSmall(large);
    // 99 more macros, 100 in all, each with 2000 actions: 32832 + 100 × 16512 + 14 = 1684046 bytes
    // against 49358 for the small file.
    for (std::uint16_t id = 2; id <= 100; ++id)
        large.macros.push_back(Macro(u"big", id, 2000));
    const std::vector<std::uint8_t> smallBytes = EncodeProfileFile(small);
    const std::vector<std::uint8_t> largeBytes = EncodeProfileFile(large);
    ASSERT_TRUE(WriteProfileBytes(path, smallBytes));
    struct stat st {};

    for (int round = 0; round < 5; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child alternates large and small saves without end, until the parent kills it.
        if (child == 0) {
            ::close(ready[0]);
            for (int i = 0;; ++i) {
                SaveProfileFile(i % 2 ? small : large, path, ContextLock::Take);
                // After the third save the child writes one byte to the pipe; the parent waits for
                // it.
                if (i == 2) // a few saves done: let the parent pick its moment
                    (void)!::write(ready[1], "x", 1);
            }
        }
        ::close(ready[1]);
        char x;
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(1000 * round)); // somewhere inside a save
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::vector<std::uint8_t> now = ReadBytes(path);
        // The file must be exactly one of the two encodings, never a mix or a partial file.
        EXPECT_TRUE(now == smallBytes || now == largeBytes)
            << "round " << round << ": " << now.size() << " bytes";
        EXPECT_EQ(ValidateProfileFile(path), ProfileFileResult::Valid);
    }
    // The killed saves' temporary files go with the first save once they are a minute old.
    const timespec old[2] = {{::time(nullptr) - 61, 0}, {::time(nullptr) - 61, 0}};
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ::utimensat(AT_FDCWD, entry.path().c_str(), old, 0);
    ASSERT_TRUE(SaveProfileFile(small, path, ContextLock::Take));
    // After that save only the profile itself remains in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "$Profile0");
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // The file left by the saves is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u); // made by the first save: private
}

} // namespace
} // namespace brindle
