// The one owner of everything that talks to the keyboard: the device service library binding, the
// report protocol, the lasting connection, the keyboard memory, the live and working configuration
// contexts and the profile store. The main window, its dialogs and every brindlectl command use
// it; nothing else opens the device.
//
// Operations are typed and synchronous: each runs on the calling thread and returns a
// KeyboardResult (or an outcome that holds one). The window never calls them on the GUI thread:
// it hands them to Submit, which runs jobs one at a time, in order, on the session's worker
// (SessionRunner does that for Qt code and brings the result back to the GUI thread).
// brindlectl, which has no window to keep alive, calls them directly.
//
// Events reach the user through SessionEvents, on session threads. While an event handler runs the
// session holds no configuration lock, so a handler may wait for the GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/config/ConfigContext.h"
#include "core/config/DeviceKeyTable.h"
#include "core/config/KeyEdit.h"
#include "core/config/KeyboardWriter.h"
#include "core/config/ProfileStore.h"
#include "core/config/RememberedKeyboard.h"
#include "core/config/WriteHistory.h"
#include "core/device/Busy.h"
#include "core/device/DeviceConnection.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidServApi.h"
#include "core/device/KeyboardResult.h"
#include "core/lang/TextLookup.h"
#include "core/lighting/LightingBlock.h"
#include "core/platform/UserMessages.h"
#include "core/wire/Report.h"

namespace brindle {

class DeviceKeyboardMemory;

using SettingsBlock = std::array<uint8_t, kSettingsBlockSize>;
using LightingBlock = std::array<uint8_t, kLightingBlockSize>;
// Bytes 12..43 of the settings block: the effect codes the keyboard supports, 0 = empty slot.
using SupportedModeList = std::array<uint8_t, 32>;

// What the session tells its user. Every call comes from a session thread (the worker, the
// presence worker or a library thread), never with a configuration lock held; implementations
// hand the news to their own thread and return at once (BusyStarted and BusyEnded are told under
// the worker's lock, so they keep their order). All have empty defaults.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // The keyboard arrived: its factory table and settings were read and its active profile is
    // in the live context (`loaded` false when it could not be read: a default image is there).
    virtual void KeyboardAttached(int /*activeProfile*/, bool /*loaded*/) {}
    // The keyboard left; dialogs that edit it close as if cancelled.
    virtual void KeyboardRemoved() {}
    // The first arrival after a start that was not hidden: show the window once.
    virtual void ShowRequested() {}
    // The keyboard toggled its extra-key bank (0 = A, 1 = B).
    virtual void BankChanged(int /*bank*/) {}
    // The keyboard's own profile key chose another profile (read from its settings).
    virtual void ProfileChangedOnKeyboard(int /*activeProfile*/) {}
    // The tray picture to show: no keyboard, attached, or backlight on.
    virtual void TrayPictureChanged(TrayPicture /*picture*/) {}
    // Whether the live context holds edits the keyboard has not received (the Apply button).
    virtual void ApplyPendingChanged(bool /*pending*/) {}
    // A job that shows the busy indicator started; BusyEnded when no such job is left.
    virtual void BusyStarted() {}
    virtual void BusyEnded() {}
};

// Whether writes that replace the keyboard's key tables or macro area first save what it held.
enum class HistoryUse {
    Keep, // save it to the history; a write that cannot save it is refused
    Skip, // write without a history entry (brindlectl --no-history)
};

struct SessionSettings {
    std::string programFolder; // where libHidServ.so is
    std::string userFolder;    // per-user folder; empty: documents + "Keyweave_35B"
    ExchangeSettings exchange; // answer time-outs and attempts
    ConnectionSettings connection;
    // Texts of the current language (macro name prefix, collected messages); called on the worker.
    std::function<TextLookup()> lookUp;
    // Where messages raised inside a write go, shown after every lock is released (optional).
    UserMessages* messages = nullptr;
    ReportTrace trace; // every report sent and received (optional)
    // The history of keyboard writes: its folder (empty: $XDG_DATA_HOME/Brindle/history).
    std::string historyFolder;
    HistoryUse history = HistoryUse::Keep;
    // The time history entries are stamped with and runs of lighting writes are measured by
    // (empty: the system clock).
    HistoryClock historyClock;
};

enum class SessionMode {
    Lasting, // the program: channels, presence worker, events for the life of the session
    OneShot, // brindlectl: the control channel only; the keyboard's facts are read at Start
};

enum class Profiles { Active, All };

// What Apply and the other image writes did.
struct WriteOutcome {
    bool ran = false;           // there was something to write
    bool snapshotSaved = false; // the active profile's snapshot file was rewritten
    // Why an existing snapshot file could not be rewritten ("saving PATH failed: REASON"); empty
    // when it was, or when there was none to rewrite.
    std::string snapshotProblem;
    KeyboardResult keyboard = KeyboardResult::Failed;
    std::vector<std::u16string> messageKeys; // language keys of the messages the write raised
    // The write failed part way even after a retry: the live context was read again from the
    // keyboard (the edits are gone) and the user was told.
    bool reloaded = false;
    // The keyboard could not be read (before the write, or again after a write that failed part
    // way): the live context and its pending edits are as they were, and Apply reads the
    // keyboard first again.
    bool unread = false;
    // KeyboardResult::Conflict: the keys ("A (profile 2)") and "macros" that the keyboard and
    // the pending edits both changed.
    std::vector<std::string> conflicts;
    // The history entry that holds what the keyboard held before (empty when the write never
    // reached the keyboard, changed nothing, or ran without the history).
    std::optional<HistoryEntry> history;
    bool Applied() const { return ran && snapshotSaved && Succeeded(keyboard); }
};

// Who a lighting or colour write is for.
enum class LightingWriteBy {
    User, // a change the user made: kept in the history, a failure told
    // A change the user made that its caller tells about in its own words when it fails (the
    // report rate: "the keyboard did not take the report rate..."): kept in the history.
    UserToldByCaller,
    Program, // the program's own (the user mode sent again when the keyboard arrives, the
             // lighting dark while the desktop is locked): no history entry, no message
};

// What a lighting or colour write got through: enough to tell which settings reached the
// keyboard and to find its history entry.
struct LightingProgress {
    // Changes (transfers) the keyboard took whole, in order: WriteLightingFields and
    // SendKeyColours are one change each.
    std::size_t changesDone = 0;
    // Keys whose colours the keyboard acknowledged, from the first one on.
    std::size_t keysDone = 0;
    // The entry that holds what the write replaced (empty when the write never reached the
    // keyboard, changed nothing, or ran without the history).
    std::optional<HistoryEntry> history;
};

enum class ImportStatus { Written, BadFile, WriteFailed };
struct ImportOutcome {
    ImportStatus status = ImportStatus::BadFile;
    WriteOutcome write;
};

class KeyboardSession : private ConnectionEvents {
public:
    // Binds the device service library in settings.programFolder and initialises it. Null with
    // *why set when the library is missing, incomplete or does not start.
    static std::unique_ptr<KeyboardSession> Open(SessionSettings settings, SessionEvents* events,
                                                 std::string* why = nullptr);
    // Over an already bound library (tests bind fakes).
    KeyboardSession(const HidServApi& api, SessionSettings settings, SessionEvents* events);
    ~KeyboardSession() override;
    KeyboardSession(const KeyboardSession&) = delete;
    KeyboardSession& operator=(const KeyboardSession&) = delete;

    // Starts the connection. Lasting: the first presence run happens on a worker thread and
    // reports through the events. OneShot: only the control channel; the factory table and the
    // macro capacity are read before the first conversion of key tables.
    void Start(SessionMode mode);
    // The program's window is ready for the presence worker's news (tray icon made).
    void SetWindowReady();

    // ---- state, readable from any thread without keyboard traffic ----
    bool Present() const;
    // The library's reason for an absent keyboard ("permission denied on /dev/hidraw3"), or "".
    std::string AbsentReason() const;
    // The keyboard's active profile as last read (-1 unknown) and the page of the live image the
    // key view shows (the active profile, 0 while unknown).
    int ActiveProfile() const { return activeProfile_.load(); }
    int ActivePage() const;
    // The profile whose lighting the window shows (what the window last set; the writes take
    // their profile as a parameter).
    int ShownProfile() const;
    void SetShownProfile(int profile);
    int Bank() const;
    std::size_t MacroCapacity() const;
    DeviceKeyTable FactoryTable() const;
    ConfigContexts& Contexts() { return contexts_; }
    const ProfileStore& Store() const { return *store_; }
    bool ApplyPending() const { return applyPending_.load(); }
    // An edit of the live context that the keyboard has not received (enables Apply).
    void MarkChanged();
    // Forgets pending edits without writing them.
    void ClearChanged();

    // ---- keyboard operations: run them through Submit from a window ----
    KeyboardResult ReadSettings(SettingsBlock& out);
    KeyboardResult ReadActiveProfile(int& profile);
    // Makes `profile` the keyboard's active profile (settings byte 10).
    KeyboardResult SwitchActiveProfile(int profile);
    // Byte 15 of the profile's lighting block; a value above 3 reads as 3.
    KeyboardResult ReadReportRate(int profile, int& rate);
    // As WriteLightingFields writes the one byte: kept in the history as a report-rate entry.
    KeyboardResult WriteReportRate(int profile, int rate);
    KeyboardResult ReadSupportedModes(SupportedModeList& out);
    KeyboardResult ReadLightingBlock(int profile, LightingBlock& out);
    // Begin transfer, the three blocks (three reads of 56 bytes at 0, 42 and 84), end transfer.
    KeyboardResult ReadLightingBlocks(std::array<LightingBlock, kProfileCount>& out);
    // Begin transfer, `bytes` at profile x 42 + offset, end transfer.
    KeyboardResult WriteLightingField(int profile, int offset, std::span<const uint8_t> bytes);
    // Colours of keys from firstKey on (3 bytes a key) into the profile's colour memory, in writes
    // of at most 54 bytes; `keysDone` (optional) the keys acknowledged. No transfer and no
    // history entry; the record of what the colour memory holds follows it.
    KeyboardResult WriteKeyColours(int profile, int firstKey, std::span<const uint8_t> colours,
                                   std::size_t* keysDone = nullptr);

    // ---- lighting panel (KeyboardSessionLighting.cpp) ----
    // Lighting and colour writes keep the history as key-table writes do: the three lighting
    // blocks are read first, and they and the colours the write replaces (as far as this
    // program wrote them: the keyboard cannot report its colours) are saved as one entry that
    // Restore writes back. An unreadable keyboard or an entry that cannot be saved: nothing is
    // written (the read's result, or HistoryUnsaved). SessionSettings::history Skip writes
    // without an entry. A write that continues a run (a slider dragged, key after key painted:
    // see WriteHistory) joins the run's entry, which keeps what was there before the run.
    // Writes of the report rate byte alone are "report-rate" entries.
    //
    // A failure tells the user (through SessionSettings::messages) which settings the keyboard
    // took and which not; `progress` (optional) says the same to the caller. A write `by` the
    // Program keeps no entry and tells nobody: only `progress` and the result say how it went.
    //
    // One transfer: begin transfer, each write at profile x 42 + its offset in order, end
    // transfer. Stops at the first write that fails (the transfer is still ended).
    KeyboardResult WriteLightingFields(int profile, std::span<const LightingWrite> writes,
                                       LightingProgress* progress = nullptr,
                                       LightingWriteBy by = LightingWriteBy::User);
    // Several changes of one profile with one history entry for them all, each its own transfer
    // as WriteLightingFields sends it; stops at the first change that fails.
    KeyboardResult WriteLightingChanges(int profile, std::span<const LightingWrites> changes,
                                        LightingProgress* progress = nullptr,
                                        LightingWriteBy by = LightingWriteBy::User);
    // One transfer: begin transfer, the colours as WriteKeyColours sends them, end transfer.
    KeyboardResult SendKeyColours(int profile, int firstKey, std::span<const uint8_t> colours,
                                  LightingProgress* progress = nullptr,
                                  LightingWriteBy by = LightingWriteBy::User);
    // ---- end of lighting panel ----

    // ---- key assignment (KeyboardSessionKeyEdit.cpp) ----
    // Reads and the one edit of the key assignment dialog, on the live context under its lock
    // (each call takes it), with the active profile's page. No keyboard traffic: callable from
    // any thread.
    //
    // The live macros and the entry of `entryIndex` on page active + layer, as one reading.
    KeyEditStart ReadKeyForEdit(int layer, int entryIndex);
    // A copy of the live macros.
    MacroList LiveMacros();
    // Whether a key plays the macro (as MacroPlayedByKeys looks for it).
    bool MacroPlayedByKeys(std::uint16_t macroId);
    // Applies the edit (ApplyKeyEdit) and, when the live context held an image, marks the
    // session changed (Apply pending). Returns the committed macros; nothing without an image.
    std::optional<MacroList> EditKey(const KeyEdit& edit);
    // ---- end of key assignment ----

    // The keyboard's contents into the active profile's snapshot and the live context (a default
    // image when it cannot be read); no edits pending afterwards. `problem` tells a failure for a
    // person: "reading the keyboard failed" or "saving PATH failed: REASON".
    KeyboardResult Reload(std::string* problem = nullptr);
    // What an arrival reads (Reload, or with edits pending KeepEditsOverRead), again: for a
    // keyboard that did not answer when it arrived. True when it was read; the shown profile then
    // follows the active one.
    bool ReadArrivedKeyboard();
    // Apply: when edits are pending, reads what the keyboard holds now, puts the edits made since
    // the live context last matched the keyboard on top of it, and writes the result (the macro
    // area and every key table that differs from the keyboard's; all three with Profiles::All)
    // and the active profile's snapshot. An edit lands on the profile page it was made on,
    // whichever profile is active. A change made on the keyboard meanwhile (by brindlectl, a
    // restore) is kept; where it and an edit change the same key or the macros, nothing is written
    // (KeyboardResult::Conflict): the live context then shows the keyboard's other changes beside
    // the edits, and the next Apply writes the edits over the keyboard's. `write` names the
    // operation in the history of keyboard writes.
    //
    // Every write that replaces key tables or the macro area (Apply, Import) first saves what the
    // keyboard holds (as last read; read now when not known) to the history. When that cannot be
    // done the write is refused: nothing is sent, the result is HistoryUnsaved and the user is
    // told why. An entry whose write never reached the keyboard or changed nothing is removed.
    WriteOutcome Apply(Profiles profiles = Profiles::Active,
                       KeyboardWrite write = KeyboardWrite::Apply);
    // A profile file into the live context and all three profiles to the keyboard (Written when
    // the keyboard took it; the edits stay pending unless the snapshot was saved too). A file
    // that cannot be read leaves the live context and the keyboard as they were. A history entry
    // is written back with KeyboardWrite::Restore: itself through the history.
    ImportOutcome Import(const std::string& path, KeyboardWrite write = KeyboardWrite::Import);
    // Writes back what the keyboard held before a write of the history, byte for byte (from the
    // entry's profile file when its bytes are missing), itself through the history; the live
    // context then holds what the keyboard holds. A lighting or colour entry writes back the
    // lighting blocks that differ and the colours it replaced; when those colours were never
    // known, nothing is written (WriteFailed, the message kColoursUnknownTextKey).
    ImportOutcome Restore(const HistoryEntry& entry);
    // The history of keyboard writes (its list may be read from any thread).
    const WriteHistory& History() const { return history_; }
    // The live context into a profile file.
    bool SaveLiveToFile(const std::string& path);
    // The keyboard's three key tables and macro area into a profile file; `problem` as Reload's.
    KeyboardResult BackupKeyboard(const std::string& path, std::string* problem = nullptr);
    // Sends the boot-mode report; the keyboard then leaves the bus for its updater.
    KeyboardResult EnterBootMode();

    // ---- the worker ----
    // Runs `job` on the worker after every job submitted before it. Busy::Show jobs raise
    // BusyStarted/BusyEnded around them. Jobs submitted while the session is being destroyed are
    // dropped.
    void Submit(std::function<void()> job, Busy busy = Busy::Quiet);
    // True while a Busy::Show job runs or waits.
    bool Working() const { return busyJobs_.load() > 0; }
    // Blocks until every job submitted so far has run (not from the worker itself).
    void WaitIdle();
    // The program is ending: pending edits are forgotten, the live and working images let go, and
    // jobs submitted from now on are dropped (the keyboard is not written again). Call it when no
    // job runs; the session's threads end with the session.
    void Close();

    // The lower layers, for tests and diagnostics only.
    DeviceProtocol& Protocol() { return *protocol_; }
    DeviceConnection& Connection() { return *connection_; }

private:
    // ConnectionEvents: the connection's news, turned into the session's events here.
    void KeyboardArrived() override;
    void KeyboardLeft() override;
    void BankToggled() override;
    void ProfileKeyPressed() override;
    void ShowRequested() override;
    void TrayPictureChanged(TrayPicture picture) override;
    bool ReadyForNews() override { return windowReady_.load(); }

    void EnsureFacts();
    void OnAttached();
    void OnRemoved();
    void OnProfileChangedOnKeyboard();
    // Runs `work` on the worker and waits for it (from a connection thread).
    void RunOnWorker(std::function<void()> work);
    void WorkerLoop();
    TextLookup LookUp() const;
    void ShowMessages(const std::vector<std::u16string>& keys);
    KeyboardResult Transfer(const std::function<KeyboardResult()>& body);

    // A history entry being made for one write.
    struct HistoryNet {
        bool skipped = false; // the write goes without the history
        std::optional<HistoryEntry> entry;
        KeyboardContents before;
    };
    // Saves what the keyboard holds before `write`. False when it cannot: `refused` then says so
    // (HistoryUnsaved, its message shown) and nothing may be written.
    bool SpreadNet(KeyboardWrite write, HistoryNet& net, WriteOutcome& refused);
    // After the write: notes what it changed, or removes the entry when the keyboard never got
    // anything or nothing changed.
    void FoldNet(HistoryNet& net, const KeyboardWriteResult& write, WriteOutcome& outcome);
    // Import after its checks: snapshot, working copy, the write, the history entry finished.
    WriteOutcome WriteLive(Profiles profiles, HistoryNet& net);
    // Puts what the keyboard holds into the active profile's snapshot and the live context; the
    // live context is then based on it. False with `problem` when the snapshot could not be
    // saved (the live context holds the contents all the same).
    bool LoadContents(const KeyboardContents& contents, std::string* problem);
    // What the keyboard holds into the active profile's snapshot file; its bytes, or none (and
    // `problem` set) when the file could not be written.
    std::vector<uint8_t> SaveKeyboardSnapshot(const KeyboardContents& contents,
                                              std::string* problem);
    // At an arrival with edits pending: reads the keyboard and puts the edits on top of it (where
    // the keyboard changed a key the user changed too, the user's version), so they stay pending.
    // False when the keyboard cannot be read (the live context is left as it was).
    bool KeepEditsOverRead();
    // After a write: a failure part way read again (RereadAfterFailure), the history entry
    // finished, the messages shown, the edits cleared when everything went through.
    void FinishWrite(HistoryNet& net, const KeyboardWriteResult& write, WriteOutcome& outcome);
    // After a write that failed part way: the keyboard read again into the live context, or,
    // when it cannot be read, the live context left with its edits (outcome.unread).
    void RereadAfterFailure(WriteOutcome& outcome);
    // What the live context is based on, from its own contents (after a default image).
    void BaseOnLive();
    void ShowConflicts(const std::vector<std::string>& conflicts);
    // The language's refusal of a write whose history entry could not be saved, with `problem`.
    void ShowHistoryRefused(const std::string& problem);

    // One lighting or colour change on its way (KeyboardSessionLighting.cpp): lighting writes
    // at absolute addresses of the lighting area, or colours of one profile.
    struct LightingStep {
        std::vector<LightingWrite> area; // offset: profile x 42 + the field's offset
        int colourProfile = -1;
        int firstKey = 0;
        std::vector<uint8_t> colours;
    };
    KeyboardResult WriteLightingSteps(KeyboardWrite write, int profile,
                                      const std::vector<LightingStep>& steps,
                                      LightingProgress& progress, LightingWriteBy by);
    ImportOutcome RestoreLighting(const HistoryEntry& entry);

    const HidServApi api_;
    SessionSettings settings_;
    SessionEvents* const events_;
    std::unique_ptr<DeviceProtocol> protocol_;
    std::unique_ptr<DeviceConnection> connection_;
    std::unique_ptr<DeviceKeyboardMemory> device_;
    // The keyboard memory every read and write goes through: remembers what it last read.
    std::unique_ptr<RememberedKeyboard> keyboard_;
    WriteHistory history_;
    std::unique_ptr<ProfileStore> store_;
    ConfigContexts contexts_;
    // What the keyboard held when the live context last matched it (the key tables and macro
    // area it was read from or written to). Pending edits are the live context's differences
    // from it; a write carries them onto a fresh read. Guarded by the live lock; empty while
    // unknown, and then the live context is written as it stands.
    std::optional<KeyboardContents> base_;
    SessionMode mode_ = SessionMode::OneShot;
    std::size_t oneShotCapacity_ = 0;
    bool factsRead_ = false;

    std::atomic<int> activeProfile_{-1};
    std::atomic<int> shownProfile_{0};
    std::atomic<bool> present_{false};
    std::atomic<bool> applyPending_{false};
    std::atomic<bool> windowReady_{false};
    // A read of the profile the keyboard's own key chose is queued on the worker.
    std::atomic<bool> profileNewsQueued_{false};

    std::mutex jobsLock_;
    std::condition_variable jobsWake_;
    std::condition_variable jobsDone_;
    struct Job {
        std::function<void()> work;
        Busy busy;
    };
    std::deque<Job> jobs_;
    bool jobRunning_ = false;
    bool stopping_ = false;
    bool closed_ = false; // Close ran: new jobs are dropped
    std::atomic<int> busyJobs_{0};
    std::thread worker_;
};

} // namespace brindle
