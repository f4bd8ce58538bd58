/*
 * Tests the step that copies the live context into the working one and sends it to the keyboard.
 * It does this in one transfer: begin, the macro area, each chosen profile table, end, then a
 * read-back of the same parts unless skipped. The test keyboard logs every call as text and can be
 * made to lack room, fail a table write or the opening, or keep other bytes. A failed transfer is
 * closed and run once more from the start. Messages are returned as text keys for
 * ShowCollectedMessages to look up and show.
 */
#include "core/config/KeyboardWriter.h"

#include <gtest/gtest.h>

#include "TestKeyboard.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"

namespace brindle {
namespace {

using test::TestKeyboard;

// Action i has first field 20, key code 0x030 and a last field alternating between 0 and 1, so the
// area's size grows with the action count.
MacroRecord Macro(std::u16string_view name, std::uint16_t id, std::size_t actions) {
    MacroRecord m{};
    SetMacroName(m, name);
    m.playCount = 1;
    m.id = id;
    m.actionCount = static_cast<std::uint16_t>(actions);
    for (std::size_t i = 0; i < actions; ++i)
        m.actions[i] = {20, 0x030, static_cast<std::uint16_t>(i % 2)};
    return m;
}

class KeyboardWriterTest : public ::testing::Test {
protected:
    ConfigContexts contexts;
    TestKeyboard keyboard;

    // Two macros with ids 5 and 2 in that order, so id 2 sits at list position 1 and the written
    // table must hold the position, not the id.
    void SetUp() override {
        InstallDefaultImage(contexts.live);
        contexts.live.macros.push_back(Macro(u"first", 5, 4));
        contexts.live.macros.push_back(Macro(u"second macro", 2, 6));
        // A of profile 1 plays macro id 2 (position 1); Esc of profile 2 is disabled.
        KeyEntry& a = contexts.live.image->pages[1].entries[KeyCodeToIndex(0x01E)];
        a.type = kKeyPlayMacro;
        a.payload = 2;
        contexts.live.image->pages[2].entries[KeyCodeToIndex(0x001)].type = kKeyDisabled;
    }

    // Each write runs with the live context's lock held.
    KeyboardWriteResult Write(bool all) {
        std::lock_guard<std::mutex> guard(contexts.live.lock);
        return SnapshotForWrite(contexts, keyboard, kBuiltInFactoryKeyTable, all);
    }
    // The macro area's size with macro names and without them; the writer drops the names when
    // only they do not fit.
    MacroBlockSize Sizes() const { return MacroBlockSizes(contexts.live.macros); }
};

TEST_F(KeyboardWriterTest, AllProfiles_sendsMacroAreaThenTablesInOneTransfer) {
    const KeyboardWriteResult r = Write(true);
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.messages.empty());
    // There is room, so the logged area size is the one with names.
    const std::string size = std::to_string(Sizes().withNames);
    const std::vector<std::string> expected = {
        "begin", "macros " + size,      "table 0",      "table 1",      "table 2",
        "end",   "read macros " + size, "read table 0", "read table 1", "read table 2"};
    EXPECT_EQ(keyboard.calls, expected);
    EXPECT_EQ(r.runs, 1);
    EXPECT_FALSE(r.mayBeHalfWritten);
    EXPECT_EQ(keyboard.tables[0], kBuiltInFactoryKeyTable);
    // A is entry 19, with three bytes per entry, so its bytes are 57 to 59.
    EXPECT_EQ(keyboard.tables[1][19 * 3], 5); // A: play macro at position 1
    EXPECT_EQ(keyboard.tables[1][19 * 3 + 1], 1);
    EXPECT_EQ(keyboard.tables[1][19 * 3 + 2], 1);
    // Esc is entry 8, so its first byte sits at 8 × 3 = 24.
    EXPECT_EQ(keyboard.tables[2][8 * 3], 0); // Esc disabled
    // The first withNames bytes the keyboard holds must equal the list encoded with names.
    const std::vector<std::uint8_t> area(keyboard.macroArea.begin(),
                                         keyboard.macroArea.begin() +
                                             static_cast<long>(Sizes().withNames));
    EXPECT_EQ(area, EncodeMacroBlock(contexts.live.macros, true));
}

TEST_F(KeyboardWriterTest, ActiveProfileOnly_sendsThatTable) {
    // With all set to false, only the active profile's table, here 2, is sent and read back.
    keyboard.active = 2;
    EXPECT_EQ(Write(false).result, 1);
    const std::string area = std::to_string(Sizes().withNames);
    const std::vector<std::string> expected = {"begin", "macros " + area,      "table 2",
                                               "end",   "read macros " + area, "read table 2"};
    EXPECT_EQ(keyboard.calls, expected);
}

TEST_F(KeyboardWriterTest, UnknownActiveProfile_sendsNothingAndFails) {
    // Without a known active profile there is no table to choose, so not even begin is sent.
    keyboard.active = -1;
    const KeyboardWriteResult r = Write(false);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(keyboard.calls.empty());
}

TEST_F(KeyboardWriterTest, NoRoomEvenWithoutNames_sendsNothingAndAsksForMacroOver) {
    // One byte short of the size without names, so no form of the area fits.
    keyboard.capacity = Sizes().withoutNames - 1;
    const KeyboardWriteResult r = Write(true);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(keyboard.calls.empty());
    EXPECT_EQ(r.messages, std::vector<std::u16string>{u"IDS_MACRO_OVER"});
}

TEST_F(KeyboardWriterTest, UnknownCapacity_refusesEveryWrite) {
    contexts.live.macros.clear(); // even an empty area has its 16-byte header
    // A capacity of 0 is below the 16-byte header, so every write is refused.
    keyboard.capacity = 0;
    EXPECT_EQ(Write(true).messages, std::vector<std::u16string>{u"IDS_MACRO_OVER"});
    EXPECT_TRUE(keyboard.calls.empty());
}

TEST_F(KeyboardWriterTest, OnlyNamesDoNotFit_sendsEverythingWithoutNamesAndWarns) {
    keyboard.capacity = Sizes().withoutNames; // exactly enough without names
    const KeyboardWriteResult r = Write(true);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.messages, std::vector<std::u16string>{u"EXTRA_PROFILE_SPACE_TIGHT"});
    EXPECT_EQ(keyboard.calls[1], "macros " + std::to_string(Sizes().withoutNames));
    // Ten calls, as with names: begin, area, three tables, end and four reads, with the area read
    // at the smaller size.
    EXPECT_EQ(keyboard.calls.size(), 10u); // the read-back reads the same number of bytes
    EXPECT_EQ(keyboard.calls[6], "read macros " + std::to_string(Sizes().withoutNames));
    const std::vector<std::uint8_t> area(keyboard.macroArea.begin(),
                                         keyboard.macroArea.begin() +
                                             static_cast<long>(Sizes().withoutNames));
    EXPECT_EQ(area, EncodeMacroBlock(contexts.live.macros, false));
}

TEST_F(KeyboardWriterTest, FailedTableWriteOnce_closesTheTransferAndRetriesFromTheStart) {
    // Table 0 fails once only: the first run closes with end right after it, and the second run
    // starts again at begin and reads back through table 2.
    keyboard.failTableWrite = 0;
    keyboard.tableWriteFailures = 1;
    const KeyboardWriteResult r = Write(true);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.runs, 2);
    EXPECT_FALSE(r.mayBeHalfWritten);
    const std::string area = std::to_string(Sizes().withNames);
    const std::vector<std::string> first(keyboard.calls.begin(), keyboard.calls.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"begin", "macros " + area, "table 0", "end"}));
    EXPECT_EQ(keyboard.calls[4], "begin");
    EXPECT_EQ(keyboard.calls.back(), "read table 2");
}

TEST_F(KeyboardWriterTest, FailingTwice_failsAndSaysTheKeyboardMayBeHalfWritten) {
    // Table 2 fails on every try, so both runs fail; the result carries that table's own code, and
    // mayBeHalfWritten says earlier parts reached the keyboard.
    keyboard.failTableWrite = 2; // the macro area and tables 0 and 1 are in the keyboard
    const KeyboardWriteResult r = Write(true);
    EXPECT_EQ(r.result, -2); // the failing table's own code, not success
    EXPECT_EQ(r.runs, 2);
    EXPECT_TRUE(r.mayBeHalfWritten);
    EXPECT_EQ(keyboard.calls.back(), "end");
    EXPECT_TRUE(r.messages.empty()); // the caller reloads, then says so
}

TEST_F(KeyboardWriterTest, KeyboardKeepsOtherBytes_isMismatchWithItsMessageNeverSuccess) {
    // The read-back finds bytes other than the ones sent: the result is -301, with the
    // verify-failed message.
    keyboard.keepsOtherTableBytes = true;
    const KeyboardWriteResult r = Write(false);
    EXPECT_EQ(r.result, -301);
    EXPECT_TRUE(r.mayBeHalfWritten);
    EXPECT_EQ(r.messages, std::vector<std::u16string>{u"IDS_MAIN_WRITE_VERIFY_FAILED"});
}

TEST_F(KeyboardWriterTest, TransferNeverOpened_failsWithNothingWritten) {
    // The opening fails in both runs, so only two begins are logged and nothing can be half
    // written.
    keyboard.failBegin = true;
    const KeyboardWriteResult r = Write(true);
    EXPECT_EQ(r.result, -2);
    EXPECT_FALSE(r.mayBeHalfWritten);
    EXPECT_EQ(keyboard.calls, (std::vector<std::string>{"begin", "begin"}));
}

TEST_F(KeyboardWriterTest, ReadBackSkipped_sendsOnlyTheWrites) {
    EXPECT_EQ(
        SnapshotForWrite(contexts, keyboard, kBuiltInFactoryKeyTable, false, WriteReadBack::Skip)
            .result,
        1);
    // Four calls: begin, area, the active table and end, with no reads.
    EXPECT_EQ(keyboard.calls.size(), 4u);
}

// A text key's payload becomes its pool offset, in live as well, since esc refers to live's entry;
// the working copy gets the macro count and pool size in its header.
TEST_F(KeyboardWriterTest, Snapshot_copiesLiveIntoWorkingWithPoolOffsets) {
    KeyEntry& esc = contexts.live.image->pages[0].entries[KeyCodeToIndex(0x001)];
    esc.type = kKeyTextBlock;
    esc.payload = 999;
    contexts.live.texts.SetText(KeyStringTable::SlotOf(0, KeyCodeToIndex(0x001)), u"hello");
    EXPECT_EQ(Write(true).result, 1);
    EXPECT_EQ(esc.payload, 0u); // the only text sits at pool offset 0
    ASSERT_NE(contexts.working.image, nullptr);
    EXPECT_EQ(contexts.working.image->header.macroCount, 2);
    // "hello" plus its terminator is 6 UTF-16 units, so the pool is 12 bytes.
    EXPECT_EQ(contexts.working.image->header.poolSize, 12u);
    EXPECT_EQ(contexts.working.macros.size(), 2u);
    EXPECT_EQ(contexts.working.TotalTextSize(), 12u);
}

// Each collected key goes through the lookup, and the resulting text is shown once.
TEST(KeyboardWriterMessages, CollectedKeys_areLookedUpAndShown) {
    struct Shown : UserMessages {
        std::vector<std::u16string> texts;
        void ShowInfo(const std::u16string& t) override { texts.push_back(t); }
        bool AskYesNo(const std::u16string&) override { return false; }
    } shown;
    ShowCollectedMessages(
        {u"IDS_MACRO_OVER"},
        [](std::u16string_view key) { return u"text of " + std::u16string(key); }, shown);
    EXPECT_EQ(shown.texts, std::vector<std::u16string>{u"text of IDS_MACRO_OVER"});
}

} // namespace
} // namespace brindle
