#include "core/device/KeyboardSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>

#include "core/config/EditMerge.h"
#include "core/config/FactoryKeyTable.h"
#include "core/config/KeyboardWriter.h"
#include "core/config/ProfileFile.h"
#include "core/device/DeviceKeyboardMemory.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

// The report rate index is byte 15 of a profile's lighting block; the keyboard knows four rates.
constexpr int kReportRateOffset = 15;
constexpr int kHighestReportRate = 3;
// Settings block: byte 10 the active profile, bytes 12..43 the supported effect codes (byte 11,
// the macro room, is read with the factory table).
constexpr std::size_t kActiveProfileByte = 10;
constexpr std::size_t kSupportedModesOffset = 12;
// A per-key colour write carries at most 18 keys (54 bytes) of the 56 a report has room for.
constexpr std::size_t kColourChunk = 54;

bool ValidProfile(int profile) {
    return profile >= 0 && profile < kProfileCount;
}

} // namespace

const char* ResultMeaning(KeyboardResult result) {
    switch (result) {
    case KeyboardResult::Success:
        return "success";
    case KeyboardResult::Failed:
        return "no keyboard, or the operation failed";
    case KeyboardResult::WriteRefused:
        return "the device service refused the write";
    case KeyboardResult::NoAnswer:
        return "no matching answer after three attempts";
    case KeyboardResult::NotAnswering:
        return "the keyboard does not answer";
    case KeyboardResult::StatusFF:
        return "the keyboard answered status 0xFF (bad request)";
    case KeyboardResult::StatusFE:
        return "the keyboard answered status 0xFE (address or length out of range)";
    case KeyboardResult::BadProfile:
        return "bad profile index";
    case KeyboardResult::Mismatch:
        return "what the keyboard holds differs from what was written";
    case KeyboardResult::HistoryUnsaved:
        return "what the keyboard held could not be saved to the history first, so nothing was "
               "written";
    case KeyboardResult::Conflict:
        return "the keyboard changed the same keys or macros since it was read, so nothing was "
               "written";
    }
    return "unknown result";
}

std::unique_ptr<KeyboardSession> KeyboardSession::Open(SessionSettings settings,
                                                       SessionEvents* events, std::string* why) {
    std::optional<HidServApi> api = StartHidServ(settings.programFolder, why);
    if (!api)
        return nullptr;
    return std::make_unique<KeyboardSession>(*api, std::move(settings), events);
}

KeyboardSession::KeyboardSession(const HidServApi& api, SessionSettings settings,
                                 SessionEvents* events)
    : api_(api), settings_(std::move(settings)), events_(events),
      history_(settings_.historyFolder, settings_.historyClock) {
    protocol_ = std::make_unique<DeviceProtocol>(api_, settings_.exchange);
    if (settings_.trace)
        protocol_->SetTrace(settings_.trace);
    store_ = settings_.userFolder.empty() ? std::make_unique<ProfileStore>()
                                          : std::make_unique<ProfileStore>(settings_.userFolder);
    device_ =
        std::make_unique<DeviceKeyboardMemory>(*protocol_, [this] { return MacroCapacity(); });
    keyboard_ = std::make_unique<RememberedKeyboard>(*device_);
    {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        InstallDefaultImage(contexts_.live);
    }
    worker_ = std::thread([this] { WorkerLoop(); });
}

KeyboardSession::~KeyboardSession() {
    // The connection's threads may wait for a job of the worker (an arrival's reload): the worker
    // keeps running until they are gone.
    connection_.reset();
    {
        std::lock_guard<std::mutex> guard(jobsLock_);
        stopping_ = true;
        jobs_.clear();
    }
    jobsWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void KeyboardSession::Start(SessionMode mode) {
    mode_ = mode;
    if (mode == SessionMode::OneShot) {
        connection_ = std::make_unique<DeviceConnection>(*protocol_, nullptr, settings_.connection);
        connection_->StartControlChannel();
        return;
    }
    ConnectionHooks hooks;
    hooks.factoryTableRead = [](std::span<const uint8_t, kKeyTableSize> table) {
        DeviceKeyTable copy;
        std::copy(table.begin(), table.end(), copy.begin());
        FactoryKeyTable::Replace(copy);
    };
    hooks.messages = settings_.messages;
    hooks.lookUp = LookUp();
    connection_ = std::make_unique<DeviceConnection>(
        *protocol_, static_cast<ConnectionEvents*>(this), settings_.connection, std::move(hooks));
    connection_->StartDeviceConnection();
}

void KeyboardSession::SetWindowReady() {
    windowReady_ = true;
}

// ---- state ----------------------------------------------------------------------------------

bool KeyboardSession::Present() const {
    if (mode_ == SessionMode::OneShot)
        return protocol_->IsKeyboardPresent() > 0;
    return present_.load();
}

std::string KeyboardSession::AbsentReason() const {
    if (api_.AbsentReason == nullptr)
        return {};
    const char* why = api_.AbsentReason();
    return why != nullptr ? why : "";
}

int KeyboardSession::ActivePage() const {
    const int active = activeProfile_.load();
    return ValidProfile(active) ? active : 0;
}

int KeyboardSession::ShownProfile() const {
    return shownProfile_.load();
}

void KeyboardSession::SetShownProfile(int profile) {
    if (ValidProfile(profile))
        shownProfile_ = profile;
}

int KeyboardSession::Bank() const {
    if (!connection_)
        return 0;
    return connection_->BankStatus()[1] & 1;
}

std::size_t KeyboardSession::MacroCapacity() const {
    if (mode_ == SessionMode::OneShot || !connection_)
        return oneShotCapacity_;
    return static_cast<std::size_t>(connection_->MacroCapacity());
}

DeviceKeyTable KeyboardSession::FactoryTable() const {
    return FactoryKeyTable::Current();
}

void KeyboardSession::MarkChanged() {
    if (!applyPending_.exchange(true) && events_ != nullptr)
        events_->ApplyPendingChanged(true);
}

void KeyboardSession::ClearChanged() {
    if (applyPending_.exchange(false) && events_ != nullptr)
        events_->ApplyPendingChanged(false);
}

TextLookup KeyboardSession::LookUp() const {
    if (settings_.lookUp)
        return settings_.lookUp();
    return [](std::u16string_view) { return std::u16string(); };
}

void KeyboardSession::ShowMessages(const std::vector<std::u16string>& keys) {
    if (settings_.messages != nullptr && !keys.empty())
        ShowCollectedMessages(keys, LookUp(), *settings_.messages);
}

// ---- keyboard operations ----------------------------------------------------------------------

KeyboardResult KeyboardSession::Transfer(const std::function<KeyboardResult()>& body) {
    const KeyboardResult begun = ToKeyboardResult(protocol_->BeginTransfer());
    if (!Succeeded(begun))
        return begun;
    const KeyboardResult result = body();
    const KeyboardResult ended = ToKeyboardResult(protocol_->EndTransfer());
    return Succeeded(result) ? ended : result;
}

KeyboardResult KeyboardSession::ReadSettings(SettingsBlock& out) {
    return ToKeyboardResult(protocol_->ReadSettingsBlock(out.data()));
}

KeyboardResult KeyboardSession::ReadActiveProfile(int& profile) {
    // Always from the keyboard: its own profile key may have changed it.
    SettingsBlock settings{};
    const KeyboardResult result = ReadSettings(settings);
    if (!Succeeded(result))
        return result;
    profile = settings[kActiveProfileByte];
    protocol_->NoteActiveProfile(profile);
    activeProfile_ = ValidProfile(profile) ? profile : -1;
    return result;
}

KeyboardResult KeyboardSession::SwitchActiveProfile(int profile) {
    const KeyboardResult result = ToKeyboardResult(protocol_->SetActiveProfile(profile));
    if (Succeeded(result))
        activeProfile_ = profile;
    return result;
}

KeyboardResult KeyboardSession::ReadReportRate(int profile, int& rate) {
    LightingBlock block{};
    const KeyboardResult result = ReadLightingBlock(profile, block);
    if (Succeeded(result))
        rate = std::min<int>(block[kReportRateOffset], kHighestReportRate);
    return result;
}

KeyboardResult KeyboardSession::WriteReportRate(int profile, int rate) {
    if (rate < 0 || rate > kHighestReportRate)
        return KeyboardResult::Failed;
    // Kept in the history as any other user's lighting write (a "report-rate" entry); a refusal
    // is told by the caller, which knows it as the report rate.
    const LightingWrite write{kReportRateOffset, {static_cast<uint8_t>(rate)}};
    return WriteLightingFields(profile, {&write, 1}, nullptr, LightingWriteBy::UserToldByCaller);
}

KeyboardResult KeyboardSession::ReadSupportedModes(SupportedModeList& out) {
    SettingsBlock settings{};
    const KeyboardResult result = ReadSettings(settings);
    if (Succeeded(result))
        std::copy_n(settings.begin() + kSupportedModesOffset, out.size(), out.begin());
    return result;
}

KeyboardResult KeyboardSession::ReadLightingBlock(int profile, LightingBlock& out) {
    if (!ValidProfile(profile))
        return KeyboardResult::BadProfile;
    // A lighting read always answers a whole payload, whatever length is asked.
    uint8_t payload[kReportPayloadSize] = {};
    const KeyboardResult result = ToKeyboardResult(
        protocol_->ReadLightingArea(payload, static_cast<int>(kLightingBlockSize),
                                    profile * static_cast<int>(kLightingBlockSize)));
    if (Succeeded(result))
        std::copy_n(payload, out.size(), out.begin());
    return result;
}

KeyboardResult KeyboardSession::ReadLightingBlocks(std::array<LightingBlock, kProfileCount>& out) {
    return Transfer([&] {
        for (int p = 0; p < kProfileCount; ++p) {
            uint8_t payload[kReportPayloadSize] = {};
            const KeyboardResult result = ToKeyboardResult(
                protocol_->ReadLightingArea(payload, static_cast<int>(kReportPayloadSize),
                                            p * static_cast<int>(kLightingBlockSize)));
            if (!Succeeded(result))
                return result;
            std::copy_n(payload, kLightingBlockSize, out[static_cast<std::size_t>(p)].begin());
        }
        return KeyboardResult::Success;
    });
}

KeyboardResult KeyboardSession::WriteLightingField(int profile, int offset,
                                                   std::span<const uint8_t> bytes) {
    if (!ValidProfile(profile))
        return KeyboardResult::BadProfile;
    if (offset < 0 || bytes.empty() ||
        static_cast<std::size_t>(offset) + bytes.size() > kLightingBlockSize)
        return KeyboardResult::Failed;
    return Transfer([&] {
        return ToKeyboardResult(
            protocol_->WriteLightingArea(bytes.data(), static_cast<int>(bytes.size()),
                                         profile * static_cast<int>(kLightingBlockSize) + offset));
    });
}

KeyboardResult KeyboardSession::WriteKeyColours(int profile, int firstKey,
                                                std::span<const uint8_t> colours,
                                                std::size_t* keysDone) {
    if (keysDone != nullptr)
        *keysDone = 0;
    if (!ValidProfile(profile))
        return KeyboardResult::BadProfile;
    if (firstKey < 0 || colours.size() % 3 != 0 ||
        static_cast<std::size_t>(firstKey) * 3 + colours.size() > kKeyColoursSize)
        return KeyboardResult::Failed;
    // The colour memory cannot be read back: what it holds is known from what was written to
    // it. The range counts as unknown until the keyboard has acknowledged its new bytes, so a
    // write that ends half way (or a process killed during it) never leaves a wrong record.
    const std::size_t start = static_cast<std::size_t>(firstKey) * 3;
    KnownColours known = history_.ReadKnownColours();
    const auto& flags = known.known[static_cast<std::size_t>(profile)];
    if (std::any_of(flags.begin() + static_cast<std::ptrdiff_t>(start),
                    flags.begin() + static_cast<std::ptrdiff_t>(start + colours.size()),
                    [](uint8_t k) { return k != 0; })) {
        known.Forget(profile, start, colours.size());
        (void)history_.SaveKnownColours(known);
    }
    KeyboardResult result = KeyboardResult::Success;
    std::size_t acknowledged = 0;
    for (; acknowledged < colours.size(); acknowledged += kColourChunk) {
        const std::size_t length = std::min(kColourChunk, colours.size() - acknowledged);
        result = ToKeyboardResult(
            protocol_->WriteKeyColours(colours.data() + acknowledged, static_cast<int>(length),
                                       profile, firstKey + static_cast<int>(acknowledged / 3)));
        if (!Succeeded(result))
            break;
        known.Set(profile, start + acknowledged, colours.subspan(acknowledged, length));
    }
    acknowledged = std::min(acknowledged, colours.size());
    if (acknowledged > 0)
        (void)history_.SaveKnownColours(known);
    if (keysDone != nullptr)
        *keysDone = acknowledged / 3;
    return result;
}

void KeyboardSession::EnsureFacts() {
    // A lasting session learns them at every arrival; a one-shot one once, before its first
    // conversion, so commands that never convert send nothing extra.
    if (mode_ != SessionMode::OneShot || factsRead_)
        return;
    factsRead_ = true;
    const KeyboardFacts facts = ReadKeyboardFacts(*protocol_);
    if (facts.factoryRead)
        FactoryKeyTable::Replace(facts.factory);
    oneShotCapacity_ = facts.macroCapacity;
}

KeyboardResult KeyboardSession::Reload(std::string* problem) {
    EnsureFacts();
    // The cached profile, read once per arrival (the profile key's news refreshes it).
    const int active = protocol_->GetActiveProfile();
    activeProfile_ = ValidProfile(active) ? active : -1;
    KeyboardContents now;
    std::string why;
    bool loaded = false;
    if (ValidProfile(active) && ReadKeyboardContents(*keyboard_, now) == 1) {
        loaded = LoadContents(now, &why);
    } else {
        why = "reading the keyboard failed";
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        ReleaseContents(contexts_.live);
        InstallDefaultImage(contexts_.live);
    }
    if (!ValidProfile(active) || !base_)
        BaseOnLive();
    if (problem != nullptr)
        *problem = loaded ? std::string() : why;
    ClearChanged();
    return loaded ? KeyboardResult::Success : KeyboardResult::Failed;
}

std::vector<uint8_t> KeyboardSession::SaveKeyboardSnapshot(const KeyboardContents& contents,
                                                           std::string* problem) {
    std::vector<uint8_t> bytes =
        EncodeKeyboardContents(contents, FactoryKeyTable::Current(), NewMacroPrefix(LookUp()));
    store_->EnsureFolder();
    const std::string path = store_->SnapshotPath(activeProfile_.load());
    if (path.empty() || !WriteProfileBytes(path, bytes)) {
        if (problem != nullptr)
            *problem = "saving " + path + " failed: " + std::strerror(errno);
        return {};
    }
    return bytes;
}

bool KeyboardSession::LoadContents(const KeyboardContents& contents, std::string* problem) {
    std::vector<uint8_t> bytes = SaveKeyboardSnapshot(contents, problem);
    bool saved = !bytes.empty();
    if (!saved)
        bytes =
            EncodeKeyboardContents(contents, FactoryKeyTable::Current(), NewMacroPrefix(LookUp()));
    std::lock_guard<std::mutex> guard(contexts_.live.lock);
    ReleaseContents(contexts_.live);
    if (!DecodeProfileFile(bytes, contexts_.live))
        saved = false;
    base_ = contents;
    return saved;
}

void KeyboardSession::BaseOnLive() {
    std::lock_guard<std::mutex> guard(contexts_.live.lock);
    base_.reset();
    const std::size_t capacity = MacroCapacity();
    if (capacity == 0)
        return;
    if (std::optional<KeyboardPlan> plan =
            PlanKeyboardContents(contexts_.live, FactoryKeyTable::Current(), capacity))
        base_ = std::move(plan->contents);
}

bool KeyboardSession::SpreadNet(KeyboardWrite write, HistoryNet& net, WriteOutcome& refused) {
    if (settings_.history == HistoryUse::Skip) {
        net.skipped = true;
        return true;
    }
    std::string problem;
    std::optional<KeyboardContents> known = keyboard_->Known();
    if (!known) {
        // Nothing read since the keyboard came (a one-shot import): read it now.
        KeyboardContents fresh;
        if (ReadKeyboardContents(*keyboard_, fresh) == 1)
            known = std::move(fresh);
        else
            problem = "the keyboard's key tables and macros could not be read";
    }
    if (known) {
        net.before = *known;
        net.entry = history_.Record(write, keyboard_->ActiveProfile(), net.before,
                                    EncodeKeyboardContents(net.before, FactoryKeyTable::Current(),
                                                           NewMacroPrefix(LookUp())),
                                    &problem);
    }
    if (net.entry)
        return true;
    refused.ran = true;
    refused.keyboard = KeyboardResult::HistoryUnsaved;
    refused.messageKeys = {std::u16string(kHistoryRefusedTextKey)};
    ShowHistoryRefused(problem);
    return false;
}

void KeyboardSession::ShowHistoryRefused(const std::string& problem) {
    if (settings_.messages == nullptr)
        return;
    // The language's sentence, then the system's own reason with the path.
    const TextLookup lookUp = LookUp();
    std::u16string text = lookUp(kHistoryRefusedTextKey);
    if (text.empty())
        text = kHistoryRefusedTextKey;
    text += u"\n\n" + Utf8ToUtf16(problem);
    settings_.messages->ShowInfo(text);
}

void KeyboardSession::FoldNet(HistoryNet& net, const KeyboardWriteResult& write,
                              WriteOutcome& outcome) {
    if (net.skipped || !net.entry)
        return;
    // A write that failed before anything was sent left the keyboard as it was.
    const bool reached = write.result == 1 || write.mayBeHalfWritten;
    const std::optional<KeyboardContents> after = keyboard_->Known();
    if (!reached || (write.result == 1 && after && *after == net.before)) {
        history_.Forget(*net.entry);
        return;
    }
    if (after)
        (void)history_.Describe(*net.entry, CompareContents(net.before, *after));
    outcome.history = net.entry;
}

WriteOutcome KeyboardSession::Apply(Profiles profiles, KeyboardWrite write) {
    WriteOutcome outcome;
    if (!applyPending_.load())
        return outcome;
    EnsureFacts();
    outcome.ran = true;
    // What the keyboard holds now, whatever another program or a restore did since it was read:
    // the edits go on top of it, and it is what the history keeps.
    KeyboardContents now;
    keyboard_->Forget();
    if (const int read = ReadKeyboardContents(*keyboard_, now); read != 1) {
        outcome.unread = true;
        outcome.keyboard = read == 0 ? KeyboardResult::Failed : ToKeyboardResult(read);
        outcome.messageKeys = {std::u16string(kUnreadBeforeWriteTextKey)};
        if (settings_.messages != nullptr) {
            // The language's sentence, then what the keyboard said.
            std::u16string text = LookUp()(kUnreadBeforeWriteTextKey);
            if (text.empty())
                text = kUnreadBeforeWriteTextKey;
            text += u"\n\n" + Utf8ToUtf16(ResultMeaning(outcome.keyboard));
            settings_.messages->ShowInfo(text);
        }
        return outcome;
    }
    HistoryNet net;
    if (!SpreadNet(write, net, outcome))
        return outcome;

    const DeviceKeyTable factory = FactoryKeyTable::Current();
    const std::u16string prefix = NewMacroPrefix(LookUp());
    std::optional<KeyboardPlan> plan;
    MergedContents merged;
    {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        plan = PlanKeyboardContents(contexts_.live, factory, MacroCapacity());
        if (plan) {
            merged = base_ ? MergeEdits(*base_, plan->contents, now)
                           : MergedContents{plan->contents, {}, false};
            if (merged.Conflicts()) {
                // The window shows the keyboard's other changes beside the edits; from now on
                // the edits are the differences from this read, so the next Apply writes them.
                AdoptKeyboardContents(contexts_.live, plan->contents.macroArea, merged.contents,
                                      factory, prefix);
                base_ = now;
            }
        }
    }
    if (!plan || merged.Conflicts()) {
        if (net.entry)
            history_.Forget(*net.entry);
        if (!plan) {
            outcome.messageKeys = {std::u16string(kMacroOverTextKey)};
            ShowMessages(outcome.messageKeys);
            return outcome;
        }
        outcome.keyboard = KeyboardResult::Conflict;
        const TextLookup lookUp = LookUp();
        for (const KeyConflict& key : merged.keys) {
            const KeyCode code = KeyCodeAtPosition(key.position, factory);
            std::u16string name = KeyNameByCode(code, lookUp);
            // Without the language's name of the key, its English label.
            const KeyInfo* info = FindKeyInfo(code);
            if (info != nullptr && !info->label.empty() &&
                (info->stringKey.empty() || lookUp(info->stringKey).empty()))
                name = info->label;
            outcome.conflicts.push_back(Utf16ToUtf8(name) + " (profile " +
                                        std::to_string(key.profile + 1) + ")");
        }
        if (merged.macros)
            outcome.conflicts.emplace_back("macros");
        ShowConflicts(outcome.conflicts);
        outcome.messageKeys = {std::u16string(kEditConflictTextKey)}; // told above, with the keys
        return outcome;
    }

    std::vector<int> tables;
    for (int p = 0; p < kProfileCount; ++p)
        if (profiles == Profiles::All || merged.contents.tables[static_cast<std::size_t>(p)] !=
                                             now.tables[static_cast<std::size_t>(p)])
            tables.push_back(p);
    KeyboardWriteResult written;
    if (tables.empty() && merged.contents.macroArea == now.macroArea) {
        written.result = 1; // the keyboard already holds every edit
    } else {
        written = WriteKeyboardTables(*keyboard_, merged.contents, tables);
        if (plan->namesDropped)
            written.messages.insert(written.messages.begin(),
                                    std::u16string(kProfileSpaceTightTextKey));
    }
    outcome.keyboard = ToKeyboardResult(written.result);
    outcome.messageKeys = written.messages;
    if (written.result == 1) {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        if (merged.contents != plan->contents)
            AdoptKeyboardContents(contexts_.live, plan->contents.macroArea, merged.contents,
                                  factory, prefix);
        base_ = merged.contents;
        // A profile made active since the keyboard was read has no snapshot yet: the write
        // makes it, as the file then holds what the keyboard holds.
        outcome.snapshotSaved = SaveSnapshot(contexts_.live, *store_, keyboard_->ActiveProfile(),
                                             ContextLock::HeldByCaller, &outcome.snapshotProblem,
                                             MissingSnapshot::Create) == 1;
    }
    FinishWrite(net, written, outcome);
    return outcome;
}

void KeyboardSession::FinishWrite(HistoryNet& net, const KeyboardWriteResult& write,
                                  WriteOutcome& outcome) {
    if (write.mayBeHalfWritten)
        RereadAfterFailure(outcome);
    FoldNet(net, write, outcome);
    if (write.mayBeHalfWritten)
        // With a history entry the user can go back to what the keyboard held before; that
        // message replaces the write's own.
        outcome.messageKeys = {std::u16string(
            outcome.unread ? kHalfWrittenUnreadTextKey
                           : (outcome.history ? kHalfWrittenUndoTextKey : kHalfWrittenTextKey))};
    ShowMessages(outcome.messageKeys);
    if (outcome.Applied())
        ClearChanged();
}

bool KeyboardSession::KeepEditsOverRead() {
    EnsureFacts();
    const int active = protocol_->GetActiveProfile();
    activeProfile_ = ValidProfile(active) ? active : -1;
    KeyboardContents now;
    if (!ValidProfile(active) || ReadKeyboardContents(*keyboard_, now) != 1)
        return false; // the live context keeps what it showed, edits and all
    (void)SaveKeyboardSnapshot(now, nullptr);
    const DeviceKeyTable factory = FactoryKeyTable::Current();
    bool edited = true;
    {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        std::optional<KeyboardPlan> plan =
            PlanKeyboardContents(contexts_.live, factory, MacroCapacity());
        if (plan && base_) {
            const MergedContents merged = MergeEdits(*base_, plan->contents, now);
            AdoptKeyboardContents(contexts_.live, plan->contents.macroArea, merged.contents,
                                  factory, NewMacroPrefix(LookUp()));
            edited = merged.contents != now;
        }
        base_ = now;
    }
    if (!edited)
        ClearChanged();
    return true;
}

void KeyboardSession::RereadAfterFailure(WriteOutcome& outcome) {
    // New macros may sit beside old key tables: the live context takes what the keyboard really
    // holds. When it does not answer, the window keeps the edits (never a blank keyboard) and the
    // next Apply reads the keyboard before it writes anything.
    KeyboardContents now;
    keyboard_->Forget();
    if (ReadKeyboardContents(*keyboard_, now) == 1) {
        (void)LoadContents(now, nullptr);
        outcome.reloaded = true;
        ClearChanged();
    } else {
        outcome.unread = true;
    }
}

void KeyboardSession::ShowConflicts(const std::vector<std::string>& conflicts) {
    if (settings_.messages == nullptr || conflicts.empty())
        return;
    std::string names;
    for (const std::string& name : conflicts)
        names += (names.empty() ? "" : ", ") + name;
    const TextLookup lookUp = LookUp();
    std::u16string text = lookUp(kEditConflictTextKey);
    if (text.empty())
        text = kEditConflictTextKey;
    const std::size_t at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, Utf8ToUtf16(names));
    else
        text += u"\n\n" + Utf8ToUtf16(names);
    settings_.messages->ShowInfo(text);
}

WriteOutcome KeyboardSession::WriteLive(Profiles profiles, HistoryNet& net) {
    WriteOutcome outcome;
    outcome.ran = true;
    const DeviceKeyTable factory = FactoryKeyTable::Current();
    const int active = keyboard_->ActiveProfile();
    bool copied = false;
    {
        // The live lock is held only to save and copy: the window may draw the keys (and take
        // the lock) while the keyboard is written from the working copy.
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        // A profile made active since the keyboard was read has no snapshot yet: the write
        // makes it, as the file then holds what the keyboard holds.
        outcome.snapshotSaved =
            SaveSnapshot(contexts_.live, *store_, active, ContextLock::HeldByCaller,
                         &outcome.snapshotProblem, MissingSnapshot::Create) == 1;
        copied = CopyLiveToWorking(contexts_);
    }
    KeyboardWriteResult write;
    if (copied)
        write = WriteKeyboard(contexts_.working, *keyboard_, factory, profiles == Profiles::All);
    outcome.keyboard = ToKeyboardResult(write.result);
    outcome.messageKeys = write.messages;
    if (write.result == 1) {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        base_ = keyboard_->Known();
    }
    FinishWrite(net, write, outcome);
    return outcome;
}

ImportOutcome KeyboardSession::Import(const std::string& path, KeyboardWrite write) {
    ImportOutcome outcome;
    if (ValidateProfileFile(path, nullptr) != ProfileFileResult::Valid)
        return outcome;
    EnsureFacts();
    // The net first: a refusal leaves the live context as well as the keyboard as they were. It
    // holds what the keyboard holds now, whatever changed it since it was read.
    keyboard_->Forget();
    HistoryNet net;
    if (!SpreadNet(write, net, outcome.write)) {
        outcome.status = ImportStatus::WriteFailed;
        return outcome;
    }
    bool loaded = false;
    {
        ConfigContext& live = contexts_.live;
        std::lock_guard<std::mutex> guard(live.lock);
        // Kept to put back when the file cannot be read after all (changed since the check).
        const std::vector<uint8_t> previous =
            live.image ? EncodeProfileFile(live) : std::vector<uint8_t>{};
        ReleaseContents(live);
        loaded = LoadProfileFile(path, live) == 1;
        if (!loaded && !previous.empty())
            DecodeProfileFile(previous, live);
    }
    if (!loaded) {
        if (net.entry)
            history_.Forget(*net.entry);
        return outcome;
    }
    // Until the keyboard holds the file, the edits stay pending so the user can write it again.
    MarkChanged();
    outcome.write = WriteLive(Profiles::All, net);
    outcome.status =
        Succeeded(outcome.write.keyboard) ? ImportStatus::Written : ImportStatus::WriteFailed;
    return outcome;
}

ImportOutcome KeyboardSession::Restore(const HistoryEntry& entry) {
    if (!entry.lightingFile.empty())
        return RestoreLighting(entry);
    KeyboardContents contents;
    if (!WriteHistory::ReadContents(entry, contents))
        // An entry without its bytes: what its profile file says.
        return Import(entry.file, KeyboardWrite::Restore);
    ImportOutcome outcome;
    EnsureFacts();
    keyboard_->Forget();
    HistoryNet net;
    if (!SpreadNet(KeyboardWrite::Restore, net, outcome.write)) {
        outcome.status = ImportStatus::WriteFailed;
        return outcome;
    }
    outcome.write.ran = true;
    const KeyboardWriteResult write = WriteKeyboardContents(*keyboard_, contents);
    outcome.write.keyboard = ToKeyboardResult(write.result);
    outcome.write.messageKeys = write.messages;
    // The window shows what the keyboard holds now; edits not yet applied are gone with it. A
    // write that failed part way is read again as any other (never a blank keyboard).
    if (write.result == 1)
        outcome.write.snapshotSaved = Succeeded(Reload());
    FinishWrite(net, write, outcome.write);
    outcome.status =
        Succeeded(outcome.write.keyboard) ? ImportStatus::Written : ImportStatus::WriteFailed;
    return outcome;
}

bool KeyboardSession::SaveLiveToFile(const std::string& path) {
    return SaveProfileFile(contexts_.live, path, ContextLock::Take);
}

KeyboardResult KeyboardSession::BackupKeyboard(const std::string& path, std::string* problem) {
    EnsureFacts();
    ReadToFileProblem why;
    const int read = ReadKeyboardToFile(*keyboard_, path, FactoryKeyTable::Current(),
                                        NewMacroPrefix(LookUp()), &why);
    if (problem != nullptr)
        *problem = read == 1 ? std::string() : why.Text();
    return read == 1 ? KeyboardResult::Success : KeyboardResult::Failed;
}

KeyboardResult KeyboardSession::EnterBootMode() {
    return ToKeyboardResult(protocol_->EnterBootMode());
}

// ---- the worker
// ----------------------------------------------------------------------------------

void KeyboardSession::Submit(std::function<void()> job, Busy busy) {
    bool firstBusy = false;
    {
        std::lock_guard<std::mutex> guard(jobsLock_);
        if (stopping_ || closed_)
            return;
        firstBusy = busy == Busy::Show && busyJobs_.fetch_add(1) == 0;
        // BusyStarted is told before the job can end and tell BusyEnded.
        if (firstBusy && events_ != nullptr)
            events_->BusyStarted();
        jobs_.push_back(Job{std::move(job), busy});
    }
    jobsWake_.notify_one();
}

void KeyboardSession::WaitIdle() {
    std::unique_lock<std::mutex> lock(jobsLock_);
    jobsDone_.wait(lock, [this] { return stopping_ || (jobs_.empty() && !jobRunning_); });
}

void KeyboardSession::Close() {
    {
        std::lock_guard<std::mutex> guard(jobsLock_);
        closed_ = true;
    }
    ClearChanged();
    // Live before working: the lock order of every other path.
    {
        std::lock_guard<std::mutex> guard(contexts_.live.lock);
        ReleaseContents(contexts_.live);
    }
    std::lock_guard<std::mutex> guard(contexts_.working.lock);
    ReleaseContents(contexts_.working);
}

void KeyboardSession::RunOnWorker(std::function<void()> work) {
    if (std::this_thread::get_id() == worker_.get_id()) {
        work();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> guard(jobsLock_);
        if (stopping_ || closed_)
            return;
        jobs_.push_back(Job{[work = std::move(work), done] {
                                work();
                                done->set_value();
                            },
                            Busy::Quiet});
    }
    jobsWake_.notify_one();
    finished.wait();
}

void KeyboardSession::WorkerLoop() {
    std::unique_lock<std::mutex> lock(jobsLock_);
    for (;;) {
        jobsWake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            break;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        jobRunning_ = true;
        lock.unlock();
        // An operation the user asked for tries the keyboard afresh, even one given up on a
        // moment ago.
        if (job.busy == Busy::Show)
            protocol_->Rearm();
        job.work();
        lock.lock();
        jobRunning_ = false;
        // Told under the lock, as BusyStarted is: a job submitted meanwhile cannot have its
        // BusyStarted overtaken by this BusyEnded.
        if (job.busy == Busy::Show && busyJobs_.fetch_sub(1) == 1 && events_ != nullptr)
            events_->BusyEnded();
        if (jobs_.empty())
            jobsDone_.notify_all();
    }
    jobsDone_.notify_all();
}

// ---- the connection's news ----------------------------------------------------------------------

void KeyboardSession::KeyboardArrived() {
    RunOnWorker([this] { OnAttached(); });
}

void KeyboardSession::KeyboardLeft() {
    OnRemoved();
}

void KeyboardSession::BankToggled() {
    if (events_ != nullptr)
        events_->BankChanged(Bank());
}

void KeyboardSession::ShowRequested() {
    if (events_ != nullptr)
        events_->ShowRequested();
}

void KeyboardSession::ProfileKeyPressed() {
    // A burst of profile-key presses is read once, for the last state: a read already queued
    // covers every press that comes before it runs.
    if (!profileNewsQueued_.exchange(true))
        Submit([this] { OnProfileChangedOnKeyboard(); });
}

void KeyboardSession::TrayPictureChanged(TrayPicture picture) {
    if (events_ != nullptr)
        events_->TrayPictureChanged(picture);
}

void KeyboardSession::OnAttached() {
    // The active profile is read with the tables, before anyone draws its page; what an earlier
    // keyboard held says nothing about this one.
    protocol_->InvalidateActiveProfile();
    keyboard_->Forget();
    present_ = true;
    const bool loaded = ReadArrivedKeyboard();
    if (events_ != nullptr)
        events_->KeyboardAttached(activeProfile_.load(), loaded);
}

bool KeyboardSession::ReadArrivedKeyboard() {
    // Edits not yet applied survive a re-plug: they go on top of what the keyboard holds now.
    const bool loaded = applyPending_.load() ? KeepEditsOverRead() : Succeeded(Reload());
    const int active = activeProfile_.load();
    if (ValidProfile(active))
        SetShownProfile(active);
    return loaded;
}

void KeyboardSession::OnRemoved() {
    present_ = false;
    keyboard_->Forget();
    activeProfile_ = -1;
    if (events_ != nullptr)
        events_->KeyboardRemoved();
}

void KeyboardSession::OnProfileChangedOnKeyboard() {
    profileNewsQueued_ = false;
    int active = -1;
    if (!Succeeded(ReadActiveProfile(active)) || !ValidProfile(active))
        return;
    if (events_ != nullptr)
        events_->ProfileChangedOnKeyboard(active);
}

} // namespace brindle
