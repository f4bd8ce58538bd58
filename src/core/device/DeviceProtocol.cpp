#include "core/device/DeviceProtocol.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "hidserv/include/HidServCode.h"

namespace brindle {

namespace {

void Pad(const uint8_t* request, size_t length, Report& out) {
    out.fill(0);
    if (request != nullptr)
        std::memcpy(out.data(), request, std::min(length, kReportSize));
}

} // namespace

DeviceProtocol::DeviceProtocol(const HidServApi& api, ExchangeSettings settings)
    : api_(api), settings_(settings) {}

HidDeviceFilter DeviceProtocol::ControlFilter() {
    HidDeviceFilter f{};
    f.flags = HID_FILTER_FLAGS_ALL;
    f.vendorId = HID_VENDOR_ID;
    f.productId = HID_PRODUCT_ID;
    f.usagePage = HID_USAGE_PAGE_CONTROL;
    f.usage = HID_USAGE_CONTROL;
    return f;
}

int DeviceProtocol::IsKeyboardPresent() {
    const HidDeviceFilter filter = ControlFilter();
    const int count = api_.RequestGetDeviceCount(
        &filter, nullptr, 0, HidRequestCode(&filter, nullptr, 0, nullptr, 0), nullptr);
    return count > 0 ? count : 0;
}

int DeviceProtocol::ExchangeReport(const uint8_t* request, size_t requestLength, uint8_t* reply,
                                   size_t replyCapacity, size_t* delivered) {
    return Exchange(request, requestLength, reply, replyCapacity, delivered, nullptr);
}

namespace {

// Echo learning: this many answers that carried the request's bytes 4-6 (with at least one of
// them non-zero) make the keyboard an echoing one; one answer that did not makes it not.
constexpr int kEchoVotesNeeded = 4;

} // namespace

int DeviceProtocol::Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply,
                             size_t replyCapacity, size_t* delivered, int* attemptsUsed) {
    size_t ignored = 0;
    if (delivered == nullptr)
        delivered = &ignored;
    *delivered = 0;
    int attemptsIgnored = 0;
    if (attemptsUsed == nullptr)
        attemptsUsed = &attemptsIgnored;
    *attemptsUsed = 0;
    if (IsKeyboardPresent() == 0)
        return result::kNoKeyboard;

    Report out;
    Pad(request, requestLength, out);
    const HidDeviceFilter filter = ControlFilter();
    const uint32_t code = HidRequestCode(&filter, nullptr, 0, out.data(), out.size());
    const AnswerKey key{out[3], out[4], out[5], out[6]};

    std::lock_guard exchange(exchangeLock_);
    uint64_t exchangeId = 0;
    {
        std::lock_guard state(stateLock_);
        exchangeId = ++exchangeSerial_;
    }
    int attempt = 0;
    for (;;) {
        uint64_t attemptId = 0;
        Clock::time_point sentAt{};
        {
            std::unique_lock state(stateLock_);
            if (inProgress_) {
                // Another sender left the flag set; with the exchange lock held this only
                // happens if an exchange ended abnormally. Give its answer time, then take over.
                state.unlock();
                std::this_thread::sleep_for(settings_.staleFlagBackoff);
                state.lock();
                inProgress_ = false;
            }
            // Answers earlier exchanges still owe that could pass for this request's answer
            // arrive (and are dropped) or are given up first.
            for (;;) {
                Clock::time_point earliest{};
                const Clock::time_point now = Clock::now();
                DropGivenUp(now);
                if (GivingUp(now))
                    return result::kNotAnswering;
                if (ConflictsWithOwed(exchangeId, key, &earliest)) {
                    answered_.wait_until(state, earliest);
                    continue;
                }
                // An answer given up may still come, and without bytes 4-6 nothing tells it from
                // this request's answer: send only once the line has been silent for a while.
                if (awaitQuiet_ && echo_ != AnswerEcho::Echoes) {
                    const Clock::time_point quiet = lastArrival_ + settings_.lateAnswerWindow;
                    if (now < quiet) {
                        answered_.wait_until(state, quiet);
                        continue;
                    }
                }
                awaitQuiet_ = false;
                break;
            }
            reply_ = reply;
            replyCapacity_ = reply != nullptr ? replyCapacity : 0;
            delivered_ = 0;
            signalled_ = false;
            foreign_ = false;
            inProgress_ = true;
            attemptId = ++attemptSerial_;
            currentExchange_ = exchangeId;
            currentAttempt_ = attemptId;
            currentKey_ = key;
            firstAttempt_ = attempt == 0;
            // Owed before the write: the library may deliver the answer before the write returns.
            sentAt = Clock::now();
            owed_.push_back({exchangeId, attemptId, key, sentAt,
                             sentAt + settings_.answerTimeout + settings_.lateAnswerWindow, false});
        }
        ++*attemptsUsed;
        if (trace_)
            trace_("sent", out.data());
        // The state lock is not held here: the library may deliver the answer on its own thread
        // before the write returns.
        const int written = api_.RequestWriteOne(&filter, nullptr, 0, out.data(),
                                                 static_cast<uint32_t>(out.size()), code, nullptr);
        std::unique_lock state(stateLock_);
        if (written <= 0) {
            inProgress_ = false;
            std::erase_if(owed_, [&](const OwedAnswer& o) { return o.attempt == attemptId; });
            answered_.notify_all();
            return result::kWriteRefused;
        }
        const bool got = answered_.wait_for(state, settings_.answerTimeout,
                                            [this] { return signalled_ || foreign_; });
        // Later answers are dropped from here on, so the reply stays as it was delivered.
        inProgress_ = false;
        const bool taken = signalled_;
        const size_t count = delivered_;
        if (!taken) {
            // Timed out, or an answer for another command: this attempt's answer did not come in
            // time (when it had, it would have been taken and judged good).
            const Clock::time_point now = Clock::now();
            auto own = std::find_if(owed_.begin(), owed_.end(),
                                    [&](const OwedAnswer& o) { return o.attempt == attemptId; });
            if (own == owed_.end()) {
                JudgeMiss(sentAt, now);
            } else if (!own->judged) {
                own->judged = true;
                JudgeMiss(own->sentAt, now);
            }
        }
        state.unlock();

        bool retry = !got || !taken;
        if (taken) {
            const bool echoes = count > 3 && reply[3] == out[3];
            const bool errorStatus =
                count > 7 && (reply[7] == kStatusBadRequest || reply[7] == kStatusOutOfRange);
            if (!echoes) {
                retry = true; // an answer for another command counts as lost
            } else if (errorStatus) {
                if (++attempt >= settings_.attempts) {
                    *delivered = count; // the caller maps the error status
                    return result::kSuccess;
                }
                std::this_thread::sleep_for(settings_.retryBackoff);
                continue;
            } else {
                *delivered = count;
                return result::kSuccess;
            }
        }
        if (retry) {
            if (++attempt >= settings_.attempts)
                return result::kNoAnswer;
            std::this_thread::sleep_for(settings_.retryBackoff);
        }
    }
}

void DeviceProtocol::DropGivenUp(Clock::time_point now) {
    while (!owed_.empty()) {
        // The waiting attempt's own answer is never given up while it waits.
        auto it = std::find_if(owed_.begin(), owed_.end(), [&](const OwedAnswer& o) {
            return o.givenUpAt <= now && !(inProgress_ && o.attempt == currentAttempt_);
        });
        if (it == owed_.end())
            return;
        // An attempt not judged yet ended when an answer came that was taken for an earlier
        // attempt's (the attempts of one request look alike). Its own answer never came: either
        // the earlier attempts' answers were lost and that answer was its own, in time, or the
        // keyboard answers late, and then answers kept coming after its time was up.
        const OwedAnswer gone = *it;
        owed_.erase(it);
        lastGivenUp_ = now;
        awaitQuiet_ = true;
        if (!gone.judged) {
            if (lastArrival_ > gone.sentAt + settings_.answerTimeout)
                JudgeMiss(gone.sentAt, now);
            else
                JudgeGood();
        }
    }
}

void DeviceProtocol::JudgeGood() {
    misses_ = 0;
    notAnswering_ = false;
}

void DeviceProtocol::JudgeMiss(Clock::time_point sentAt, Clock::time_point now) {
    if (misses_ == 0 || sentAt < missesSince_)
        missesSince_ = sentAt;
    ++misses_;
    if (misses_ >= settings_.missLimit && !notAnswering_)
        GiveUp(now);
}

bool DeviceProtocol::GivingUp(Clock::time_point now) {
    if (notAnswering_) {
        if (now - gaveUpAt_ < settings_.retryAfterGiveUp)
            return true;
        RearmLocked(); // the keyboard may be back: this request is sent
    }
    if (misses_ > 0 && now - missesSince_ >= settings_.giveUpAfter) {
        GiveUp(now);
        return true;
    }
    return false;
}

void DeviceProtocol::GiveUp(Clock::time_point now) {
    notAnswering_ = true;
    gaveUpAt_ = now;
    givenUp_.fetch_add(1);
}

void DeviceProtocol::RearmLocked() {
    misses_ = 0;
    notAnswering_ = false;
}

void DeviceProtocol::Rearm() {
    std::lock_guard state(stateLock_);
    RearmLocked();
}

bool DeviceProtocol::NotAnswering() const {
    std::lock_guard state(stateLock_);
    return notAnswering_;
}

bool DeviceProtocol::ConflictsWithOwed(uint64_t exchange, const AnswerKey& key,
                                       Clock::time_point* earliest) const {
    const bool byKey = echo_ == AnswerEcho::Echoes;
    bool conflict = false;
    for (const OwedAnswer& o : owed_) {
        if (o.exchange == exchange || (byKey && o.key != key))
            continue;
        if (!conflict || o.givenUpAt < *earliest)
            *earliest = o.givenUpAt;
        conflict = true;
    }
    return conflict;
}

void DeviceProtocol::Learn(const AnswerKey& request, const uint8_t* answer, size_t count) {
    // Only an answer that surely belongs to this request teaches anything: the first attempt's,
    // with nothing else owed. A request whose bytes 4-6 are all zero tells nothing either.
    if (echo_ != AnswerEcho::Unknown || !firstAttempt_ || !owed_.empty())
        return;
    if (request[1] == 0 && request[2] == 0 && request[3] == 0)
        return;
    const bool copied =
        count > 6 && answer[4] == request[1] && answer[5] == request[2] && answer[6] == request[3];
    if (!copied)
        echo_ = AnswerEcho::NoEcho;
    else if (++echoVotes_ >= kEchoVotesNeeded)
        echo_ = AnswerEcho::Echoes;
}

void DeviceProtocol::OnControlData(const uint8_t* data, size_t count) {
    if (trace_) {
        Report seen;
        Pad(data, count, seen);
        trace_("received", seen.data());
    }
    if (data == nullptr)
        return;
    AnswerKey key{};
    for (size_t i = 0; i < key.size() && 3 + i < count; ++i)
        key[i] = data[3 + i];

    std::lock_guard state(stateLock_);
    const Clock::time_point now = Clock::now();
    lastArrival_ = now;
    DropGivenUp(now);
    const bool waiting = inProgress_ && !signalled_ && !foreign_;

    // Which request this answer belongs to.
    auto owner = owed_.end();
    if (echo_ == AnswerEcho::Echoes) {
        owner = std::find_if(owed_.begin(), owed_.end(),
                             [&](const OwedAnswer& o) { return o.key == key; });
        if (owner == owed_.end() && waiting && key[0] == currentKey_[0] &&
            std::all_of(owed_.begin(), owed_.end(),
                        [&](const OwedAnswer& o) { return o.exchange == currentExchange_; }) &&
            !GaveUpRecently(now)) {
            // The right command, nothing else owed, yet other bytes 4-6: this keyboard does not
            // echo them for every command. From now on answers are matched as for one that
            // never does; this one can only be the waiting request's.
            echo_ = AnswerEcho::NoEcho;
        }
    }
    if (echo_ != AnswerEcho::Echoes)
        owner = owed_.begin(); // the keyboard answers in order: the oldest request owed

    if (owner == owed_.end()) {
        if (waiting) {
            // An echoing keyboard answered bytes 3-6 nobody sent: the waiting attempt's answer,
            // for another command. The attempt counts as lost and owes nothing more.
            std::erase_if(owed_, [&](const OwedAnswer& o) { return o.attempt == currentAttempt_; });
            foreign_ = true;
        } else {
            lateDropped_.fetch_add(1);
        }
        answered_.notify_all();
        return;
    }
    const OwedAnswer belongsTo = *owner;
    owed_.erase(owner);
    if (!waiting || belongsTo.exchange != currentExchange_) {
        // Its attempt timed out (or its exchange is over): never the answer of another request.
        // An attempt that ended before its answer could come (an earlier attempt's answer was
        // taken) is judged by when it came.
        if (!belongsTo.judged) {
            if (now - belongsTo.sentAt <= settings_.answerTimeout)
                JudgeGood();
            else
                JudgeMiss(belongsTo.sentAt, now);
        }
        lateDropped_.fetch_add(1);
        answered_.notify_all();
        return;
    }
    if (count < 4 || data[3] != currentKey_[0]) {
        foreign_ = true; // counts as a lost answer, as before
        answered_.notify_all();
        return;
    }
    // An answer of an earlier attempt of the same exchange answers the very same request.
    const size_t n = std::min(count, replyCapacity_);
    if (n > 0)
        std::memcpy(reply_, data, n);
    delivered_ = n;
    signalled_ = true;
    // An earlier attempt's answer leaves this attempt to be judged when its own answer comes.
    if (belongsTo.attempt == currentAttempt_) {
        Learn(currentKey_, data, count);
        JudgeGood();
    }
    answered_.notify_all();
}

AnswerEcho DeviceProtocol::AnswerEchoMode() const {
    std::lock_guard state(stateLock_);
    return echo_;
}

void DeviceProtocol::ForgetKeyboard() {
    InvalidateActiveProfile();
    std::lock_guard state(stateLock_);
    owed_.clear();
    echo_ = AnswerEcho::Unknown;
    echoVotes_ = 0;
    RearmLocked();
    answered_.notify_all();
}

int DeviceProtocol::PostReport(const uint8_t* request, size_t requestLength) {
    Report out;
    Pad(request, requestLength, out);
    const HidDeviceFilter filter = ControlFilter();
    const uint32_t code = HidRequestCode(&filter, nullptr, 0, out.data(), out.size());
    // Not between another exchange's request and its answer.
    std::lock_guard exchange(exchangeLock_);
    if (trace_)
        trace_("sent", out.data());
    return api_.RequestWriteOne(&filter, nullptr, 0, out.data(), static_cast<uint32_t>(out.size()),
                                code, nullptr);
}

int DeviceProtocol::Command(const Report& request, uint8_t* answerData, size_t answerBytes,
                            int* attemptsUsed) {
    uint8_t reply[kReportSize] = {};
    size_t delivered = 0;
    const int r =
        Exchange(request.data(), request.size(), reply, sizeof(reply), &delivered, attemptsUsed);
    if (r != result::kSuccess)
        return r;
    if (reply[7] == kStatusBadRequest)
        return result::kStatusFF;
    if (reply[7] == kStatusOutOfRange)
        return result::kStatusFE;
    // A short answer leaves the rest of the zeroed reply buffer, never stale memory.
    if (answerData != nullptr && answerBytes > 0)
        std::memcpy(answerData, reply + kReportPayloadOffset,
                    std::min(answerBytes, kReportPayloadSize));
    return result::kSuccess;
}

bool DeviceProtocol::GaveUpRecently(Clock::time_point now) const {
    // An answer that did not come within answerTimeout + lateAnswerWindow may still come, later
    // than anyone expects it; for a few times that long any answer may be such a one.
    const auto memory = 5 * (settings_.answerTimeout + settings_.lateAnswerWindow);
    return lastGivenUp_ != Clock::time_point{} && now - lastGivenUp_ < memory;
}

int DeviceProtocol::Read(const Report& request, uint8_t* out, size_t length) {
    int attempts = 0;
    int r = Command(request, out, length, &attempts);
    if (r != result::kSuccess)
        return r;
    bool doubtful = false;
    {
        // After a retry an echoing keyboard's answer is still surely this request's: it carries
        // the request's bytes 3-6, and answers of earlier requests with the same bytes were
        // awaited before it was sent. Answers matched on arrival order are not that sure.
        std::lock_guard state(stateLock_);
        doubtful = (attempts > 1 && echo_ != AnswerEcho::Echoes) || GaveUpRecently(Clock::now());
    }
    // The answer taken may have been a late one of another request: the bytes count only once a
    // second read gives the same.
    return doubtful ? ConfirmChunk(request, out, length) : r;
}

int DeviceProtocol::Chunked(uint8_t command, uint16_t base, uint8_t* readInto,
                            const uint8_t* writeFrom, size_t count) {
    // Every chunk's address must fit the request's 16-bit address field.
    if (count > 0 && base + count > 0x10000u)
        return result::kNoKeyboard;
    for (size_t offset = 0; offset < count; offset += kReportPayloadSize) {
        const size_t length = std::min(kReportPayloadSize, count - offset);
        const auto address = static_cast<uint16_t>(base + offset);
        std::span<const uint8_t> payload;
        if (writeFrom != nullptr)
            payload = std::span<const uint8_t>(writeFrom + offset, length);
        const Report request = MakeRequest(command, static_cast<uint8_t>(length), address, payload);
        const int r = readInto != nullptr ? Read(request, readInto + offset, length)
                                          : Command(request, nullptr, 0);
        if (r != result::kSuccess)
            return r;
    }
    return result::kSuccess;
}

int DeviceProtocol::ConfirmChunk(const Report& request, uint8_t* data, size_t length) {
    for (int i = 0; i < settings_.attempts; ++i) {
        uint8_t again[kReportPayloadSize] = {};
        const int r = Command(request, again, length);
        if (r != result::kSuccess)
            return r;
        if (std::memcmp(again, data, length) == 0)
            return result::kSuccess;
        std::memcpy(data, again, length);
    }
    return result::kMismatch;
}

int DeviceProtocol::BeginTransfer() {
    return Command(MakeRequest(cmd::kBeginTransfer, 0, 0), nullptr, 0);
}

int DeviceProtocol::EndTransfer() {
    std::this_thread::sleep_for(settings_.endTransferDelay);
    return Command(MakeRequest(cmd::kEndTransfer, 0, 0), nullptr, 0);
}

int DeviceProtocol::ReadSettingsBlock(uint8_t out[kSettingsBlockSize]) {
    return Read(MakeRequest(cmd::kReadSettings, kSettingsBlockSize, 0), out, kSettingsBlockSize);
}

int DeviceProtocol::WriteSettingsBlock(const uint8_t in[kSettingsBlockSize]) {
    return Command(MakeRequest(cmd::kWriteSettings, kSettingsBlockSize, 0,
                               std::span<const uint8_t>(in, kSettingsBlockSize)),
                   nullptr, 0);
}

int DeviceProtocol::ReadLightingArea(uint8_t out[kReportPayloadSize], int length, int address) {
    return Read(MakeRequest(cmd::kReadLighting, static_cast<uint8_t>(std::max(length, 0)),
                            static_cast<uint16_t>(address)),
                out, kReportPayloadSize);
}

int DeviceProtocol::WriteLightingArea(const uint8_t* in, int length, int address) {
    // One request carries at most 56 data bytes; a longer length would make the keyboard store
    // bytes that were never sent.
    if (length > static_cast<int>(kReportPayloadSize))
        return result::kNoKeyboard;
    std::span<const uint8_t> payload;
    if (length > 0)
        payload = std::span<const uint8_t>(in, static_cast<size_t>(length));
    return Command(MakeRequest(cmd::kWriteLighting, static_cast<uint8_t>(std::max(length, 0)),
                               static_cast<uint16_t>(address), payload),
                   nullptr, 0);
}

int DeviceProtocol::ReadKeyTable(uint8_t out[kKeyTableSize], int profile) {
    if (profile < 0 || profile >= kProfileCount)
        return result::kBadProfile;
    return Chunked(cmd::kReadKeyTable, static_cast<uint16_t>(profile * kKeyTableSize), out, nullptr,
                   kKeyTableSize);
}

int DeviceProtocol::WriteKeyTable(const uint8_t in[kKeyTableSize], int profile) {
    if (profile < 0 || profile >= kProfileCount)
        return result::kBadProfile;
    return Chunked(cmd::kWriteKeyTable, static_cast<uint16_t>(profile * kKeyTableSize), nullptr, in,
                   kKeyTableSize);
}

int DeviceProtocol::ReadMacroArea(uint8_t* out, size_t count) {
    return Chunked(cmd::kReadMacroArea, 0, out, nullptr, count);
}

int DeviceProtocol::WriteMacroArea(const uint8_t* in, size_t count) {
    return Chunked(cmd::kWriteMacroArea, 0, nullptr, in, count);
}

int DeviceProtocol::ReadDefaultKeyTable(uint8_t out[kKeyTableSize]) {
    return Chunked(cmd::kReadDefaultKeyTable, 0, out, nullptr, kKeyTableSize);
}

int DeviceProtocol::WriteKeyColours(const uint8_t* in, int length, int profile, int firstKey) {
    if (profile < 0 || profile >= kProfileCount)
        return result::kBadProfile;
    if (length > static_cast<int>(kReportPayloadSize))
        return result::kNoKeyboard;
    const int address = profile * static_cast<int>(kKeyColoursSize) + firstKey * 3;
    std::span<const uint8_t> payload;
    if (length > 0)
        payload = std::span<const uint8_t>(in, static_cast<size_t>(length));
    return Command(MakeRequest(cmd::kWriteKeyColours, static_cast<uint8_t>(std::max(length, 0)),
                               static_cast<uint16_t>(address), payload),
                   nullptr, 0);
}

int DeviceProtocol::EnterBootMode() {
    // Bytes 3 and 4 both 0xEE, everything else zero: this report carries no checksum.
    Report r{};
    r[0] = kReportId;
    r[3] = cmd::kBootMode;
    r[4] = cmd::kBootMode;
    return PostReport(r.data(), r.size());
}

int DeviceProtocol::GetActiveProfile() {
    const int cached = activeProfile_.load();
    if (cached != -1)
        return cached;
    uint8_t block[kSettingsBlockSize] = {};
    if (ReadSettingsBlock(block) != result::kSuccess)
        return -1;
    activeProfile_.store(block[10]);
    return block[10];
}

int DeviceProtocol::SetActiveProfile(int profile) {
    // Byte 10 selects the profile the keyboard runs; an index it does not have is never stored.
    if (profile < 0 || profile >= kProfileCount)
        return result::kBadProfile;
    uint8_t block[kSettingsBlockSize] = {};
    const int read = ReadSettingsBlock(block);
    if (read != result::kSuccess)
        return read;
    block[10] = static_cast<uint8_t>(profile);
    const int written = WriteSettingsBlock(block);
    activeProfile_.store(written == result::kSuccess ? profile : -1);
    return written;
}

void DeviceProtocol::InvalidateActiveProfile() {
    activeProfile_.store(-1);
}

} // namespace brindle
