/*
 * Unit tests for the profile list, the profile menu model, the profile switch and the open
 * counter, all run without a keyboard. The list tests check how a path becomes a row, how the
 * three snapshot rows are derived from a store folder, and how rows are written as numbered values
 * into a key store. The menu tests build a model from an active index and a text lookup, using
 * both an English table and lookups that fail. The switch is tested in two halves: planning asks
 * the user through a scripted message sink, and running drives a recording fake keyboard, so each
 * half is checked alone.
 */
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/config/ConfigImage.h"
#include "core/config/ProfileFile.h"
#include "core/platform/KeyStore.h"
#include "core/platform/Utf.h"
#include "core/profiles/OpenCounter.h"
#include "core/profiles/ProfileList.h"
#include "core/profiles/ProfileMenuModel.h"
#include "core/profiles/ProfileSwitch.h"

namespace brindle {
namespace {

using testing::TempFolder;

// ---- rows and the written list -----------------------------------------------------------------

TEST(ProfileList, RowForFile_splitsFolderNameAndExtension) {
    // Each case gives a path and the name and folder it must split into. Only the last extension
    // is dropped, so two.dots.kwv keeps two.dots and .hidden keeps its leading dot. A file at the
    // root gets / as its folder.
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/home/u/Documents/Keyweave_35B/$Profile0", "$Profile0", "/home/u/Documents/Keyweave_35B"},
        {"/data/Gaming.kwv", "Gaming", "/data"},
        {"/data/two.dots.kwv", "two.dots", "/data"},
        {"/data/.hidden", ".hidden", "/data"},
        {"/top.kwv", "top", "/"},
    };
    for (const Case& c : cases) {
        const ProfileRow row = RowForFile(c.path);
        EXPECT_EQ(row.name, c.name) << c.path;
        EXPECT_EQ(row.folder, c.folder) << c.path;
        // The row keeps the path exactly as given.
        EXPECT_EQ(row.path, c.path);
        // Rows made from a file are expected to be unflagged, unlike the snapshot rows in the next
        // test.
        EXPECT_FALSE(row.keyboardProfile);
    }
}

TEST(ProfileList, SnapshotRows_areTheThreeKeyboardProfilesInOrder) {
    TempFolder folder;
    // The folder is fresh and empty, yet three rows are expected, so these rows do not depend on
    // snapshot files existing on disk.
    const std::vector<ProfileRow> rows = SnapshotRows(ProfileStore(folder.Path()));
    ASSERT_EQ(rows.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(rows[p].name, "$Profile" + std::to_string(p));
        EXPECT_EQ(rows[p].folder, folder.Path());
        // Each row's path must agree with the store's own SnapshotPath for the same index.
        EXPECT_EQ(rows[p].path, ProfileStore(folder.Path()).SnapshotPath(p));
        EXPECT_TRUE(rows[p].keyboardProfile);
    }
}

TEST(ProfileList, WriteProfileList_writesCountThenEveryRowsFile) {
    TempFolder folder;
    // The settings store lives inside the temporary folder, so writing the list touches nothing
    // outside it.
    KeyStore settings(kProfilesKeyPath, folder.Path());
    std::vector<ProfileRow> rows = SnapshotRows(ProfileStore(folder.Path()));
    rows.push_back(RowForFile("/data/Gaming.kwv"));
    ASSERT_TRUE(WriteProfileList(settings, rows));
    // Value 00 holds the row count as text, and rows follow from 01. The second snapshot therefore
    // lands in 02, and the added file, the fourth row, lands in 04.
    EXPECT_EQ(settings.ReadString(u"PROFILE00"), u"4");
    EXPECT_EQ(settings.ReadString(u"profile02"),
              Utf8ToUtf16(folder.Path() + "/$Profile1")); // names match without case
    EXPECT_EQ(settings.ReadString(u"PROFILE04"), u"/data/Gaming.kwv");
    // Value names carry the index as two digits after PROFILE.
    EXPECT_EQ(ProfileListValueName(12), u"PROFILE12");

    // A shorter list rewrites the count; the entries behind it are left alone.
    rows.resize(3);
    ASSERT_TRUE(WriteProfileList(settings, rows));
    EXPECT_EQ(settings.ReadString(u"PROFILE00"), u"3");
    // The stale fourth entry survives, so only the count in 00 tells how many entries are current.
    EXPECT_EQ(settings.ReadString(u"PROFILE04"), u"/data/Gaming.kwv");
}

TEST(ProfileList, WriteDefaultProfileFile_givesAValidFileOrNothing) {
    TempFolder folder;
    const std::string path = folder.File("The new contextual  mode.kwv");
    // A default file must pass validation and be exactly one config image long.
    ASSERT_TRUE(WriteDefaultProfileFile(path));
    EXPECT_EQ(ValidateProfileFile(path), ProfileFileResult::Valid);
    EXPECT_EQ(std::filesystem::file_size(path), kConfigImageSize);

    // Below a plain file nothing can be created, whoever runs the test.
    testing::WriteBytes(folder.File("plain"), {1, 2, 3});
    EXPECT_FALSE(WriteDefaultProfileFile(folder.File("plain/new.kwv")));
    // The failed write must leave the blocking file's three bytes untouched.
    EXPECT_EQ(testing::ReadBytes(folder.File("plain")), (std::vector<std::uint8_t>{1, 2, 3}));
}

// ---- the menu ----------------------------------------------------------------------------------

TextLookup English() {
    // The table has only four keys, and any other key yields the marker #Error. The tests below
    // expect built-in texts wherever that marker comes back.
    static const std::map<std::u16string, std::u16string> texts = {
        {u"IDS_DEFAULT_PROFILE_NAME", u"Default profile"},
        {u"IDS_PROFILE_CURRENT_PREFIX", u"Current profile: "},
        {u"IDS_PROFILE_SELECT_PROMPT", u"Apply first?"},
        {u"IDS_PROFILE_CLOSE_EDITOR_FIRST", u"Close the editor first."}};
    // The lambda reads the static map, so every call of English() shares one table.
    return [](std::u16string_view key) {
        auto it = texts.find(std::u16string(key));
        return it == texts.end() ? std::u16string(u"#Error") : it->second;
    };
}

TEST(ProfileMenu, Model_hasDefaultSeparatorAndTheThreeSnapshots_checkAtActivePlusTwo) {
    // For active 0 to 2, the checked item sits at active + 2, past the default item and the
    // separator; active 1, for example, checks position 3 with id 9002. Any other index, here -1
    // and 7, checks the default item at position 0 with id 9000.
    struct Case {
        int active;
        int position;
        int checkedId;
        const char16_t* caption;
    } cases[] = {
        {0, 2, 9001, u"Current profile: Profile 1"},
        {1, 3, 9002, u"Current profile: Profile 2"},
        {2, 4, 9003, u"Current profile: Profile 3"},
        {-1, 0, 9000, u"Current profile: Default profile"},
        {7, 0, 9000, u"Current profile: Default profile"},
    };
    for (const Case& c : cases) {
        const ProfileMenuModel model = BuildProfileMenuModel(c.active, English());
        ASSERT_EQ(model.items.size(), 5u);
        EXPECT_EQ(model.items[0].id, 9000);
        EXPECT_EQ(model.items[0].text, u"Default profile");
        EXPECT_TRUE(model.items[1].IsSeparator());
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(model.items[2 + p].id, 9001 + p);
            // The item texts are the built-in names, because English() has no per-profile key.
            EXPECT_EQ(model.items[2 + p].text, u"Profile " + Utf8ToUtf16(std::to_string(p + 1)));
        }
        EXPECT_EQ(model.checkedPosition, c.position) << c.active;
        // Exactly one item may be checked, and it must carry the expected id.
        int checked = 0;
        for (const ProfileMenuItem& item : model.items)
            if (item.checked) {
                ++checked;
                EXPECT_EQ(item.id, c.checkedId) << c.active;
            }
        EXPECT_EQ(checked, 1);
        EXPECT_EQ(model.caption, c.caption);
    }
}

TEST(ProfileMenu, CaptionPrefix_isBuiltInWhenTheLanguageHasNone) {
    // A lookup that fails for every key makes the caption prefix fall back to built-in text.
    const TextLookup none = [](std::u16string_view) { return std::u16string(u"#Error"); };
    const ProfileMenuModel model = BuildProfileMenuModel(1, none);
    EXPECT_EQ(model.caption, u"The current contextual  mode: Profile 2");
    // The profiles go by their buttons' names in the language of the lookup.
    const TextLookup french = [](std::u16string_view key) {
        // Only the third profile's key resolves. Item 4 therefore takes the looked-up name, while
        // ProfileDisplayName(0) keeps the built-in one.
        return std::u16string(key == u"IDS_MAIN_PROFILE3" ? u"Profil 3" : u"#Error");
    };
    EXPECT_EQ(BuildProfileMenuModel(2, french).items[4].text, u"Profil 3");
    EXPECT_EQ(ProfileDisplayName(0, french), u"Profile 1");
    // In these cases a menu id maps back to id minus 9001: 9002 gives 1, and the default id 9000
    // gives -1.
    EXPECT_EQ(ProfileOfMenuCommand(9002), 1);
    EXPECT_EQ(ProfileOfMenuCommand(9000), -1);
}

// ---- the switch --------------------------------------------------------------------------------

class ScriptedMessages : public UserMessages {
public:
    // Stands in for the user. Every text shown or asked is recorded, and AskYesNo returns the
    // scripted answer. The optional during hook runs while the question is still open, so a test
    // can act at that moment.
    void ShowInfo(const std::u16string& text) override { shown.push_back(text); }
    bool AskYesNo(const std::u16string& text) override {
        asked.push_back(text);
        // The hook runs before the answer is returned, while the planner still holds the question
        // on screen.
        if (during)
            during();
        return answer;
    }
    std::vector<std::u16string> shown, asked;
    bool answer = false;
    std::function<void()> during;
};

TEST(ProfileSwitch, Plan_table) {
    // By the case names, the two conditions read as editor open and pending edits. Indexes 3 and 5
    // and the default item's -1 fall back to profile 0. An open editor refuses the switch and
    // shows one info text. Pending edits alone ask once: yes gives ApplyFirst and no gives
    // Discard.
    struct Case {
        const char* name;
        int index;
        SwitchConditions conditions;
        bool answer;
        bool refused;
        int profile;
        PendingEdits edits;
        size_t asked, shown;
    } cases[] = {
        {"plain", 2, {false, false}, false, false, 2, PendingEdits::Keep, 0, 0},
        {"index 5 is 0", 5, {false, false}, false, false, 0, PendingEdits::Keep, 0, 0},
        {"index 3 is 0", 3, {false, false}, false, false, 0, PendingEdits::Keep, 0, 0},
        {"default item is 0", -1, {false, false}, false, false, 0, PendingEdits::Keep, 0, 0},
        {"editor open", 1, {true, true}, true, true, 1, PendingEdits::Keep, 0, 1},
        {"pending, yes", 1, {false, true}, true, false, 1, PendingEdits::ApplyFirst, 1, 0},
        {"pending, no", 1, {false, true}, false, false, 1, PendingEdits::Discard, 1, 0},
    };
    for (const Case& c : cases) {
        ScriptedMessages messages;
        messages.answer = c.answer;
        bool onScreen = false;
        // Each plan starts with onScreen false, and the flag must be false again afterwards,
        // whether the user was asked or not.
        const SwitchPlan plan =
            PlanProfileSwitch(c.index, c.conditions, onScreen, messages, English());
        EXPECT_EQ(plan.refused, c.refused) << c.name;
        EXPECT_EQ(plan.profile, c.profile) << c.name;
        EXPECT_EQ(plan.edits, c.edits) << c.name;
        ASSERT_EQ(messages.asked.size(), c.asked) << c.name;
        ASSERT_EQ(messages.shown.size(), c.shown) << c.name;
        if (c.asked) {
            EXPECT_EQ(messages.asked[0], u"Apply first?");
        }
        if (c.shown) {
            EXPECT_EQ(messages.shown[0], u"Close the editor first.");
        }
        EXPECT_FALSE(onScreen) << c.name;
    }
}

TEST(ProfileSwitch, Plan_secondSwitchWhileTheQuestionIsUp_switchesWithoutAsking) {
    ScriptedMessages messages;
    bool onScreen = false;
    SwitchPlan inner;
    // This fires while the outer question is open, so onScreen is true here. The nested plan for
    // profile 2 keeps the edits and asks nothing.
    messages.during = [&] {
        EXPECT_TRUE(onScreen);
        inner = PlanProfileSwitch(2, {false, true}, onScreen, messages, English());
    };
    messages.answer = true;
    const SwitchPlan outer = PlanProfileSwitch(1, {false, true}, onScreen, messages, English());
    // Only the outer call asked; its yes still yields ApplyFirst, and the flag is cleared once it
    // returns.
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(inner.edits, PendingEdits::Keep);
    EXPECT_EQ(inner.profile, 2);
    EXPECT_EQ(outer.edits, PendingEdits::ApplyFirst);
    EXPECT_FALSE(onScreen);
}

TEST(ProfileSwitch, Plan_builtInRefusalText) {
    ScriptedMessages messages;
    bool onScreen = false;
    const TextLookup none = [](std::u16string_view) { return std::u16string(u"#Error"); };
    // With no texts available, the refusal falls back to a built-in sentence.
    PlanProfileSwitch(0, {true, false}, onScreen, messages, none);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              u"When fast switch scene mode, you must first close the editor dialog box.");
}

// Records the order of the keyboard steps.
class RecordingKeyboard : public ProfileKeyboard {
public:
    // Each job runs at once on the caller's thread, so nothing is left queued when a test checks
    // state.
    void Submit(std::function<void()> job, Busy) override { job(); }
    int ActiveProfile() const override { return active; }
    bool ApplyPending() const override { return pending; }
    // A failed switch leaves active unchanged and reports NoAnswer.
    KeyboardResult SwitchActiveProfile(int profile) override {
        calls.push_back("switch " + std::to_string(profile));
        if (!switchWorks)
            return KeyboardResult::NoAnswer;
        active = profile;
        return KeyboardResult::Success;
    }
    // A failed apply keeps pending set, so the edits are not lost.
    bool ApplyEdits() override {
        calls.push_back("apply on " + std::to_string(active));
        if (applyWorks)
            pending = false;
        return applyWorks;
    }
    // Discarding always succeeds and clears pending.
    bool DiscardEdits() override {
        calls.push_back("discard on " + std::to_string(active));
        pending = false;
        return true;
    }
    // These steps are not used by the switch tests and simply succeed.
    KeyboardResult Reload() override { return KeyboardResult::Success; }
    KeyboardResult EnterBootMode() override { return KeyboardResult::Success; }
    bool SaveLiveToFile(const std::string&) override { return true; }

    // The keyboard starts on profile 0 with edits pending, which every case below assumes.
    int active = 0;
    bool pending = true;
    bool applyWorks = true;
    bool switchWorks = true;
    std::vector<std::string> calls;
};

TEST(ProfileSwitch, Run_editsAreHandledOnTheOldProfileBeforeTheSwitch) {
    // Each row gives the edit step, whether apply and switch work, the outcome, the calls in
    // order, and the profile and pending flag left behind. Apply or discard runs on profile 0
    // before "switch 2". Keep leaves pending true even after the switch.
    struct Case {
        PendingEdits edits;
        bool applyWorks, switchWorks;
        SwitchOutcome outcome;
        std::vector<std::string> calls;
        int activeAfter;
        bool pendingAfter;
    } cases[] = {
        {PendingEdits::Keep, true, true, SwitchOutcome::Switched, {"switch 2"}, 2, true},
        {PendingEdits::ApplyFirst,
         true,
         true,
         SwitchOutcome::Switched,
         {"apply on 0", "switch 2"},
         2,
         false},
        {PendingEdits::Discard,
         true,
         true,
         SwitchOutcome::Switched,
         {"discard on 0", "switch 2"},
         2,
         false},
        // A failed apply keeps the edits and the profile: nothing is lost or misplaced.
        {PendingEdits::ApplyFirst,
         false,
         true,
         SwitchOutcome::ApplyFailed,
         {"apply on 0"},
         0,
         true},
        {PendingEdits::Keep, true, false, SwitchOutcome::SwitchFailed, {"switch 2"}, 0, true},
    };
    for (const Case& c : cases) {
        RecordingKeyboard keyboard;
        keyboard.applyWorks = c.applyWorks;
        keyboard.switchWorks = c.switchWorks;
        // The plan is built by hand instead of through PlanProfileSwitch, so the run step is
        // checked alone.
        SwitchPlan plan;
        plan.profile = 2;
        plan.edits = c.edits;
        EXPECT_EQ(RunProfileSwitch(plan, keyboard), c.outcome);
        EXPECT_EQ(keyboard.calls, c.calls);
        EXPECT_EQ(keyboard.active, c.activeAfter);
        EXPECT_EQ(keyboard.pending, c.pendingAfter);
    }
    RecordingKeyboard keyboard;
    SwitchPlan refused;
    refused.refused = true;
    // A refused plan must make no keyboard call at all.
    EXPECT_EQ(RunProfileSwitch(refused, keyboard), SwitchOutcome::Refused);
    EXPECT_TRUE(keyboard.calls.empty());
}

TEST(OpenCounter, CountsScopes_andNeverGoesBelowZero) {
    // Two live scopes count 2, and both release when the block ends. A Closed call with the count
    // already at 0 leaves it at 0, and a bare Opened makes the counter open again.
    OpenCounter counter;
    EXPECT_FALSE(counter.IsOpen());
    {
        OpenCounter::Scope a(counter);
        OpenCounter::Scope b(counter);
        EXPECT_EQ(counter.Count(), 2);
    }
    EXPECT_FALSE(counter.IsOpen());
    counter.Closed();
    EXPECT_EQ(counter.Count(), 0);
    counter.Opened();
    EXPECT_TRUE(counter.IsOpen());
}

} // namespace
} // namespace brindle
