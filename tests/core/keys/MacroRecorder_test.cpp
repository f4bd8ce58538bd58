/*
 * Drives MacroRecorder with scripted hook events, then checks the verdict it gives for each event
 * and the action rows it leaves. A table of cases feeds one parameterised test. Each case seeds a
 * MacroActionRows list and a selection, starts recording at time 1000, replays key, repeat and
 * Windows-hook events, stops, and compares the rows. Separate tests cover a list with one free
 * slot and the thread-hook flag word. Further tests cover how the record-delay choice is read,
 * written and taken over from a translated name, using MemoryStore as the settings store.
 */
#include "core/keys/MacroRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/keys/MacroRecordDelay.h"

namespace brindle {
namespace {

constexpr KeyCode kA = 0x01E;
constexpr KeyCode kB = 0x030;
// Print Screen is recorded from its release alone. In
// releaseOnlyKeyBecomesPressRightAfterThePreviousRow the press at 1400 adds no row, and the
// release at 1450 adds both a press and a release. A's release ends with 0, and the added press
// carries the 250 ms from 1200 to 1450.
constexpr KeyCode kPrintScreen = 0x137;
constexpr KeyCode kMute = 0x120;
constexpr KeyCode kWin = 0x15B;
constexpr KeyCode kRightWin = 0x15C;

// One event as a hook sees it.
struct Event {
    // Key and Repeat events go to OnKeyEvent, with the repeat flag set only for Repeat.
    // WindowsHook events go to OnLowLevelHook, where key is read as a virtual key.
    enum Source { Key, Repeat, WindowsHook } source;
    std::uint32_t key; // key code, or the virtual key for WindowsHook
    bool released;
    std::uint64_t t;
    // The verdict the recorder must return for this event: Swallow unless the case wraps the event
    // in PassedOn or gives one to WinHook.
    HookVerdict verdict = HookVerdict::Swallow;
};

Event Down(KeyCode k, std::uint64_t t) {
    return {Event::Key, k, false, t};
}
Event Up(KeyCode k, std::uint64_t t) {
    return {Event::Key, k, true, t};
}
Event Again(KeyCode k, std::uint64_t t) {
    return {Event::Repeat, k, false, t};
}
// The release some window systems send before each repeated press.
Event AgainUp(KeyCode k, std::uint64_t t) {
    return {Event::Repeat, k, true, t};
}
Event WinHook(std::uint32_t vk, bool released, std::uint64_t t,
              HookVerdict v = HookVerdict::Swallow) {
    return {Event::WindowsHook, vk, released, t, v};
}
Event PassedOn(Event e) {
    e.verdict = HookVerdict::PassOn;
    return e;
}

// Flattens a MacroAction into key, direction and delay, so that whole lists compare with == and
// print through operator<< when a check fails.
struct Row {
    KeyCode key;
    bool released;
    std::uint32_t delay;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << std::hex << r.key << (r.released ? " up " : " down ") << std::dec << r.delay;
}

// before and selected seed the list the recorder writes into. With no selection new rows are
// appended; otherwise they go right after that index.
struct RecordCase {
    const char* name;
    bool recordDelay;
    std::vector<Row> before; // rows already in the list
    std::optional<std::size_t> selected;
    std::vector<Event> events;
    std::vector<Row> after;
};

// Converts the recorder's rows back, turning the released field into a bool by comparing it with
// kActionReleased.
std::vector<Row> Rows(const MacroActionRows& rows) {
    std::vector<Row> out;
    for (const MacroAction& a : rows.actions)
        out.push_back({a.keyCode, a.released == kActionReleased, a.delayMs});
    return out;
}

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class MacroRecording : public testing::TestWithParam<RecordCase> {};

// Inserted rows take over the selected row's old delay. In insertedAfterTheSelectedRowInOrder, row
// 0 gets 1030 - 1000 = 30 and A's press gets 30. A's release inherits the 100 that row 0 had, and
// the untouched B release and Mute rows follow.
TEST_P(MacroRecording, Events_giveTheseRows) {
    const RecordCase& c = GetParam();
    MacroActionRows rows;
    for (const Row& r : c.before)
        rows.actions.push_back({r.delay, r.key, r.released ? kActionReleased : kActionPressed});
    rows.selected = c.selected;

    MacroRecorder recorder;
    recorder.SetRecordDelay(c.recordDelay);
    // The start time 1000 is what the delay of the row before the first recorded one is measured
    // from. In noSelectionAppendsAtTheEnd, the old last row gets 1040 - 1000 = 40.
    recorder.StartRecording(rows, 1000);
    for (const Event& e : c.events) {
        HookVerdict v{};
        // The low-level hook takes a pressed flag, so released is negated here, while OnKeyEvent
        // takes released as it is.
        if (e.source == Event::WindowsHook)
            v = recorder.OnLowLevelHook(e.key, !e.released, e.t);
        else
            v = recorder.OnKeyEvent(static_cast<KeyCode>(e.key), e.released,
                                    e.source == Event::Repeat, e.t);
        EXPECT_EQ(v, e.verdict) << "event at " << e.t;
    }
    recorder.StopRecording();
    EXPECT_EQ(Rows(rows), c.after);
}

// A row's delay is the time from its event to the next recorded one, cut to 10 ms steps and capped
// at 40000. In measuredDelays, 2207 - 1100 = 1107 gives 1100, and B's press at 52208 comes 50001
// ms after A's release, so that row is capped at 40000. B's release 91 ms later gives 90. Without
// record delay, every row but the last gets 50. Repeats, and an unmarked release plus press at one
// moment, add no rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroRecording,
    testing::Values(
        RecordCase{"pressAndReleaseWithDelays",
                   true,
                   {},
                   {},
                   {Down(kA, 1300), Up(kA, 1430)},
                   {{kA, false, 130}, {kA, true, 0}}},
        RecordCase{"withoutDelaysEveryRowButTheLastWaits50",
                   false,
                   {},
                   {},
                   {Down(kA, 1001), Down(kB, 1500), Up(kB, 9000), Up(kA, 9001)},
                   {{kA, false, 50}, {kB, false, 50}, {kB, true, 50}, {kA, true, 0}}},
        RecordCase{"heldKeyRecordsOnePressAndOneRelease",
                   true,
                   {},
                   {},
                   {Down(kA, 1100), AgainUp(kA, 1600), Again(kA, 1600), AgainUp(kA, 1630),
                    Again(kA, 1630), Up(kA, 1700)},
                   {{kA, false, 600}, {kA, true, 0}}},
        RecordCase{// X11 without the repeat mark: release + press of the held key at one moment
                   "unmarkedRepeatPairsAreTakenBack",
                   true,
                   {},
                   {},
                   {Down(kA, 1100), Up(kA, 1600), Down(kA, 1600), Up(kA, 1630), Down(kA, 1630),
                    Up(kA, 1700), Down(kB, 1800), Up(kB, 1800)},
                   {{kA, false, 600}, {kA, true, 100}, {kB, false, 0}, {kB, true, 0}}},
        RecordCase{"unmarkedRepeatPairsTakenBackAfterTheSelectedRow",
                   true,
                   {{kB, false, 100}, {kB, true, 0}},
                   0,
                   {Down(kA, 1030), Up(kA, 1060), Down(kA, 1060), Up(kA, 1090)},
                   {{kB, false, 30}, {kA, false, 60}, {kA, true, 100}, {kB, true, 0}}},
        RecordCase{"measuredDelaysKeptAsStoredInTenMsStepsUpToTheLimit",
                   true,
                   {},
                   {},
                   {Down(kA, 1100), Up(kA, 2207), Down(kB, 2208 + 50000), Up(kB, 52299)},
                   {{kA, false, 1100}, {kA, true, 40000}, {kB, false, 90}, {kB, true, 0}}},
        RecordCase{
            // The press goes 2 ms after the row before, which the macro area keeps as 0.
            "releaseOnlyKeyBecomesPressRightAfterThePreviousRow",
            true,
            {},
            {},
            {Down(kA, 1100), Up(kA, 1200), Down(kPrintScreen, 1400), Up(kPrintScreen, 1450)},
            {{kA, false, 100}, {kA, true, 0}, {kPrintScreen, false, 250}, {kPrintScreen, true, 0}}},
        RecordCase{
            "mediaKeysAndNoKeyPassOn",
            true,
            {},
            {},
            {PassedOn(Down(kMute, 1100)), PassedOn(Up(kMute, 1200)), PassedOn(Down(0, 1300))},
            {}},
        RecordCase{
            "windowsKeysThroughTheGlobalHook",
            true,
            {},
            {},
            {WinHook(0x5B, false, 1010), WinHook(0x5B, false, 1040), WinHook(0x5B, true, 1090),
             WinHook(0x5C, false, 1100), WinHook(0x5C, true, 1120),
             WinHook(0x41, false, 1130, HookVerdict::PassOn)},
            {{kWin, false, 80}, {kWin, true, 10}, {kRightWin, false, 20}, {kRightWin, true, 0}}},
        RecordCase{"insertedAfterTheSelectedRowInOrder",
                   true,
                   {{kB, false, 100}, {kB, true, 200}, {kMute, false, 0}},
                   0,
                   {Down(kA, 1030), Up(kA, 1060)},
                   {{kB, false, 30},
                    {kA, false, 30},
                    {kA, true, 100},
                    {kB, true, 200},
                    {kMute, false, 0}}},
        RecordCase{"noSelectionAppendsAtTheEnd",
                   true,
                   {{kB, false, 100}, {kB, true, 0}},
                   {},
                   {Down(kA, 1040)},
                   {{kB, false, 100}, {kB, true, 40}, {kA, false, 0}}}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// With one slot free, the Print Screen release is dropped, since its press and release need two
// rows. A's press then takes the last slot. Its release is still swallowed but adds no row, and
// AddRecordedAction reports false on the full list.
TEST(MacroRecorder, FullList_addsNothingAndReleaseOnlyKeyNeedsTwoRows) {
    MacroActionRows rows;
    rows.actions.assign(kMaxMacroActions - 1, MacroAction{10, kB, kActionPressed});
    MacroRecorder recorder;
    recorder.StartRecording(rows, 0);
    recorder.OnKeyEvent(kPrintScreen, true, false, 5); // needs a press and a release: no room
    EXPECT_EQ(rows.actions.size(), kMaxMacroActions - 1);
    EXPECT_EQ(recorder.OnKeyEvent(kA, false, false, 10), HookVerdict::Swallow);
    EXPECT_EQ(rows.actions.size(), kMaxMacroActions);
    EXPECT_EQ(recorder.OnKeyEvent(kA, true, false, 20), HookVerdict::Swallow);
    EXPECT_FALSE(recorder.AddRecordedAction(0, kA, true));
    EXPECT_EQ(rows.actions.size(), kMaxMacroActions);
    EXPECT_EQ(rows.actions.back().keyCode, kA);
}

// OnThreadHook passes everything on while idle and after StopRecording, and swallows while
// recording. The flag words differ only in their top bits, which the comments read as repeat and
// release. So the repeat at 130 adds no row, and the press gets 160 - 100 = 60.
TEST(MacroRecorder, ThreadHook_flagsGiveKeyDirectionAndRepeat) {
    MacroActionRows rows;
    MacroRecorder recorder;
    recorder.SetRecordDelay(true);
    EXPECT_EQ(recorder.OnThreadHook(0x41, 0x001E0001, 0), HookVerdict::PassOn); // idle
    recorder.StartRecording(rows, 0);
    EXPECT_EQ(recorder.OnThreadHook(0x41, 0x001E0001, 100), HookVerdict::Swallow);
    EXPECT_EQ(recorder.OnThreadHook(0x41, 0x401E0001, 130), HookVerdict::Swallow); // repeat
    EXPECT_EQ(recorder.OnThreadHook(0x41, 0xC01E0001, 160), HookVerdict::Swallow); // release
    recorder.StopRecording();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(Rows(rows), (std::vector<Row>{{kA, false, 60}, {kA, true, 0}}));
    EXPECT_EQ(recorder.OnThreadHook(0x41, 0x001E0001, 200), HookVerdict::PassOn);
}

// Keeps settings in a map under "section/name", returns the default for a missing key and never
// fails a write. The tests can therefore read back exactly what ReadRecordDelay and
// WriteRecordDelay stored.
class MemoryStore : public MacroSettingStore {
public:
    std::u16string ReadString(std::u16string_view section, std::u16string_view name,
                              std::u16string_view defaultValue) override {
        const auto it = values.find(Key(section, name));
        return it == values.end() ? std::u16string(defaultValue) : it->second;
    }
    bool WriteString(std::u16string_view section, std::u16string_view name,
                     std::u16string_view value) override {
        values[Key(section, name)] = value;
        return true;
    }
    static std::u16string Key(std::u16string_view section, std::u16string_view name) {
        return std::u16string(section) + u"/" + std::u16string(name);
    }
    std::map<std::u16string, std::u16string> values;
};

// The stored text is read as a leading decimal after spaces: " 1x" gives 1, "abc" gives 0 and "7"
// stays 7. A write stores "1" only for 1 and "0" for any other value, always under
// PROFILES/RecordDelay.
TEST(MacroRecordDelay, ReadAndWrite_decimalFlagUnderAFixedName) {
    MemoryStore store;
    const TextLookup texts = [](std::u16string_view) { return std::u16string(u"Record delay"); };
    EXPECT_EQ(ReadRecordDelay(store, texts), 0); // missing means 0
    struct Case {
        std::u16string stored;
        int read;
    };
    for (const Case& c : {Case{u"1", 1}, Case{u" 1x", 1}, Case{u"abc", 0}, Case{u"7", 7}}) {
        store.values[u"PROFILES/RecordDelay"] = c.stored;
        EXPECT_EQ(ReadRecordDelay(store, texts), c.read);
    }
    for (int value : {1, 0, 7, -1}) {
        ASSERT_TRUE(WriteRecordDelay(store, value));
        EXPECT_EQ(store.values[u"PROFILES/RecordDelay"], value == 1 ? u"1" : u"0");
    }
    // The language of the texts has no say in where the choice is kept.
    ASSERT_TRUE(WriteRecordDelay(store, 1));
    const TextLookup turkish = [](std::u16string_view) { return std::u16string(u"Gecikmeli"); };
    EXPECT_EQ(ReadRecordDelay(store, turkish), 1);
    // A single entry: reading with another language's text added no key.
    EXPECT_EQ(store.values.size(), 1u);
}

// A choice that an older version stored under its translated name is read once and kept under
// the fixed name from then on, whatever language the user has now.
TEST(MacroRecordDelay, OldTranslatedEntry_isAdoptedOnceUnderTheFixedName) {
    const TextLookup french = [](std::u16string_view) { return std::u16string(u"Avec délais"); };
    {
        MemoryStore store;
        store.values[u"PROFILES/Avec délais"] = u"1";
        // The translated name comes from TextLookup; finding an entry under it copies its value to
        // the fixed name.
        EXPECT_EQ(ReadRecordDelay(store, french), 1);
        EXPECT_EQ(store.values[u"PROFILES/RecordDelay"], u"1");
        // From now on the old entry is not read again.
        store.values[u"PROFILES/Avec délais"] = u"0";
        EXPECT_EQ(ReadRecordDelay(store, french), 1);
    }
    {
        // Stored in French, the program now in Turkish: the other languages' names are looked
        // at in order, missing texts ("#Error") skipped.
        MemoryStore store;
        store.values[u"PROFILES/Avec délais"] = u"1";
        store.values[u"PROFILES/#Error"] = u"0";
        EXPECT_TRUE(AdoptTranslatedRecordDelay(store, {u"Gecikmeli", u"#Error", u"Avec délais"}));
        EXPECT_EQ(store.values[u"PROFILES/RecordDelay"], u"1");
        // Returns true only when it copied a value; here the fixed entry is already present, so
        // nothing is adopted.
        EXPECT_FALSE(AdoptTranslatedRecordDelay(store, {u"Avec délais"}));
    }
    {
        // A fixed entry already there wins over any old one.
        MemoryStore store;
        store.values[u"PROFILES/RecordDelay"] = u"0";
        store.values[u"PROFILES/Avec délais"] = u"1";
        EXPECT_EQ(ReadRecordDelay(store, french), 0);
    }
    {
        // Without a text the old entry was named by its string key.
        MemoryStore store;
        store.values[u"PROFILES/IDS_MACRO_ACTION_RECORD_DELAY"] = u"1";
        const TextLookup none = [](std::u16string_view) { return std::u16string(); };
        EXPECT_EQ(ReadRecordDelay(store, none), 1);
    }
}

} // namespace
} // namespace brindle
