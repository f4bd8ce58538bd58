// The keyboard session against a virtual keyboard process: arrival, the worker's order and busy
// news, the writes the typed operations send, Apply, import and backup.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "SimKeyboard.h"
#include "core/config/ConfigImage.h"
#include "core/config/KeyAssignment.h"
#include "core/config/ProfileFile.h"
#include "core/device/KeyboardSession.h"
#include "core/keys/MacroList.h"
#include "core/lighting/LightingBlock.h"
#include "core/lighting/UserModeFiles.h"
#include "core/platform/Utf.h"

namespace brindle {
namespace {

using testing::SimKeyboard;
namespace fs = std::filesystem;

// Records the session's news and lets a test wait for one.
class RecordedEvents : public SessionEvents {
public:
    // Each callback is stored as a short line of text; for example, KeyboardAttached(2, true)
    // records "attached 2 loaded", so tests can wait for a prefix.
    void KeyboardAttached(int activeProfile, bool loaded) override {
        Note("attached " + std::to_string(activeProfile) + (loaded ? " loaded" : " default"));
    }
    void KeyboardRemoved() override { Note("removed"); }
    void ProfileChangedOnKeyboard(int activeProfile) override {
        Note("profile " + std::to_string(activeProfile));
    }
    void BusyStarted() override { Note("busy"); }
    void BusyEnded() override { Note("idle"); }
    void ApplyPendingChanged(bool pending) override { Note(pending ? "pending" : "clean"); }

    // Waits for an event that starts with `what`.
    bool WaitFor(const std::string& what) {
        // Waits up to ten seconds. The predicate scans every event recorded so far, so an event
        // noted before the wait began also counts, and the prefix "attached" matches "attached 1
        // default".
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(events_.begin(), events_.end(),
                               [&](const std::string& e) { return e.rfind(what, 0) == 0; });
        });
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    // Tests clear the list before an action so that an older event cannot satisfy the next
    // WaitFor.
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.clear();
    }

private:
    // Appends and notifies while holding the lock, so a woken WaitFor always sees the new event.
    void Note(const std::string& what) {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(what);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// The messages a session shows, as text.
class RecordedMessages : public UserMessages {
public:
    // Stored as UTF-8 so tests can compare it with std::string text.
    void ShowInfo(const std::u16string& text) override {
        std::lock_guard<std::mutex> guard(mutex_);
        shown_.push_back(Utf16ToUtf8(text));
    }
    // Records the question like any other message and always answers no.
    bool AskYesNo(const std::u16string& text) override {
        ShowInfo(text);
        return false;
    }
    std::vector<std::string> Shown() {
        std::lock_guard<std::mutex> guard(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

// The few texts of the language files the lighting messages are made of.
std::u16string EnglishText(std::u16string_view key) {
    static const std::map<std::u16string_view, std::u16string> texts = {
        {u"IDS_MAIN_LIGHTING_WRITE_FAILED", u"Failed (%s). Written: %s. Not written: %s."},
        {u"IDS_MAIN_LIGHTING_WRITE_UNDO", u"Undo puts it back."},
        {u"IDS_KEYBOARD_FUNC_TEXTLIGHT", u"Brightness"},
        {u"IDS_KEYBOARD_FUNC_SPEED", u"Speed"},
        {u"IDS_KEYBOARD_FUNC_FX", u"Direction"},
        {u"IDS_LIGHTING_SETTING_KEY_COLOURS", u"colors of %s keys"},
        {u"IDS_LIGHTING_SETTING_NOTHING", u"nothing"},
    };
    const auto found = texts.find(key);
    return found != texts.end() ? found->second : std::u16string();
}

class KeyboardSessionTest : public ::testing::Test {
protected:
    // One simulated keyboard serves the whole suite; the 100 ms answer timeout is placed in the
    // environment before it starts.
    static void SetUpTestSuite() {
        setenv("BRINDLE_ANSWER_TIMEOUT_MS", "100", 1);
        keyboard_ = new SimKeyboard("brindle-session");
    }
    static void TearDownTestSuite() {
        delete keyboard_;
        keyboard_ = nullptr;
    }
    // Clears injected failures, plugs the keyboard in and gives each test a new user folder
    // (user-1, user-2 and so on), so snapshots and history never carry over. The keyboard's memory
    // is not reset here.
    void SetUp() override {
        if (!keyboard_->Ready())
            GTEST_SKIP() << "the virtual keyboard or libHidServ.so is not built";
        ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
        ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
        userFolder_ = keyboard_->Folder() / ("user-" + std::to_string(++counter_));
        fs::create_directories(userFolder_);
    }

    // Builds and starts a session on the suite's keyboard with this test's folders, the recording
    // events and messages, English texts and a history clock shifted by clockAhead_.
    std::unique_ptr<KeyboardSession> Make(SessionMode mode, HistoryUse history = HistoryUse::Keep) {
        SessionSettings settings;
        settings.userFolder = userFolder_.string();
        settings.historyFolder = HistoryFolder();
        settings.history = history;
        settings.exchange.answerTimeout = std::chrono::milliseconds(300);
        settings.connection.initPoll = std::chrono::milliseconds(5);
        settings.messages = &messages_;
        settings.lookUp = [] { return TextLookup(&EnglishText); };
        // Reads clockAhead_ on every call, so a Later made after Make still moves the session's
        // history clock without any sleeping.
        settings.historyClock = [this] {
            return std::chrono::system_clock::now() + std::chrono::milliseconds(clockAhead_.load());
        };
        auto session = std::make_unique<KeyboardSession>(keyboard_->Api(), settings, &events_);
        session->SetWindowReady();
        session->Start(mode);
        return session;
    }

    std::string HistoryFolder() const { return (userFolder_ / "history").string(); }

    // Moves the history's clock on: a pause long enough to end a run of lighting writes, or a
    // step within one.
    void Later(std::chrono::milliseconds by = 2 * kLightingRunGap) { clockAhead_ += by.count(); }

    std::vector<uint8_t> KeyboardBytes() const { return keyboard_->KeyboardBytes(); }

    // brindlectl as another program, with its own home, writing the same keyboard.
    int Brindlectl(const std::vector<std::string>& args) {
        // A home of its own, passed through env, keeps brindlectl's config, data and history apart
        // from this session's. LANG=C fixes the language of its messages.
        const fs::path home = userFolder_ / "other-home";
        fs::create_directories(home);
        std::vector<std::string> words = {"/usr/bin/env",
                                          "HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=" + (home / "config").string(),
                                          "XDG_DATA_HOME=" + (home / "data").string(),
                                          "LANG=C",
                                          SimKeyboard::Bin() + "/brindlectl"};
        words.insert(words.end(), args.begin(), args.end());
        return keyboard_->Run(words).exit;
    }

    // How many requests a whole read of the keyboard takes (counted on a session of the test's,
    // as one process talks to the keyboard through one session at a time).
    int RequestsOfARead(KeyboardSession& session) {
        // Counts the requests sent while a backup reads the whole keyboard, then clears the trace
        // and removes the file. Tests add a few to this count to unplug the keyboard just past the
        // read that every write starts with.
        int requests = 0;
        session.Protocol().SetTrace([&](const char* direction, const uint8_t*) {
            if (std::string(direction) == "sent")
                ++requests;
        });
        const std::string file = (userFolder_ / "count.kwv").string();
        EXPECT_TRUE(Succeeded(session.BackupKeyboard(file)));
        session.Protocol().SetTrace(nullptr);
        fs::remove(file);
        return requests;
    }

    // A keyboard on profile 0 with default keys, read by the session.
    std::unique_ptr<KeyboardSession> Fresh() {
        // Sets every entry of every page to default and empties the macros, then writes all
        // profiles, so a test starts from known contents even though the simulator is shared.
        auto session = Make(SessionMode::OneShot);
        EXPECT_TRUE(Succeeded(session->SwitchActiveProfile(0)));
        EXPECT_TRUE(Succeeded(session->Reload()));
        {
            // The live image and macros are edited under the live context's lock, as every edit in
            // these tests is.
            std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
            for (auto& page : session->Contexts().live.image->pages)
                for (KeyEntry& e : page.entries)
                    e.type = kKeyDefault, e.payload = 0;
            session->Contexts().live.macros.clear();
        }
        // Marking is needed: Apply writes nothing when nothing is pending, as the round-trip test
        // shows.
        session->MarkChanged();
        EXPECT_TRUE(session->Apply(Profiles::All).Applied());
        return session;
    }

    // Requests `write` sends, counted on the session's own trace.
    static int RequestsOf(KeyboardSession& session, const std::function<void()>& write) {
        // Same counting as RequestsOfARead, but around any action; the trace sees each report with
        // its direction, and only "sent" ones count.
        int requests = 0;
        session.Protocol().SetTrace([&](const char* direction, const uint8_t*) {
            if (std::string(direction) == "sent")
                ++requests;
        });
        write();
        session.Protocol().SetTrace(nullptr);
        return requests;
    }

    static inline SimKeyboard* keyboard_ = nullptr;
    // Numbers the user folders across the suite's tests, so no two tests share one.
    static inline int counter_ = 0;
    fs::path userFolder_;
    // Milliseconds by which the history clock runs ahead of system time. It is atomic because the
    // clock function given to the session reads it while tests add to it.
    std::atomic<long long> clockAhead_{0};
    RecordedEvents events_;
    RecordedMessages messages_;
};

// A one-shot session makes profile 2 active and writes entry 0x1E of page 2 as type 2 with payload
// 0x30. A lasting session started afterwards must attach on profile 2 with the keyboard read and
// hold that entry on page 2.
TEST_F(KeyboardSessionTest, Attach_withProfileTwoActive_drawsPageTwoWithItsAssignment) {
    // A in profile 2 sends B: written with a one-shot session, then a lasting one arrives.
    {
        auto writer = Make(SessionMode::OneShot);
        int active = -1;
        ASSERT_TRUE(Succeeded(writer->SwitchActiveProfile(2)));
        ASSERT_TRUE(Succeeded(writer->Reload()));
        {
            std::lock_guard<std::mutex> guard(writer->Contexts().live.lock);
            KeyEntry& a = writer->Contexts().live.image->pages[2].entries[0x1E];
            a.type = 2;
            a.payload = 0x30; // B
        }
        writer->MarkChanged();
        ASSERT_TRUE(writer->Apply().Applied());
        ASSERT_TRUE(Succeeded(writer->ReadActiveProfile(active)));
        ASSERT_EQ(active, 2);
    }
    // Cleared so that the wait below sees only the lasting session's arrival, not the writer's.
    events_.Clear();
    auto session = Make(SessionMode::Lasting);
    ASSERT_TRUE(events_.WaitFor("attached 2 loaded"));
    EXPECT_EQ(session->ActivePage(), 2);
    EXPECT_EQ(session->ShownProfile(), 2);
    std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
    EXPECT_EQ(session->Contexts().live.image->pages[2].entries[0x1E].type, 2);
    EXPECT_EQ(session->Contexts().live.image->pages[2].entries[0x1E].payload, 0x30u);
}

// Five jobs alternate between Show and Quiet (jobs 0, 2 and 4 are shown). They must run in
// submission order, and busy and idle events must balance, beginning with busy and ending with
// idle.
TEST_F(KeyboardSessionTest, Submit_runsJobsInOrderAndTellsBusyAroundShownJobs) {
    auto session = Make(SessionMode::OneShot);
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        session->Submit([&order, i] { order.push_back(i); }, i % 2 == 0 ? Busy::Show : Busy::Quiet);
    session->WaitIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    const auto events = events_.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "busy"),
              std::count(events.begin(), events.end(), "idle"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "busy");
    EXPECT_EQ(events.back(), "idle");
    EXPECT_FALSE(session->Working());
}

// After Close, the pending edit is dropped unwritten, the live image is released and a job
// submitted later never runs, so the keyboard bytes stay as they were.
TEST_F(KeyboardSessionTest, Close_forgetsEditsLetsGoOfTheImages_andDropsLaterJobs) {
    auto session = Fresh();
    {
        std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
        KeyEntry& a = session->Contexts().live.image->pages[0].entries[0x1E];
        a.type = 2, a.payload = 0x30; // A sends B: an edit Close must not write
    }
    session->MarkChanged();
    const std::vector<uint8_t> before = KeyboardBytes();
    session->Close();
    EXPECT_FALSE(session->ApplyPending());
    {
        std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
        EXPECT_FALSE(session->Contexts().live.image);
    }
    bool ran = false;
    session->Submit([&ran, &session] {
        ran = true;
        (void)session->Apply();
    });
    session->WaitIdle();
    EXPECT_FALSE(ran);
    EXPECT_EQ(KeyboardBytes(), before);
}

// The report rate of profile p lives at byte p*42+15 of the lighting area, so profile 1 gives 57.
// It is sent as one byte between a begin transfer and an end transfer.
TEST_F(KeyboardSessionTest, ReportRate_writesOneByteAtProfileTimes42Plus15InATransfer) {
    auto session = Make(SessionMode::OneShot, HistoryUse::Skip);
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
    ASSERT_TRUE(Succeeded(session->WriteReportRate(1, 2)));
    const auto log = keyboard_->ControlLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0][3], cmd::kBeginTransfer);
    EXPECT_EQ(log[1][3], cmd::kWriteLighting);
    EXPECT_EQ(log[1][4], 1);                     // length
    EXPECT_EQ(log[1][5] | (log[1][6] << 8), 57); // 1 x 42 + 15
    // Byte 8 carries the written value, rate 2.
    EXPECT_EQ(log[1][8], 2);
    EXPECT_EQ(log[2][3], cmd::kEndTransfer);
    int rate = -1;
    ASSERT_TRUE(Succeeded(session->ReadReportRate(1, rate)));
    EXPECT_EQ(rate, 2);
    // Profiles run from 0 to 2, so profile 3 is refused with BadProfile.
    EXPECT_EQ(session->WriteReportRate(3, 0), KeyboardResult::BadProfile);
}

// A three-byte field written at offset 5 of profile 2's block reads back at bytes 5 to 7. At
// offset 41, three bytes run past the block and the write fails.
TEST_F(KeyboardSessionTest, LightingAndColours_reachTheirAddresses) {
    auto session = Make(SessionMode::OneShot);
    const uint8_t red[3] = {0xFF, 0x10, 0x20};
    ASSERT_TRUE(Succeeded(session->WriteLightingField(2, 5, red)));
    std::array<LightingBlock, kProfileCount> blocks{};
    ASSERT_TRUE(Succeeded(session->ReadLightingBlocks(blocks)));
    EXPECT_EQ(blocks[2][5], 0xFF);
    EXPECT_EQ(blocks[2][6], 0x10);
    EXPECT_EQ(blocks[2][7], 0x20);
    EXPECT_EQ(session->WriteLightingField(0, 41, red), KeyboardResult::Failed); // past the block

    // 20 keys: two writes (18 keys, then 2).
    std::vector<uint8_t> colours(60);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
    // Sixty bytes are red, green and blue for 20 keys, starting at key 4 of profile 1.
    ASSERT_TRUE(Succeeded(session->WriteKeyColours(1, 4, colours)));
    EXPECT_EQ(keyboard_->ControlLog().size(), 2u);
    const std::vector<uint8_t> memory = keyboard_->Dump("colours");
    ASSERT_GE(memory.size(), 512u * 2);
    // Profile 1's colours begin at byte 512 of the dump, with three bytes per key, so key 4 starts
    // at 512 + 12.
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), memory.begin() + 512 + 4 * 3));
}

TEST_F(KeyboardSessionTest, ApplyImportBackup_roundTripThroughFiles) {
    auto session = Make(SessionMode::OneShot);
    ASSERT_TRUE(Succeeded(session->SwitchActiveProfile(0)));
    ASSERT_TRUE(Succeeded(session->Reload()));
    // With nothing marked as changed, Apply does not run at all.
    EXPECT_FALSE(session->Apply().ran); // nothing pending: nothing written
    {
        std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
        KeyEntry& caps = session->Contexts().live.image->pages[0].entries[0x3A];
        caps = KeyEntry{};
        caps.type = 1; // disabled
    }
    session->MarkChanged();
    const WriteOutcome applied = session->Apply();
    EXPECT_TRUE(applied.Applied());
    EXPECT_FALSE(session->ApplyPending());

    const std::string backup = (userFolder_ / "backup.kwv").string();
    ASSERT_TRUE(Succeeded(session->BackupKeyboard(backup)));
    // Undo on the keyboard, then import the backup: Caps Lock is disabled again.
    {
        std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
        session->Contexts().live.image->pages[0].entries[0x3A] = KeyEntry{};
    }
    session->MarkChanged();
    ASSERT_TRUE(session->Apply().Applied());
    // Import writes the file to the keyboard; the Reload then reads the keyboard, so the check
    // below sees what the keyboard holds.
    const ImportOutcome imported = session->Import(backup);
    EXPECT_EQ(imported.status, ImportStatus::Written);
    ASSERT_TRUE(Succeeded(session->Reload()));
    std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
    EXPECT_EQ(session->Contexts().live.image->pages[0].entries[0x3A].type, 1);
}

// A file that is not a valid profile file is refused with BadFile before any report reaches the
// keyboard, and the live image stays in place.
TEST_F(KeyboardSessionTest, Import_ofABrokenFile_leavesTheLiveImageAndTheKeyboard) {
    auto session = Make(SessionMode::OneShot);
    ASSERT_TRUE(Succeeded(session->Reload()));
    const std::string broken = (userFolder_ / "broken.kwv").string();
    std::ofstream(broken) << "not a profile file";
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
    EXPECT_EQ(session->Import(broken).status, ImportStatus::BadFile);
    EXPECT_TRUE(keyboard_->ControlLog().empty());
    std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
    EXPECT_NE(session->Contexts().live.image, nullptr);
}

// Twelve profile-key presses made while the worker is held must collapse, once it is free, into a
// single profile event for the last profile pressed.
TEST_F(KeyboardSessionTest, ProfileKeyFlood_whileBusy_isReadOnceForTheLastProfile) {
    auto session = Make(SessionMode::Lasting);
    ASSERT_TRUE(events_.WaitFor("attached"));
    // The worker is held while the keyboard's profile key is pressed again and again.
    std::mutex gate;
    // Locked before the job is submitted, so the job blocks the worker until the test unlocks the
    // gate.
    gate.lock();
    session->Submit([&] { std::lock_guard<std::mutex> wait(gate); });
    const int start = session->ActiveProfile();
    int last = start;
    for (int press = 1; press <= 12; ++press) {
        // Profiles cycle through 0 to 2; the twelfth press lands on (start + 12) % 3, which is
        // start again.
        last = (start + press) % 3;
        ASSERT_EQ(keyboard_->Ctl("profile-key " + std::to_string(last)).exit, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // the news has arrived
    events_.Clear();
    gate.unlock();
    session->WaitIdle();
    // A second wait after a short pause catches work queued after the first drain finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session->WaitIdle();
    const std::vector<std::string> events = events_.Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("profile ", 0) == 0; }),
              1);
    EXPECT_EQ(session->ActiveProfile(), last);
}

TEST_F(KeyboardSessionTest, ProfileKeyAndRemoval_reachTheEvents) {
    // A profile-key press switches the active page and raises a profile event. An unplug raises
    // removed and leaves the session not present, with active profile -1.
    auto session = Make(SessionMode::Lasting);
    ASSERT_TRUE(events_.WaitFor("attached"));
    const int next = (session->ActiveProfile() + 1) % 3;
    ASSERT_EQ(keyboard_->Ctl("profile-key " + std::to_string(next)).exit, 0);
    ASSERT_TRUE(events_.WaitFor("profile " + std::to_string(next)));
    EXPECT_EQ(session->ActivePage(), next);
    ASSERT_EQ(keyboard_->Ctl("unplug").exit, 0);
    ASSERT_TRUE(events_.WaitFor("removed"));
    EXPECT_FALSE(session->Present());
    EXPECT_EQ(session->ActiveProfile(), -1);
}

TEST_F(KeyboardSessionTest, Apply_eitherStepFailing_keepsTheEditsPending) {
    // Apply has two steps, saving the snapshots and writing the keyboard; a failure in either step
    // must leave the edits pending.
    auto session = Make(SessionMode::OneShot);
    // A folder where the snapshots belong: the snapshot cannot be saved, the keyboard is written.
    for (int p = 0; p < 3; ++p)
        std::filesystem::create_directories(session->Store().SnapshotPath(p));
    session->MarkChanged();
    WriteOutcome outcome = session->Apply();
    EXPECT_TRUE(outcome.ran);
    EXPECT_FALSE(outcome.snapshotSaved);
    EXPECT_FALSE(outcome.snapshotProblem.empty());
    EXPECT_EQ(outcome.keyboard, KeyboardResult::Success);
    EXPECT_TRUE(session->ApplyPending());

    for (int p = 0; p < 3; ++p)
        std::filesystem::remove(session->Store().SnapshotPath(p));
    ASSERT_TRUE(Succeeded(session->Reload())); // makes the snapshot
    session->MarkChanged();
    // Every write starts with a read of the keyboard; a keyboard that refuses it gets nothing.
    ASSERT_EQ(keyboard_->Ctl("fault status ff 30").exit, 0);
    outcome = session->Apply();
    EXPECT_FALSE(outcome.snapshotSaved);
    EXPECT_TRUE(outcome.unread);
    EXPECT_FALSE(Succeeded(outcome.keyboard));
    EXPECT_TRUE(session->ApplyPending());
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    // With the keyboard answering again, the same pending edits apply and nothing stays pending.
    EXPECT_TRUE(session->Apply().Applied());
    EXPECT_FALSE(session->ApplyPending());
}

// ---- the history of keyboard writes ----

// Edits of the live context, as the window's and brindlectl's operations make them.
void SetKey(KeyboardSession& session, int page, std::size_t entry, uint8_t type, uint16_t payload) {
    // Resets the whole entry before setting type and payload, so no other field of an earlier
    // assignment stays behind.
    std::lock_guard<std::mutex> guard(session.Contexts().live.lock);
    KeyEntry& e = session.Contexts().live.image->pages[page].entries[entry];
    e = KeyEntry{};
    e.type = type;
    e.payload = payload;
}

void AddMacro(KeyboardSession& session, std::u16string_view name, uint16_t keyCode) {
    // Appends a two-action macro to the live list under the lock: keyCode pressed, then keyCode
    // released, with newFlag cleared.
    std::lock_guard<std::mutex> guard(session.Contexts().live.lock);
    MacroList& macros = session.Contexts().live.macros;
    std::optional<MacroRecord> record = NewMacroRecord(name, macros);
    // An ASSERT inside this void helper returns only from the helper; the calling test carries on,
    // marked as failed.
    ASSERT_TRUE(record.has_value());
    record->newFlag = 0;
    record->actions[0] = MacroAction{20, keyCode, kActionPressed};
    record->actions[1] = MacroAction{0, keyCode, kActionReleased};
    record->actionCount = 2;
    macros.push_back(*record);
}

// A keyboard that holds something of its own: a disabled key on every page and one macro, written
// without the history.
void MakeKeyboardHoldSomething(KeyboardSession& session) {
    // With profile 1 active, writes entry 0x10 + p as disabled on pages 0 to 2 and replaces all
    // macros with one named "first", then applies to every profile.
    ASSERT_TRUE(Succeeded(session.SwitchActiveProfile(1)));
    ASSERT_TRUE(Succeeded(session.Reload()));
    for (int page = 0; page < 3; ++page)
        SetKey(session, page, 0x10 + static_cast<std::size_t>(page), 1, 0);
    {
        std::lock_guard<std::mutex> guard(session.Contexts().live.lock);
        session.Contexts().live.macros.clear();
    }
    AddMacro(session, u"first", 0x1E);
    session.MarkChanged();
    ASSERT_TRUE(session.Apply(Profiles::All).Applied());
}

TEST_F(KeyboardSessionTest, Apply_afterSwitchingToAProfileNeverRead_makesItsSnapshot) {
    // Switching to profile 2 without a Reload leaves it with no snapshot, and Apply must still
    // make a valid one.
    auto session = Make(SessionMode::OneShot);
    ASSERT_TRUE(Succeeded(session->SwitchActiveProfile(0)));
    ASSERT_TRUE(Succeeded(session->Reload()));
    const std::string snapshot = session->Store().SnapshotPath(2);
    // Removed in case an earlier read of profile 2 made it.
    std::filesystem::remove(snapshot);
    ASSERT_TRUE(Succeeded(session->SwitchActiveProfile(2)));
    SetKey(*session, 2, 0x3A, 1, 0);
    session->MarkChanged();
    const WriteOutcome applied = session->Apply();
    EXPECT_TRUE(applied.Applied()) << applied.snapshotProblem;
    ASSERT_TRUE(std::filesystem::exists(snapshot));
    EXPECT_EQ(ValidateProfileFile(snapshot), ProfileFileResult::Valid);
}

TEST_F(KeyboardSessionTest, Restore_afterEachKindOfWrite_bringsBackThePreviousBytesExactly) {
    // Each kind of write, made on a keyboard with known contents, must add one history entry under
    // its own name for profile 1 with some change. A new session restoring that entry must bring
    // back the exact bytes and add a restore entry.
    struct Operation {
        const char* name;
        std::function<bool(KeyboardSession&, const fs::path&)> write;
    };
    const Operation operations[] = {
        {"apply",
         [](KeyboardSession& s, const fs::path&) {
             SetKey(s, 1, 0x1E, 2, 0x30); // A sends B
             s.MarkChanged();
             return s.Apply().Applied();
         }},
        {"import",
         [](KeyboardSession& s, const fs::path& folder) {
             // A file made from other contents, every page changed.
             for (int page = 0; page < 3; ++page)
                 SetKey(s, page, 0x2C, 1, 0);
             AddMacro(s, u"from the file", 0x30);
             const std::string file = (folder / "other.kwv").string();
             // The live edits go into a file, then Reload reads the keyboard back over them, so
             // the import is what changes the keyboard.
             if (!s.SaveLiveToFile(file) || !Succeeded(s.Reload()))
                 return false;
             return s.Import(file).status == ImportStatus::Written;
         }},
        {"defaults",
         [](KeyboardSession& s, const fs::path&) {
             {
                 std::lock_guard<std::mutex> guard(s.Contexts().live.lock);
                 for (KeyEntry& e : s.Contexts().live.image->pages[1].entries)
                     e = KeyEntry{};
             }
             s.MarkChanged();
             return s.Apply(Profiles::Active, KeyboardWrite::Defaults).Applied();
         }},
        {"macro-set",
         [](KeyboardSession& s, const fs::path&) {
             AddMacro(s, u"second", 0x1F);
             s.MarkChanged();
             return s.Apply(Profiles::Active, KeyboardWrite::MacroSet).Applied();
         }},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        auto session = Make(SessionMode::OneShot);
        MakeKeyboardHoldSomething(*session);
        // Counted after MakeKeyboardHoldSomething, so only entries of the operation under test add
        // to it.
        const std::size_t entriesBefore = session->History().List().size();
        const std::vector<uint8_t> before = KeyboardBytes();

        ASSERT_TRUE(op.write(*session, userFolder_));
        ASSERT_NE(KeyboardBytes(), before);
        std::vector<HistoryEntry> entries = session->History().List();
        ASSERT_EQ(entries.size(), entriesBefore + 1);
        // List gives the newest entry first.
        EXPECT_EQ(entries[0].operation, op.name);
        EXPECT_EQ(entries[0].profile, 1);
        ASSERT_TRUE(entries[0].change.has_value());
        EXPECT_TRUE(entries[0].change->Any());

        // Restored by a session that starts knowing nothing of the keyboard, as brindlectl does
        // (one session at a time: the library delivers answers to one).
        session.reset();
        auto restorer = Make(SessionMode::OneShot);
        const ImportOutcome restored = restorer->Restore(entries[0]);
        EXPECT_EQ(restored.status, ImportStatus::Written) << ToInt(restored.write.keyboard);
        EXPECT_EQ(KeyboardBytes(), before);
        // The live context holds what the keyboard holds; the restore is itself undoable.
        EXPECT_FALSE(restorer->ApplyPending());
        entries = restorer->History().List();
        ASSERT_EQ(entries.size(), entriesBefore + 2);
        EXPECT_EQ(entries[0].operation, "restore");
    }
}

TEST_F(KeyboardSessionTest, History_unsavable_refusesTheWriteAndLeavesTheKeyboard) {
    // With a plain file where the history folder belongs, both Apply and Import are refused with
    // HistoryUnsaved before any transfer begins. A session that skips the history then writes the
    // same edit.
    auto session = Make(SessionMode::OneShot);
    MakeKeyboardHoldSomething(*session);
    // A file where the history folder should be: no entry can be saved (root or not).
    fs::remove_all(HistoryFolder());
    std::ofstream(HistoryFolder()) << "in the way";
    const std::vector<uint8_t> before = KeyboardBytes();
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);

    SetKey(*session, 1, 0x1E, 1, 0);
    session->MarkChanged();
    const WriteOutcome applied = session->Apply();
    EXPECT_TRUE(applied.ran);
    EXPECT_FALSE(applied.Applied());
    EXPECT_EQ(applied.keyboard, KeyboardResult::HistoryUnsaved);
    EXPECT_EQ(applied.messageKeys, std::vector<std::u16string>{u"IDS_MAIN_HISTORY_REFUSED"});
    EXPECT_TRUE(session->ApplyPending()); // the edit is kept for another try
    const std::string file = (userFolder_ / "file.kwv").string();
    ASSERT_TRUE(session->SaveLiveToFile(file));
    EXPECT_EQ(session->Import(file).write.keyboard, KeyboardResult::HistoryUnsaved);
    // No logged report may carry the begin-transfer command.
    for (const auto& report : keyboard_->ControlLog())
        EXPECT_NE(report[3], cmd::kBeginTransfer) << "a transfer was started";
    EXPECT_EQ(KeyboardBytes(), before);

    // Without the history the same write goes through.
    session.reset();
    auto unguarded = Make(SessionMode::OneShot, HistoryUse::Skip);
    ASSERT_TRUE(Succeeded(unguarded->Reload()));
    SetKey(*unguarded, 1, 0x1E, 1, 0);
    unguarded->MarkChanged();
    EXPECT_TRUE(unguarded->Apply().Applied());
    EXPECT_NE(KeyboardBytes(), before);
}

TEST_F(KeyboardSessionTest, History_writesThatChangeNothingOrNeverReachTheKeyboard_leaveNoEntry) {
    // Neither an Apply with no real difference nor an Apply whose every request is refused may add
    // a history entry.
    auto session = Make(SessionMode::OneShot);
    MakeKeyboardHoldSomething(*session);
    const std::size_t entries = session->History().List().size();
    session->MarkChanged(); // nothing really changed
    ASSERT_TRUE(session->Apply().Applied());
    EXPECT_EQ(session->History().List().size(), entries);
    // Every request refused before anything is sent.
    SetKey(*session, 1, 0x1E, 1, 0);
    session->MarkChanged();
    // 1000 refusals outlast every request this Apply makes.
    ASSERT_EQ(keyboard_->Ctl("fault status ff 1000").exit, 0);
    EXPECT_FALSE(session->Apply().Applied());
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    EXPECT_EQ(session->History().List().size(), entries);
}

TEST_F(KeyboardSessionTest, WriteFailingPartWay_pointsToTheUndo_whichBringsTheOldBytesBack) {
    // Unplugging partway through a write of all profiles leaves the edits pending and gives a
    // message pointing to the undo. After a replug, that entry, restored by a new session, brings
    // back the bytes from before.
    auto session = Make(SessionMode::OneShot);
    MakeKeyboardHoldSomething(*session);
    const std::vector<uint8_t> before = KeyboardBytes();
    for (int page = 0; page < 3; ++page)
        SetKey(*session, page, 0x20, 1, 0);
    AddMacro(*session, u"half", 0x21);
    session->MarkChanged();
    // The keyboard leaves after the read every write starts with, the begin, the macro area and
    // part of the first key table.
    const int requests = RequestsOfARead(*session);
    ASSERT_GT(requests, 0);
    // The cut point is the measured cost of a read plus 6, so it follows the read's real request
    // count instead of a fixed number.
    ASSERT_EQ(keyboard_->Ctl("fault unplug-after " + std::to_string(requests + 6)).exit, 0);
    const WriteOutcome outcome = session->Apply(Profiles::All);
    // Gone, it cannot be read again: the edits stay, and the message says so and points to the
    // undo.
    EXPECT_TRUE(outcome.unread);
    EXPECT_TRUE(session->ApplyPending());
    EXPECT_EQ(outcome.messageKeys,
              std::vector<std::u16string>{u"IDS_MAIN_WRITE_HALF_WRITTEN_UNREAD"});
    ASSERT_TRUE(outcome.history.has_value());
    session.reset();
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
    ASSERT_NE(KeyboardBytes(), before); // half written

    auto restorer = Make(SessionMode::OneShot);
    // Polls for about two seconds at most until the new session sees the keyboard, before
    // restoring.
    for (int i = 0; i < 200 && !restorer->Present(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(restorer->Restore(*outcome.history).status, ImportStatus::Written);
    EXPECT_EQ(KeyboardBytes(), before);
}

// ---- edits on top of what the keyboard holds now ----

// The entry of a key name and the assignment "key NAME", as brindlectl reads them.
std::size_t EntryOf(const std::string& key) {
    // Looks a key name up with 0 and empty for the other arguments. A name not found fails the
    // test and falls back to entry 0.
    const std::optional<std::size_t> entry = KeyEntryByName(key, 0, {});
    EXPECT_TRUE(entry.has_value()) << key;
    return entry.value_or(0);
}

void AssignKey(KeyboardSession& session, int page, const std::string& key,
               const std::string& target) {
    // Parses target as the "key" assignment brindlectl takes, writes its type and payload into
    // that page's entry, and marks the session changed.
    std::string problem;
    const std::optional<KeyAssignment> a = ParseKeyAssignment("key", target, nullptr, {}, problem);
    ASSERT_TRUE(a.has_value()) << problem;
    SetKey(session, page, EntryOf(key), static_cast<uint8_t>(a->type),
           static_cast<uint16_t>(a->payload));
    session.MarkChanged();
}

// What the live context shows for a key: "key T", "default"...
std::string Shown(KeyboardSession& session, int page, const std::string& key) {
    // A default entry shows as "default", a single key as "key" plus its code, and anything else
    // as its type number, in the same form KeyCodeText gives.
    std::lock_guard<std::mutex> guard(session.Contexts().live.lock);
    const KeyEntry& e = session.Contexts().live.image->pages[page].entries[EntryOf(key)];
    if (e.type == kKeyDefault)
        return "default";
    if (e.type != kKeySingleKey)
        return "type " + std::to_string(e.type);
    return "key " + std::to_string(e.payload);
}

std::string KeyCodeText(const std::string& name) {
    std::string problem;
    const std::optional<KeyAssignment> a = ParseKeyAssignment("key", name, nullptr, {}, problem);
    // A name that does not parse gives "key 0".
    return "key " + std::to_string(a ? a->payload : 0);
}

// The key dialog's edit: the one entry on the active profile's page, pending until Apply.
TEST_F(KeyboardSessionTest, EditKey_changesOnlyItsEntryOnTheActivePage_andMakesApplyPending) {
    auto session = Fresh();
    ASSERT_TRUE(Succeeded(session->SwitchActiveProfile(1)));
    ASSERT_TRUE(Succeeded(session->Reload()));
    ASSERT_FALSE(session->ApplyPending());
    events_.Clear();
    // Copies the raw bytes of the whole live image under the lock.
    auto imageBytes = [&] {
        std::vector<uint8_t> bytes(kConfigImageSize);
        std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
        std::memcpy(bytes.data(), session->Contexts().live.image.get(), bytes.size());
        return bytes;
    };
    std::vector<uint8_t> before = imageBytes();

    std::string problem;
    const std::optional<KeyAssignment> b = ParseKeyAssignment("key", "B", nullptr, {}, problem);
    ASSERT_TRUE(b.has_value()) << problem;
    KeyEdit edit{.entryIndex = static_cast<int>(EntryOf("A")),
                 .type = kKeySingleKey,
                 .key = static_cast<KeyCode>(b->payload)};
    edit.macros = session->LiveMacros();
    ASSERT_TRUE(session->EditKey(edit).has_value());
    EXPECT_TRUE(session->ApplyPending());
    EXPECT_TRUE(events_.WaitFor("pending"));

    std::vector<uint8_t> after = imageBytes();
    // Pages start at offsetof(ConfigImage, pages) and page 1 starts kKeyPageEntries entries in, so
    // A's entry on page 1 lies (kKeyPageEntries + A) entries past that offset.
    const std::size_t at =
        offsetof(ConfigImage, pages) + (kKeyPageEntries + EntryOf("A")) * sizeof(KeyEntry);
    // Zeroing entry A in both copies leaves every other byte to compare.
    std::memset(before.data() + at, 0, sizeof(KeyEntry));
    std::memset(after.data() + at, 0, sizeof(KeyEntry));
    EXPECT_TRUE(before == after) << "an entry other than A on page 1 changed";
    EXPECT_EQ(Shown(*session, 1, "A"), KeyCodeText("B"));

    // The next Apply puts it into profile 1's key table.
    ASSERT_TRUE(session->Apply().Applied());
    ASSERT_TRUE(Succeeded(session->Reload()));
    EXPECT_EQ(Shown(*session, 1, "A"), KeyCodeText("B"));
    // On profile 0, A keeps its default; the edit reached page 1 only.
    EXPECT_EQ(Shown(*session, 0, "A"), "default");
}

TEST_F(KeyboardSessionTest, Apply_afterAnotherProgramWrote_keepsBothAndItsUndoGivesTheirsBack) {
    // Another program assigns S on the keyboard. The session's edits to D on page 0 and F on page
    // 2 are written without losing S, the live image picks up S, and undoing the Apply returns the
    // keyboard to exactly the bytes with S.
    auto session = Fresh();
    ASSERT_EQ(Brindlectl({"assign", "S", "key", "T"}), 0);
    const std::vector<uint8_t> withTheirs = KeyboardBytes();

    AssignKey(*session, 0, "D", "E");
    // Made on profile 3's page while profile 1 is active: it lands there.
    AssignKey(*session, 2, "F", "G");
    const WriteOutcome applied = session->Apply();
    ASSERT_TRUE(applied.Applied()) << ToInt(applied.keyboard);
    EXPECT_FALSE(session->ApplyPending());
    EXPECT_EQ(Shown(*session, 0, "S"), KeyCodeText("T")); // the window shows theirs too

    ASSERT_TRUE(Succeeded(session->Reload())); // what the keyboard holds
    EXPECT_EQ(Shown(*session, 0, "S"), KeyCodeText("T"));
    EXPECT_EQ(Shown(*session, 0, "D"), KeyCodeText("E"));
    EXPECT_EQ(Shown(*session, 2, "F"), KeyCodeText("G"));
    EXPECT_EQ(Shown(*session, 0, "F"), "default");

    ASSERT_TRUE(applied.history.has_value());
    EXPECT_EQ(session->Restore(*applied.history).status, ImportStatus::Written);
    EXPECT_EQ(KeyboardBytes(), withTheirs);
}

TEST_F(KeyboardSessionTest, Apply_whenTheKeyboardChangedTheSameKey_writesNothingUntilAskedAgain) {
    // When another program changed D since the session read it and the session edits D too, Apply
    // reports a Conflict naming D, writes nothing and keeps the edit. A second Apply writes over
    // theirs and keeps their S.
    auto session = Fresh();
    ASSERT_EQ(Brindlectl({"assign", "D", "key", "X"}), 0);
    ASSERT_EQ(Brindlectl({"assign", "S", "key", "T"}), 0);
    const std::vector<uint8_t> theirs = KeyboardBytes();

    AssignKey(*session, 0, "D", "E");
    const WriteOutcome refused = session->Apply();
    EXPECT_EQ(refused.keyboard, KeyboardResult::Conflict);
    ASSERT_EQ(refused.conflicts.size(), 1u);
    // The conflict text starts with the key's name followed by a space.
    EXPECT_EQ(refused.conflicts[0].rfind("D ", 0), 0u) << refused.conflicts[0];
    EXPECT_FALSE(refused.history.has_value());
    EXPECT_EQ(KeyboardBytes(), theirs);
    EXPECT_TRUE(session->ApplyPending());
    EXPECT_EQ(Shown(*session, 0, "D"), KeyCodeText("E"));
    EXPECT_EQ(Shown(*session, 0, "S"), KeyCodeText("T"));

    // Asked again, the edit goes over the keyboard's; their other change stays.
    ASSERT_TRUE(session->Apply().Applied());
    ASSERT_TRUE(Succeeded(session->Reload()));
    EXPECT_EQ(Shown(*session, 0, "D"), KeyCodeText("E"));
    EXPECT_EQ(Shown(*session, 0, "S"), KeyCodeText("T"));
}

TEST_F(KeyboardSessionTest, MacroChangedOnBothSides_isAConflict_andAnOutsideMacroAloneIsKept) {
    // A macro added only by another program survives the session's key edit, but when both sides
    // change macros, Apply refuses with the single conflict "macros".
    auto session = Fresh();
    AddMacro(*session, u"ours", 0x1E);
    session->MarkChanged();
    ASSERT_TRUE(session->Apply().Applied());

    // Another program adds a macro; the session's key edit keeps it.
    const std::string macro = (userFolder_ / "macro.txt").string();
    {
        std::ofstream text(macro);
        text << "down A 10\nup A\n";
    }
    ASSERT_EQ(Brindlectl({"macro", "set", "theirs", macro}), 0);
    AssignKey(*session, 0, "D", "E");
    ASSERT_TRUE(session->Apply().Applied());
    EXPECT_EQ(MacroCountOf(keyboard_->Dump("macros")), 2);
    {
        std::lock_guard<std::mutex> guard(session->Contexts().live.lock);
        EXPECT_EQ(session->Contexts().live.macros.size(), 2u);
    }

    ASSERT_EQ(Brindlectl({"macro", "set", "third", macro}), 0);
    AddMacro(*session, u"mine", 0x21);
    session->MarkChanged();
    const WriteOutcome refused = session->Apply();
    EXPECT_EQ(refused.keyboard, KeyboardResult::Conflict);
    EXPECT_EQ(refused.conflicts, std::vector<std::string>{"macros"});
    // The keyboard keeps its three macros: ours, theirs and third.
    EXPECT_EQ(MacroCountOf(keyboard_->Dump("macros")), 3);
}

TEST_F(KeyboardSessionTest,
       WriteFailingWhileTheKeyboardStopsAnswering_keepsTheEditsForTheNextApply) {
    // A keyboard that leaves mid-write, after the read, must not blank the live image or drop the
    // pending edits. Once it returns, the next Apply writes all of them.
    auto session = Fresh();
    AssignKey(*session, 0, "Q", "Z");
    AssignKey(*session, 0, "A", "D");
    ASSERT_TRUE(session->Apply().Applied());

    AssignKey(*session, 0, "A", "Y");
    // The keyboard leaves in the write, after the read every write starts with.
    const int requests = RequestsOfARead(*session);
    ASSERT_GT(requests, 0);
    // Three requests past a full read: the keyboard leaves early in the write itself.
    ASSERT_EQ(keyboard_->Ctl("fault unplug-after " + std::to_string(requests + 3)).exit, 0);
    const WriteOutcome failed = session->Apply();
    EXPECT_FALSE(Succeeded(failed.keyboard));
    EXPECT_TRUE(failed.unread);
    EXPECT_EQ(failed.messageKeys,
              std::vector<std::u16string>{u"IDS_MAIN_WRITE_HALF_WRITTEN_UNREAD"});
    // Never a blank keyboard: the window still shows what it showed, edits pending.
    EXPECT_EQ(Shown(*session, 0, "Q"), KeyCodeText("Z"));
    EXPECT_EQ(Shown(*session, 0, "A"), KeyCodeText("Y"));
    EXPECT_TRUE(session->ApplyPending());

    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
    // The session is the same one, so it must notice the replug before the next Apply.
    for (int i = 0; i < 200 && !session->Present(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    AssignKey(*session, 0, "W", "X");
    ASSERT_TRUE(session->Apply().Applied());
    ASSERT_TRUE(Succeeded(session->Reload()));
    EXPECT_EQ(Shown(*session, 0, "Q"), KeyCodeText("Z"));
    EXPECT_EQ(Shown(*session, 0, "A"), KeyCodeText("Y"));
    EXPECT_EQ(Shown(*session, 0, "W"), KeyCodeText("X"));
}

TEST_F(KeyboardSessionTest, Replug_withEditsPending_keepsThemOnTopOfWhatTheKeyboardHolds) {
    // Edits made before an unplug stay pending across the replug and are shown on top of what the
    // keyboard holds. Apply and Reload then run as jobs through Submit.
    auto session = Make(SessionMode::Lasting);
    ASSERT_TRUE(events_.WaitFor("attached"));
    session->WaitIdle();
    const int page = session->ActivePage();
    AssignKey(*session, page, "K", "U");
    events_.Clear();
    ASSERT_EQ(keyboard_->Ctl("unplug").exit, 0);
    ASSERT_TRUE(events_.WaitFor("removed"));
    ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
    ASSERT_TRUE(events_.WaitFor("attached"));
    session->WaitIdle();
    EXPECT_TRUE(session->ApplyPending());
    EXPECT_EQ(Shown(*session, page, "K"), KeyCodeText("U"));

    WriteOutcome applied;
    session->Submit([&] { applied = session->Apply(); });
    session->WaitIdle();
    EXPECT_TRUE(applied.Applied());
    // An ASSERT inside the job returns only from the job; a failure still marks the test as
    // failed.
    session->Submit([&] { ASSERT_TRUE(Succeeded(session->Reload())); });
    session->WaitIdle();
    EXPECT_EQ(Shown(*session, page, "K"), KeyCodeText("U"));
}

} // namespace
} // namespace brindle

namespace brindle {
namespace {

// ---- lighting and colours in the history ----

namespace lf = lighting_field;

// Red, green and blue for all 144 keys of a profile, counting up from `first`: two calls with
// different starts give bytes that differ everywhere, so a restore shows which write it undid.
std::vector<uint8_t> CountingColours(uint8_t first) {
    // 144 keys of three bytes each, wrapping past 255: with first = 200, byte 56 is 0.
    std::vector<uint8_t> bytes(144 * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TEST_F(KeyboardSessionTest, LightingChange_thenRestore_givesEveryLightingByteBack) {
    // Two changes to profile 1 in one call (a brightness, then colourful and colour) make one
    // lighting entry. Its restore gives every lighting byte back and is itself recorded.
    auto session = Make(SessionMode::OneShot);
    const std::vector<uint8_t> before = keyboard_->Dump("lighting");
    const LightingWrites changes[] = {
        {{lf::kBrightness, {static_cast<uint8_t>(before[42 + lf::kBrightness] == 2 ? 3 : 2)}}},
        {{lf::kColourful, {0}}, {lf::kColour, {0x12, 0x34, 0x56}}},
    };
    LightingProgress progress;
    ASSERT_TRUE(Succeeded(session->WriteLightingChanges(1, changes, &progress)));
    EXPECT_EQ(progress.changesDone, 2u);
    ASSERT_TRUE(progress.history.has_value());
    ASSERT_NE(keyboard_->Dump("lighting"), before);

    // One entry for the change, listed with what it changed.
    const std::vector<HistoryEntry> entries = session->History().List();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation, "lighting");
    EXPECT_EQ(DescribeChange(entries[0].change), "brightness, colourful, colour");

    EXPECT_EQ(session->Restore(entries[0]).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("lighting"), before);
    // The restore is itself undoable: it holds the changed bytes.
    const std::vector<HistoryEntry> after = session->History().List();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].operation, "restore");
}

TEST_F(KeyboardSessionTest, ColourWrites_thenRestore_giveTheColoursBack_neverInventedOnes) {
    auto session = Make(SessionMode::OneShot);
    // The keyboard cannot report its colours: over colours this program never wrote there is
    // nothing true to undo to, so no entry (rather than an undo that could only fail or guess).
    const std::vector<uint8_t> first = CountingColours(1);
    LightingProgress progress;
    ASSERT_TRUE(Succeeded(session->SendKeyColours(2, 0, first, &progress)));
    EXPECT_FALSE(progress.history.has_value());
    EXPECT_TRUE(session->History().List().empty());
    const std::vector<uint8_t> afterFirst = keyboard_->Dump("colours");
    // Moves past a run's gap, so the next write starts a new entry instead of joining this one.
    Later();

    // A painted key and a whole set over colours it wrote: each undo gives the bytes back.
    const uint8_t paint[3] = {0xAA, 0xBB, 0xCC};
    // Key 7 alone gets 0xAA, 0xBB, 0xCC. Its earlier colour is known from the first set, so this
    // write does get an entry.
    ASSERT_TRUE(Succeeded(session->SendKeyColours(2, 7, paint, &progress)));
    const std::optional<HistoryEntry> painted = progress.history;
    const std::vector<uint8_t> afterPaint = keyboard_->Dump("colours");
    Later(); // not one run of painting
    ASSERT_TRUE(Succeeded(session->SendKeyColours(2, 0, CountingColours(9), &progress)));
    ASSERT_NE(keyboard_->Dump("colours"), afterPaint);
    EXPECT_EQ(session->History().List().front().operation, "colours");
    // Undone newest first: the set, then the paint, each giving back the dump from just before it.
    EXPECT_EQ(session->Restore(*progress.history).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("colours"), afterPaint);
    ASSERT_TRUE(painted.has_value());
    EXPECT_EQ(session->Restore(*painted).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("colours"), afterFirst);
}

TEST_F(KeyboardSessionTest, EntryWrittenBeforeLightingWasKept_stillRestoresKeyTablesAndMacros) {
    // An entry written by hand, with only a profile file, the keyboard bytes and an .info of
    // profile, keys and macros lines, and nothing on lighting, must still restore key tables and
    // macros and leave the lighting as it is.
    auto session = Fresh();
    MakeKeyboardHoldSomething(*session);
    const std::vector<uint8_t> before = KeyboardBytes();
    // An entry as the earlier version left it: profile file, the keyboard's bytes, an .info of
    // three lines, nothing about lighting.
    const fs::path folder = HistoryFolder();
    fs::create_directories(folder);
    const std::string stem = (folder / "20250102-030405-006-apply").string();
    ASSERT_TRUE(Succeeded(session->BackupKeyboard(stem + ".kwv")));
    std::ofstream(stem + ".keyboard", std::ios::binary)
        .write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
    std::ofstream(stem + ".info") << "profile=0\nkeys=1,0,0\nmacros=1,1,0\n";

    SetKey(*session, 0, 0x1E, 2, 0x30);
    session->MarkChanged();
    ASSERT_TRUE(session->Apply().Applied());
    const uint8_t dim[1] = {1};
    // Two lighting writes after the Apply add entries; the hand-made entry stays the oldest, last
    // in the list.
    ASSERT_TRUE(Succeeded(session->WriteLightingField(0, lf::kBrightness, dim)));
    const LightingWrites brighter = {{lf::kBrightness, {4}}};
    ASSERT_TRUE(Succeeded(session->WriteLightingFields(0, brighter)));
    ASSERT_NE(KeyboardBytes(), before);

    const std::vector<HistoryEntry> entries = session->History().List();
    ASSERT_GE(entries.size(), 3u);
    const HistoryEntry& old = entries.back();
    EXPECT_EQ(old.stem, "20250102-030405-006-apply");
    EXPECT_EQ(DescribeChange(old.change), "1 key in profile 0");
    const std::vector<uint8_t> lighting = keyboard_->Dump("lighting");
    EXPECT_EQ(session->Restore(old).status, ImportStatus::Written);
    EXPECT_EQ(KeyboardBytes(), before);
    EXPECT_EQ(keyboard_->Dump("lighting"), lighting); // an entry without lighting leaves it
}

TEST_F(KeyboardSessionTest, LightingOrColourWriteFailingPartWay_namesWhatWasWritten_neverSuccess) {
    // A change list cut short by an unplug must report how far it got and name both the written
    // and the unwritten parts. A colour set cut short counts only whole writes of 18 keys. Neither
    // may report success.
    auto session = Make(SessionMode::OneShot);
    const std::vector<uint8_t> before = keyboard_->Dump("lighting");
    const uint8_t b = before[lf::kBrightness] == 1 ? 2 : 1;
    const LightingWrites one[] = {{{lf::kBrightness, {b}}}};
    // What one change costs: the read that is kept in the history, then its transfer.
    const int requests = RequestsOf(
        *session, [&] { ASSERT_TRUE(Succeeded(session->WriteLightingChanges(0, one))); });
    // The measuring write is undone, so the keyboard starts again from before.
    ASSERT_EQ(session->Restore(session->History().List().front()).status, ImportStatus::Written);
    ASSERT_EQ(keyboard_->Dump("lighting"), before);

    // The keyboard leaves at the second change's first request.
    const LightingWrites three[] = {{{lf::kBrightness, {b}}},
                                    {{lf::kSpeed, {static_cast<uint8_t>(before[lf::kSpeed] ^ 1)}}},
                                    {{lf::kDirection, {0xFF}}}};
    // requests + 1 lets the whole first change through and cuts at the first request of the second
    // change.
    ASSERT_EQ(keyboard_->Ctl("fault unplug-after " + std::to_string(requests + 1)).exit, 0);
    LightingProgress progress;
    EXPECT_FALSE(Succeeded(session->WriteLightingChanges(0, three, &progress)));
    EXPECT_EQ(progress.changesDone, 1u);
    ASSERT_TRUE(progress.history.has_value());
    const HistoryEntry failedChange = *progress.history;
    ASSERT_FALSE(messages_.Shown().empty());
    const std::string lighting = messages_.Shown().back();
    EXPECT_NE(lighting.find("Written: Brightness. Not written: Speed, Direction. Undo puts it "
                            "back."),
              std::string::npos)
        << lighting;
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);

    // Colours: the keyboard leaves after the begin and a few of the eight writes of a set.
    auto again = Make(SessionMode::OneShot);
    for (int i = 0; i < 200 && !again->Present(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(keyboard_->Ctl("fault unplug-after 5").exit, 0);
    EXPECT_FALSE(Succeeded(again->SendKeyColours(0, 0, CountingColours(3), &progress)));
    // Whole writes of 18 keys went through, not all of them; the message names both parts.
    const std::size_t done = progress.keysDone;
    // 144 keys go in eight writes of 18, so a count strictly between 0 and 144 that is a multiple
    // of 18, such as 54, means only whole writes went through.
    EXPECT_TRUE(done > 0 && done < 144 && done % 18 == 0) << done;
    const std::string colours = messages_.Shown().back();
    EXPECT_NE(colours.find("Written: colors of " + std::to_string(done) +
                           " keys. Not written: colors of " + std::to_string(144 - done) +
                           " keys."),
              std::string::npos)
        << colours;
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);

    // The lighting entry still gives back what the keyboard held before the failed change.
    auto restorer = Make(SessionMode::OneShot);
    for (int i = 0; i < 200 && !restorer->Present(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(keyboard_->Dump("lighting"), before);
    EXPECT_EQ(restorer->Restore(failedChange).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("lighting"), before);
}

// ---- runs of lighting writes ----

// A brightness other than what the profile's block holds now.
uint8_t OtherBrightness(KeyboardSession& session, int profile) {
    // The next value mod 6, so 5 wraps to 0, and the result always differs from the current one.
    LightingBlock block{};
    EXPECT_TRUE(Succeeded(session.ReadLightingBlock(profile, block)));
    return static_cast<uint8_t>((block[lf::kBrightness] + 1) % 6);
}

TEST_F(KeyboardSessionTest, LightingRun_isOneEntryAfterTheApply_whoseUndoGivesBackTheBytesBefore) {
    // Steps one second apart, more of them than kHistoryEntriesKept, fold into one lighting entry
    // after the Apply's entry, which stays. Its undo returns the bytes from before the run.
    auto session = Fresh(); // its Apply is an entry the run must not push out
    ASSERT_EQ(session->History().List().size(), 1u);
    const std::vector<uint8_t> before = keyboard_->Dump("lighting");
    // The shifted clock's now, the same base the session's history clock uses.
    const auto started = std::chrono::system_clock::now() + std::chrono::milliseconds(clockAhead_);
    // Two sliders dragged a step a second, for longer than the history is long.
    const std::size_t steps = kHistoryEntriesKept + 10;
    std::optional<HistoryEntry> last;
    for (std::size_t i = 0; i < steps; ++i) {
        Later(std::chrono::seconds(1));
        // Even steps move speed and odd steps move brightness, with values 0 to 4.
        const int field = i % 2 == 0 ? lf::kSpeed : lf::kBrightness;
        const LightingWrites step = {{field, {static_cast<uint8_t>(i % 5)}}};
        LightingProgress progress;
        ASSERT_TRUE(Succeeded(session->WriteLightingFields(1, step, &progress)));
        if (progress.history)
            last = progress.history;
    }
    const std::vector<HistoryEntry> entries = session->History().List();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].operation, "apply");
    EXPECT_EQ(entries[0].operation, "lighting");
    EXPECT_EQ(entries[0].profile, 1);
    EXPECT_EQ(DescribeChange(entries[0].change), "speed, brightness");
    // The entry carries the time of the run's last write.
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(entries[0].stem, last->stem);
    // Step i writes at started + (i + 1) seconds, so the last write lands at started + steps
    // seconds; steps - 2 leaves slack.
    EXPECT_GE(entries[0].when, started + std::chrono::seconds(steps - 2));

    EXPECT_EQ(session->Restore(entries[0]).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("lighting"), before);
}

TEST_F(KeyboardSessionTest, LightingRun_endsAtAPauseAKeyTableWriteOrAnotherProfile) {
    // A brightness write to profile 0, followed 500 ms later by another, must start a new entry
    // when a pause, an Apply or another profile lies between them. Restoring the second entry
    // gives back what the first write left.
    auto session = Fresh();
    auto brightness = [&](int profile) {
        const LightingWrites write = {{lf::kBrightness, {OtherBrightness(*session, profile)}}};
        LightingProgress progress;
        EXPECT_TRUE(Succeeded(session->WriteLightingFields(profile, write, &progress)));
        return progress.history;
    };
    struct Case {
        const char* between;
        std::function<void()> act;
        int profile; // of the second write
    };
    const Case cases[] = {
        {"a pause", [&] { Later(); }, 0},
        {"an apply",
         [&] {
             SetKey(*session, 0, 0x20, 1, 0);
             session->MarkChanged();
             ASSERT_TRUE(session->Apply().Applied());
         },
         0},
        {"nothing, another profile", [] {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        // Called first so that this case's first write cannot join the previous case's run.
        Later();
        const std::optional<HistoryEntry> first = brightness(0);
        ASSERT_TRUE(first.has_value());
        const std::vector<uint8_t> afterFirst = keyboard_->Dump("lighting");
        c.act();
        // A step short enough to stay within a run, so only the act in between can end it.
        Later(std::chrono::milliseconds(500));
        const std::optional<HistoryEntry> second = brightness(c.profile);
        ASSERT_TRUE(second.has_value());
        EXPECT_NE(second->stem, first->stem);
        // The second entry goes back to what the first write left, not before it.
        EXPECT_EQ(session->Restore(*second).status, ImportStatus::Written);
        EXPECT_EQ(keyboard_->Dump("lighting"), afterFirst);
    }
}

TEST_F(KeyboardSessionTest, PaintingRun_isOneEntry_givingBackEachKeysColourFromBeforeTheRun) {
    // After a known set, keys 3, 7 and 3 are painted. One entry covering keys 3 to 7, five keys,
    // restores each key's colour from before the first paint.
    auto session = Make(SessionMode::OneShot);
    ASSERT_TRUE(Succeeded(session->SendKeyColours(1, 0, CountingColours(40)))); // known from now
    Later();
    const std::vector<uint8_t> before = keyboard_->Dump("colours");
    // Key 3, key 7, then key 3 again: its colour from before the first paint is the one kept.
    uint8_t shade = 0x80;
    for (int key : {3, 7, 3}) {
        Later(std::chrono::seconds(1));
        // shade goes 0x80, 0x81, 0x82 over the three paints.
        const uint8_t paint[3] = {shade++, 0x11, 0x22};
        ASSERT_TRUE(Succeeded(session->SendKeyColours(1, key, paint)));
    }
    ASSERT_NE(keyboard_->Dump("colours"), before);
    const std::vector<HistoryEntry> entries = session->History().List();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation, "colours");
    EXPECT_EQ(DescribeChange(entries[0].change), "colours of 5 keys"); // keys 3 to 7
    EXPECT_EQ(session->Restore(entries[0]).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("colours"), before);
}

TEST_F(KeyboardSessionTest,
       ReportRate_isItsOwnEntry_whoseUndoGivesBackTheRateAndLeavesTheLighting) {
    // The report rate gets entries of its own: clicks in a row fold into one entry, and undoing it
    // sets back only the rate byte, leaving a later lighting change in place.
    auto session = Make(SessionMode::OneShot);
    const uint8_t fastest[1] = {0};
    // Sets rate 0 through the lighting field, so WriteReportRate(1, 0) finds it already there and
    // keeps no entry.
    ASSERT_TRUE(Succeeded(session->WriteLightingField(1, lf::kReportRate, fastest)));
    ASSERT_TRUE(Succeeded(session->WriteReportRate(1, 0))); // what it holds: nothing to keep
    EXPECT_TRUE(session->History().List().empty());

    // Two clicks in a row: one entry, from the rate before the first to the last one.
    ASSERT_TRUE(Succeeded(session->WriteReportRate(1, 1)));
    Later(std::chrono::seconds(1));
    ASSERT_TRUE(Succeeded(session->WriteReportRate(1, 2)));
    std::vector<HistoryEntry> entries = session->History().List();
    ASSERT_EQ(entries.size(), 1u);
    const HistoryEntry rate = entries[0];
    EXPECT_EQ(rate.operation, "report-rate");
    EXPECT_EQ(rate.profile, 1);
    // The entry runs from rate 0, from before the first click, to the last value, 2, described as
    // 1000 Hz and 250 Hz.
    EXPECT_EQ(DescribeChange(rate.change), "report rate 1000 Hz -> 250 Hz");

    // A lighting change after it is its own entry, and stays when the rate is undone.
    Later();
    const LightingWrites brighter = {{lf::kBrightness, {OtherBrightness(*session, 1)}}};
    ASSERT_TRUE(Succeeded(session->WriteLightingFields(1, brighter)));
    ASSERT_EQ(session->History().List().size(), 2u);
    std::vector<uint8_t> expected = keyboard_->Dump("lighting");
    // The expected dump is the current lighting with only the rate byte set back to 0.
    expected[42 + lf::kReportRate] = 0;
    EXPECT_EQ(session->Restore(rate).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("lighting"), expected);
    int now = -1;
    ASSERT_TRUE(Succeeded(session->ReadReportRate(1, now)));
    EXPECT_EQ(now, 0);
}

TEST_F(KeyboardSessionTest, ColourUndo_putsBackTheUserModeFileTheColoursCameFrom) {
    // Undoing a colour send also puts back the user mode file the colours came from: the current
    // mode, and a key slot painted during a run. A later rename of a mode survives the undo.
    auto session = Make(SessionMode::OneShot);
    // As the window and brindlectl do it: the file changes, then its colours are sent.
    const UserModeFiles files(session->Store().Folder(), {});
    ASSERT_TRUE(files.WriteCurrentUserMode(0, 2));
    ASSERT_TRUE(Succeeded(session->SendKeyColours(0, 0, CountingColours(1))));
    const std::vector<uint8_t> modeTwo = keyboard_->Dump("colours");
    Later();
    ASSERT_TRUE(files.WriteCurrentUserMode(0, 4));
    ASSERT_TRUE(Succeeded(session->SendKeyColours(0, 0, CountingColours(50))));
    const std::vector<uint8_t> modeFour = keyboard_->Dump("colours");
    // A rename is no colour change: an undo leaves it.
    ASSERT_TRUE(files.WriteUserModeName(0, 4, u"Evening"));

    // The newest entry is the mode 4 send, which kept the mode file as it was before the send.
    const HistoryEntry chosen = session->History().List().front();
    ASSERT_FALSE(chosen.userModesFile.empty());
    ASSERT_EQ(session->Restore(chosen).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("colours"), modeTwo);
    EXPECT_EQ(files.ReadCurrentUserMode(0), 2);
    EXPECT_EQ(files.ReadUserModeName(0, 4), u"Evening");
    // The undo is undone in turn: mode 4 again.
    ASSERT_EQ(session->Restore(session->History().List().front()).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("colours"), modeFour);
    EXPECT_EQ(files.ReadCurrentUserMode(0), 4);

    // A run of painting: the file's line from before the run's first paint comes back.
    Later();
    // Key 7's slot in mode 4 before the run, which the undo must bring back.
    const KeySlotColour was = files.ReadKeySlot(0, 4, 7);
    for (uint8_t shade : {0x10, 0x20}) {
        Later(std::chrono::seconds(1));
        // The file is written first, then its colour is sent, the same order used for the modes
        // above.
        ASSERT_TRUE(files.WriteKeySlot(0, 4, 7, {{shade, 0, 0}, false}));
        const uint8_t paint[3] = {shade, 0, 0};
        ASSERT_TRUE(Succeeded(session->SendKeyColours(0, 7, paint)));
    }
    ASSERT_EQ(session->Restore(session->History().List().front()).status, ImportStatus::Written);
    EXPECT_EQ(keyboard_->Dump("colours"), modeFour);
    const KeySlotColour back = files.ReadKeySlot(0, 4, 7);
    EXPECT_EQ(back.colour, was.colour);
    EXPECT_EQ(back.followsBase, was.followsBase);
}

} // namespace
} // namespace brindle
