/*
 * Tests the apply step, which takes the main window's pending changes to the keyboard. It runs
 * against a recording window, a test keyboard and a profile store in a temporary folder. Each run
 * shows and hides a busy indicator, saves the active profile's snapshot and writes the active
 * table. Apply is disabled only when both steps succeed. Messages arrive as text keys, because the
 * lookup returns each key unchanged, and they must be shown only after the live context's lock is
 * free; reload replaces live from the keyboard, or with defaults when reading fails.
 */
#include "core/device/ApplyPath.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "TestKeyboard.h"
#include "core/config/ProfileFile.h"
#include "core/keys/KeyTables.h"

namespace brindle {
namespace {

using test::TempFolder;
using test::TestKeyboard;
using test::WriteBytes;

class RecordingWindow : public MainWindowPort {
public:
    bool pending = true;
    int disabled = 0;
    intptr_t SendMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
    void PostMessage(uint32_t, uintptr_t, intptr_t) override {}
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    void Hide() override {}
    void SetTrayIcon(int) override {}
    bool InitialisationFinished() override { return true; }
    bool ChangesPending() override { return pending; }
    void DisableApply() override { ++disabled; }
    void ShowBusyIndicator() override {}
    void HideBusyIndicator() override {}
};

// Records each message with whether the live lock was free when it was shown.
class LockCheckingMessages : public UserMessages {
public:
    explicit LockCheckingMessages(ConfigContext& live) : live_(live) {}
    std::vector<std::u16string> shown;
    bool shownUnderLock = false;
    // A try_lock that succeeds is released at once; one that fails means the live lock was held
    // while the message was shown.
    void ShowInfo(const std::u16string& text) override {
        if (live_.lock.try_lock())
            live_.lock.unlock();
        else
            shownUnderLock = true;
        shown.push_back(text);
    }
    bool AskYesNo(const std::u16string&) override { return false; }

private:
    ConfigContext& live_;
};

class ApplyPathTest : public ::testing::Test {
protected:
    TempFolder dir;
    ProfileStore store{dir.Path()};
    ConfigContexts contexts;
    TestKeyboard keyboard;
    RecordingWindow window;
    LockCheckingMessages messages{contexts.live};
    std::vector<int> busy;
    // The busy callback records each indicator code in order, and the lookup hands back the key
    // itself, so the texts that are shown are the keys.
    ApplyPath apply{contexts,
                    keyboard,
                    store,
                    window,
                    [this](int m) { busy.push_back(m); },
                    [](std::u16string_view key) { return std::u16string(key); },
                    &messages,
                    [] { return kBuiltInFactoryKeyTable; },
                    std::chrono::milliseconds(0)};

    // Profile 2 is active and its A key is disabled in live, so the written table shows the
    // change; a snapshot file for profile 2 must already exist before a run can save a new one.
    void SetUp() override {
        InstallDefaultImage(contexts.live);
        keyboard.active = 2;
        contexts.live.image->pages[2].entries[KeyCodeToIndex(0x01E)].type = kKeyDisabled;
        WriteBytes(store.SnapshotPath(2), {0}); // the keyboard was read once
    }
};

TEST_F(ApplyPathTest, PendingChanges_saveSnapshotWriteActiveProfileAndDisableApply) {
    const ApplyResult r = RunApply(apply);
    EXPECT_TRUE(r.applied);
    EXPECT_EQ(window.disabled, 1);
    // The same two indicator codes, in this order, are recorded on every run, whether or not
    // anything was pending.
    EXPECT_EQ(busy, (std::vector<int>{1025, 1026}));
    EXPECT_EQ(ValidateProfileFile(store.SnapshotPath(2)), 1);
    // Only the active profile's table follows the macro area, whose 16 bytes are the empty list's
    // header; no read-back calls are logged.
    const std::vector<std::string> calls = {"begin", "macros 16", "table 2", "end"};
    EXPECT_EQ(keyboard.calls, calls);
    // A's three table bytes start at 19 × 3 = 57; 0 in the first one is the disabled key.
    EXPECT_EQ(keyboard.tables[2][19 * 3], 0); // A disabled
}

TEST_F(ApplyPathTest, NothingPending_onlyShowsAndHidesTheIndicator) {
    window.pending = false;
    EXPECT_FALSE(RunApply(apply).ran);
    EXPECT_TRUE(keyboard.calls.empty());
    EXPECT_EQ(busy, (std::vector<int>{1025, 1026}));
}

TEST_F(ApplyPathTest, EitherStepFailing_leavesApplyEnabled) {
    // Without the old snapshot file the snapshot step reports 0, yet the keyboard is still
    // written, so only one step failing is enough to keep Apply on.
    std::filesystem::remove(store.SnapshotPath(2)); // never read: no snapshot to save
    ApplyResult r = RunApply(apply);
    EXPECT_EQ(r.snapshotSaved, 0);
    EXPECT_EQ(r.keyboardWrite, 1); // the keyboard is still written
    EXPECT_FALSE(r.applied);

    WriteBytes(store.SnapshotPath(2), {0});
    // Table 2 failing makes the write report that table's own code while the snapshot is saved;
    // Apply stays enabled across both runs, and the indicator is still hidden last.
    keyboard.failTableWrite = 2;
    r = RunApply(apply);
    EXPECT_EQ(r.snapshotSaved, 1);
    EXPECT_EQ(r.keyboardWrite, -2); // the failing write's own code
    EXPECT_EQ(window.disabled, 0);
    EXPECT_EQ(busy.back(), 1026);
}

TEST_F(ApplyPathTest, MacroOver_isShownAfterTheLiveLockIsReleased) {
    // Capacity 8 is below even the empty macro area's 16-byte header, so nothing is written and
    // the over-capacity key is shown.
    keyboard.capacity = 8;
    const ApplyResult r = RunApply(apply);
    EXPECT_EQ(r.keyboardWrite, 0);
    EXPECT_EQ(messages.shown, std::vector<std::u16string>{u"IDS_MACRO_OVER"});
    EXPECT_FALSE(messages.shownUnderLock);
    EXPECT_EQ(window.disabled, 0);
}

TEST_F(ApplyPathTest, Reload_replacesLiveFromTheKeyboardAndDisablesApplyUnlessKept) {
    keyboard.tables[2][19 * 3] = 0; // A disabled on the keyboard
    contexts.live.image->pages[2].entries[KeyCodeToIndex(0x01E)].type = kKeySingleKey;
    bool redrawn = false;
    // The keyboard has A disabled while live has a single key; after reload live holds the
    // keyboard's entry, the redraw callback has run and, with true, Apply is left as it was.
    EXPECT_EQ(ReloadIntoLive(apply, true, [&] { redrawn = true; }), 1);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(window.disabled, 0);
    EXPECT_EQ(contexts.live.image->pages[2].entries[KeyCodeToIndex(0x01E)].type, kKeyDisabled);
    // With reads failing the reload returns 0, live falls back to default entries and, with false,
    // Apply is disabled once.
    keyboard.failReads = true;
    EXPECT_EQ(ReloadIntoLive(apply, false), 0);
    EXPECT_EQ(window.disabled, 1);
    EXPECT_EQ(contexts.live.image->pages[2].entries[KeyCodeToIndex(0x01E)].type, kKeyDefault);
}

} // namespace
} // namespace brindle
