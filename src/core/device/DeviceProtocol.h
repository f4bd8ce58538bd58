// The keyboard's configuration protocol: one 64-byte request on the vendor control interface, one
// 64-byte answer on the same interface (layout in Report.h), and one operation per command code.
//
// Every operation returns a result code (Report.h, namespace result): 1 success, 0 no keyboard or
// failure, -1 the library refused the write, -2 no matching answer after three attempts, -3 not
// sent because the keyboard does not answer, -102 and -103 answer status 0xFF and 0xFE, -201 a
// profile index other than 0, 1 or 2, -301 a chunk read twice gave different bytes.
//
// Answers and the requests they belong to: every request sent expects one answer, and the keyboard
// answers in order. An answer that comes after its attempt timed out must never be taken for the
// answer of a later request (a key-table chunk would then carry the bytes of another chunk), so
// the protocol keeps a ledger of the answers it still expects:
//  - an answer is taken only by the exchange whose request it belongs to; answers owed to an
//    exchange that is over (its attempt timed out) are dropped and counted (LateAnswersDropped);
//  - whether the keyboard copies the request's bytes 4-6 (length and address) into its answers is
//    learnt from the first answers after it is found. When it does, an answer is matched on bytes
//    3-6; when it does not (or until that is known), on arrival order and byte 3;
//  - before a request is sent, answers owed by earlier exchanges that could be confused with its
//    answer are awaited (or given up after answerTimeout + lateAnswerWindow).
// A read whose answer came soon after an owed answer was given up (it may still arrive, later than
// expected), or only after a retry from a keyboard whose answers are matched on arrival order, is
// read again, and the two reads must agree. An echoing keyboard's answer after a retry is surely
// the request's own (it carries the request's bytes 3-6 and nothing else with them is owed).
//
// A keyboard that stops answering in time: an attempt is judged once, good when its own answer
// came within answerTimeout of its send, a miss when it did not (timed out, an answer for another
// command, an answer that came later). Misses are counted across requests and any good
// answer clears them. Once missLimit misses in a row are counted, or giveUpAfter has passed since
// the first of them was sent, the keyboard is taken as not answering: nothing more is sent and
// every request fails at once with -3, until a good answer is seen, Rearm is called (at the start
// of an operation the user asked for, or when the keyboard is plugged in again), or
// retryAfterGiveUp has passed (the next request is then sent again). An operation on a keyboard
// that stopped answering so ends within a few seconds instead of spending three whole time-outs on
// every one of its requests.
//
// Threads: any thread may call any operation; exchanges are serialised by a lock, so at most one
// request is outstanding. Answers arrive through OnControlData on a library thread (the control
// channel's lasting read, registered by DeviceConnection).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "core/device/HidServApi.h"
#include "core/wire/Report.h"

namespace brindle {

struct ExchangeSettings {
    // How long one attempt waits for its answer (the keyboard answers within a few USB frames).
    std::chrono::milliseconds answerTimeout{1000};
    // Pause before another attempt after a lost, foreign or error answer.
    std::chrono::milliseconds retryBackoff{10};
    // Pause before taking over an in-progress flag that another sender left set.
    std::chrono::milliseconds staleFlagBackoff{1001};
    // Pause before an end-transfer request, so the keyboard has stored the last chunk.
    std::chrono::milliseconds endTransferDelay{10};
    int attempts = 3;
    // How long after its attempt timed out an answer is still expected (and then dropped). Beyond
    // this a keyboard that does not echo bytes 4-6 could have its answer taken by a later request:
    // after an answer was given up, such a keyboard must also stay silent this long before the
    // next request is sent.
    std::chrono::milliseconds lateAnswerWindow{2000};
    // Attempts in a row without their answer in time after which the keyboard does not answer.
    int missLimit = 3;
    // ... or this long after the first attempt of such a run was sent, whatever their count (a
    // run whose attempts cannot all be judged yet: two lost answers and one that may have been
    // the third attempt's or the first's, late, are told apart only after lateAnswerWindow).
    std::chrono::milliseconds giveUpAfter{6000};
    // After giving up, a request this long afterwards is sent again (the keyboard may be back).
    std::chrono::milliseconds retryAfterGiveUp{5000};
};

// Whether the keyboard's answers carry the request's bytes 4-6, learnt at attach.
enum class AnswerEcho {
    Unknown, // not yet learnt: answers are matched as for NoEcho
    Echoes,  // every answer seen carried them: answers are matched on bytes 3-6
    NoEcho,  // an answer did not: answers are matched on arrival order and byte 3
};

// Receives every report sent ("sent") and every answer taken ("received"), 64 bytes each.
using ReportTrace = std::function<void(const char* direction, const uint8_t* report)>;

class DeviceProtocol {
public:
    explicit DeviceProtocol(const HidServApi& api, ExchangeSettings settings = {});
    DeviceProtocol(const DeviceProtocol&) = delete;
    DeviceProtocol& operator=(const DeviceProtocol&) = delete;

    // The control interface's filter (usage page 0xFF1C, usage 0x0092).
    static HidDeviceFilter ControlFilter();

    // Sends one report (padded with zeros to 64 bytes, cut at 64) and waits for the answer whose
    // byte 3 echoes the request's. 1 = such an answer arrived (its status byte may be an error);
    // *delivered is the number of bytes copied into reply (0 on every other path).
    int ExchangeReport(const uint8_t* request, size_t requestLength, uint8_t* reply,
                       size_t replyCapacity, size_t* delivered);
    // Sends one report without waiting; the library's write result unchanged (1 = sent).
    int PostReport(const uint8_t* request, size_t requestLength);
    // The library's count of attached control interfaces; 0 = absent.
    int IsKeyboardPresent();

    int BeginTransfer();
    int EndTransfer();
    int ReadSettingsBlock(uint8_t out[kSettingsBlockSize]);
    int WriteSettingsBlock(const uint8_t in[kSettingsBlockSize]);
    // A read always answers 56 bytes, whatever the length asked for.
    int ReadLightingArea(uint8_t out[kReportPayloadSize], int length, int address);
    // length 0 or less sends the request without data; more than 56 bytes is refused (0).
    int WriteLightingArea(const uint8_t* in, int length, int address);
    int ReadKeyTable(uint8_t out[kKeyTableSize], int profile);
    int WriteKeyTable(const uint8_t in[kKeyTableSize], int profile);
    // count bytes from address 0; a count of 0 sends nothing and succeeds.
    int ReadMacroArea(uint8_t* out, size_t count);
    int WriteMacroArea(const uint8_t* in, size_t count);
    int ReadDefaultKeyTable(uint8_t out[kKeyTableSize]);
    // Colours of keys from firstKey on, 3 bytes per key, into the profile's colour memory
    // (address = profile x 512 + firstKey x 3). More than 56 bytes, or a profile other than 0, 1
    // or 2, is refused (0, -201) and nothing is sent.
    int WriteKeyColours(const uint8_t* in, int length, int profile, int firstKey);
    // Hands the boot-mode report to PostReport; nothing is awaited (the keyboard leaves the bus).
    int EnterBootMode();

    // Byte 10 of the settings block, cached after the first successful read; -1 when unreadable.
    int GetActiveProfile();
    // Reads the settings block, sets byte 10 and writes it back, every other byte unchanged.
    // Profiles outside 0..2 are refused with -201 and nothing is sent.
    int SetActiveProfile(int profile);
    // Forgets the cached active profile (keyboard removed).
    void InvalidateActiveProfile();
    // Caches an active profile read by the caller from the settings block.
    void NoteActiveProfile(int profile) { activeProfile_.store(profile); }

    // The control channel's data, from a library thread: copied into the waiting exchange's reply
    // buffer and the exchange woken; dropped when no exchange waits.
    void OnControlData(const uint8_t* data, size_t count);

    // Whether answers echo bytes 4-6, as learnt so far.
    AnswerEcho AnswerEchoMode() const;
    // Answers dropped because the attempt they belonged to had timed out (or nobody asked).
    uint64_t LateAnswersDropped() const { return lateDropped_.load(); }
    // The keyboard left: forget the active profile, what was learnt about its answers and the
    // answers still owed (a keyboard plugged in again answers nothing of before); re-arms.
    void ForgetKeyboard();

    // Whether the keyboard is taken as not answering: requests now fail at once with -3.
    bool NotAnswering() const;
    // How often the keyboard was taken as not answering since the protocol was made.
    uint64_t TimesGivenUp() const { return givenUp_.load(); }
    // Forgets the misses counted so far: the next request is sent, whatever came before. Called
    // when an operation the user asked for starts.
    void Rearm();

    // Installed before the first exchange (not while exchanges run).
    void SetTrace(ReportTrace trace) { trace_ = std::move(trace); }

    const HidServApi& Api() const { return api_; }

private:
    using Clock = std::chrono::steady_clock;
    using AnswerKey = std::array<uint8_t, 4>; // bytes 3-6 of a request or an answer

    // One answer the keyboard still owes: the exchange and attempt that sent its request.
    struct OwedAnswer {
        uint64_t exchange;
        uint64_t attempt;
        AnswerKey key;
        Clock::time_point sentAt;
        Clock::time_point givenUpAt;
        bool judged; // counted as good or as a miss already
    };

    // ExchangeReport, also telling how many attempts it took.
    int Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyCapacity,
                 size_t* delivered, int* attemptsUsed);
    int Command(const Report& request, uint8_t* answerData, size_t answerBytes,
                int* attemptsUsed = nullptr);
    int Chunked(uint8_t command, uint16_t base, uint8_t* readInto, const uint8_t* writeFrom,
                size_t count);
    // One read request; read again until two reads agree when its answer is in doubt (it came
    // after a retry, or soon after an answer was given up).
    int Read(const Report& request, uint8_t* out, size_t length);
    int ConfirmChunk(const Report& request, uint8_t* data, size_t length);

    // Guarded by stateLock_.
    void DropGivenUp(Clock::time_point now);
    bool GaveUpRecently(Clock::time_point now) const;
    bool ConflictsWithOwed(uint64_t exchange, const AnswerKey& key,
                           Clock::time_point* earliest) const;
    void Learn(const AnswerKey& request, const uint8_t* answer, size_t count);
    // Counting misses: an attempt answered in time, an attempt whose answer did not come in time.
    void JudgeGood();
    void JudgeMiss(Clock::time_point sentAt, Clock::time_point now);
    // Whether no request may be sent now (re-arming first when retryAfterGiveUp has passed).
    bool GivingUp(Clock::time_point now);
    void GiveUp(Clock::time_point now);
    void RearmLocked();

    const HidServApi api_;
    const ExchangeSettings settings_;
    ReportTrace trace_;

    std::mutex exchangeLock_; // held for a whole exchange, attempts included

    // The exchange state the callback shares; guarded by stateLock_.
    mutable std::mutex stateLock_;
    std::condition_variable answered_;
    bool inProgress_ = false;
    bool signalled_ = false; // the auto-reset completion event
    uint8_t* reply_ = nullptr;
    size_t replyCapacity_ = 0;
    size_t delivered_ = 0;
    bool foreign_ = false; // the waiting attempt got an answer for another command
    uint64_t exchangeSerial_ = 0;
    uint64_t attemptSerial_ = 0;
    uint64_t currentExchange_ = 0;
    uint64_t currentAttempt_ = 0;
    bool firstAttempt_ = false;
    AnswerKey currentKey_{};
    std::deque<OwedAnswer> owed_;
    Clock::time_point lastGivenUp_{}; // when an owed answer was last given up
    Clock::time_point lastArrival_{}; // when the last answer arrived
    bool awaitQuiet_ = false;         // an answer was given up: wait for a silent line
    AnswerEcho echo_ = AnswerEcho::Unknown;
    int echoVotes_ = 0;
    std::atomic<uint64_t> lateDropped_{0};
    int misses_ = 0;                  // attempts in a row without their answer in time
    Clock::time_point missesSince_{}; // when the first of them was sent
    bool notAnswering_ = false;
    Clock::time_point gaveUpAt_{};
    std::atomic<uint64_t> givenUp_{0};

    std::atomic<int> activeProfile_{-1};
};

} // namespace brindle
