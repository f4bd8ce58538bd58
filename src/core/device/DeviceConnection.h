// The lasting connection to the keyboard: the consumer and control channels registered with the
// device service library, the callback that receives everything the keyboard sends, the presence
// worker that reacts to the keyboard arriving and leaving. What it learns goes out as typed calls
// of ConnectionEvents.
//
// Threads: the library calls Callback on its own threads. The callback only copies answers into
// the waiting exchange, tells ProfileKeyPressed and starts short threads; anything that may wait
// (an arrival's read of the keyboard) runs on one of those threads, never on the library's, so an
// exchange someone is waiting on can always be answered.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "core/device/DeviceProtocol.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"
#include "core/wire/Report.h"

namespace brindle {

// Channel tags, four characters read as a little-endian u32.
constexpr uint32_t kTagConsumer = 0x434F4E53; // 'CONS'
constexpr uint32_t kTagControl = 0x4354524C;  // 'CTRL'
constexpr uint32_t kTagBank = 0x004C4544;     // 'DEL'

// Consumer codes the keyboard sends.
constexpr uint16_t kConsumerBankToggle = 0x02FF;
constexpr uint16_t kConsumerProfileChanged = 0x0401;
constexpr uint16_t kConsumerBacklightOn = 0x1811;
constexpr uint16_t kConsumerBacklightOff = 0x1810;

// The picture the tray shows for the keyboard. The values name the program's icon files
// ("icons/141.svg").
enum class TrayPicture : int {
    NoKeyboard = 128,
    Attached = 141,
    BacklightOn = 142,
};

// What the connection tells its owner. Calls come from the connection's threads (ProfileKeyPressed
// from the library's own thread, which must not wait); none is made with a lock of the connection
// held.
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    // The keyboard arrived: its factory table and settings were read. Called on the presence
    // worker, which waits for it to return before it goes on.
    virtual void KeyboardArrived() = 0;
    // The keyboard left; what was learnt of its answers is forgotten already.
    virtual void KeyboardLeft() = 0;
    // The keyboard toggled its extra-key bank (read BankStatus for the new state).
    virtual void BankToggled() = 0;
    // The keyboard's profile key was pressed; return at once (a library thread).
    virtual void ProfileKeyPressed() = 0;
    // The first arrival after a start that was not hidden: show the window once.
    virtual void ShowRequested() = 0;
    virtual void TrayPictureChanged(TrayPicture picture) = 0;
    // Whether the owner is ready for the tray's news; the presence worker waits until it is.
    virtual bool ReadyForNews() = 0;
};

struct ConnectionSettings {
    bool startedHidden = false;             // no automatic show at all
    std::chrono::milliseconds initPoll{50}; // presence worker: polling for ReadyForNews
    std::chrono::milliseconds iconPoll{1};  // icon threads: busy-flag polling
    std::chrono::milliseconds iconHold{1};  // icon threads: hold the flag after the change
};

struct ConnectionHooks {
    // The keyboard's factory key table, read at every attach; replaces the table in use. Called
    // on the presence worker's thread, which holds no configuration lock.
    std::function<void(std::span<const uint8_t, kKeyTableSize>)> factoryTableRead;
    // Where "IDS_MIAN_DEFAULT_PROMPT" goes when the factory table cannot be read (optional).
    UserMessages* messages = nullptr;
    TextLookup lookUp;
};

class DeviceConnection {
public:
    // events may be null for StartControlChannel users (brindlectl's one-shot commands).
    DeviceConnection(DeviceProtocol& protocol, ConnectionEvents* events,
                     ConnectionSettings settings = {}, ConnectionHooks hooks = {});
    // Waits for the connection's threads, cancels its channels and stops routing callbacks here.
    // Presence threads may be inside an event call: destroy the connection only when such a call
    // can return.
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // The whole connection: bank status 5, 2; the consumer channel; the control channel; the
    // device count and the first presence run on a worker thread. Needs events.
    void StartDeviceConnection();
    // Only the control channel's lasting read, so that exchanges get their answers.
    void StartControlChannel();

    // The one callback given to the library. The library's callback carries no user pointer, so
    // it reaches the connection through a single process-wide pointer set by the start functions.
    static int Callback(const HidEventRecord* event);

    int MacroCapacity() const { return macroCapacity_.load(); }
    int LastKnownCount() const { return lastKnownCount_.load(); }
    bool AutoShowDone() const { return autoShowDone_.load(); }
    TrayPicture TrayBasePicture() const { return trayBase_.load(); }
    std::array<uint8_t, 2> BankStatus();

    // Blocks until no presence, bank or icon thread runs and no device change waits.
    void WaitIdle();

    static HidDeviceFilter Filter(uint16_t usagePage, uint16_t usage);

private:
    void Dispatch(const HidEventRecord& event);
    void RegisterChannel(uint16_t usagePage, uint16_t usage, uint32_t tag, uint32_t& unitId);
    void Launch(std::function<void()> work);
    void QueuePresence(int count);
    void PresenceLoop();
    void RunPresence(int count);
    void ToggleBank();
    void ChangeIcon(uint16_t code);

    DeviceProtocol& protocol_;
    const HidServApi& api_;
    ConnectionEvents* const events_;
    const ConnectionSettings settings_;
    const ConnectionHooks hooks_;

    std::atomic<bool> full_{false}; // StartDeviceConnection ran: device changes run the worker
    std::atomic<bool> stopping_{false};

    std::mutex bankLock_;
    std::array<uint8_t, 2> bank_{5, 2};
    uint32_t bankUnit_ = 0;
    uint32_t consumerUnit_ = 0;
    uint32_t controlUnit_ = 0;

    std::atomic<int> lastKnownCount_{0};
    std::atomic<int> macroCapacity_{0};
    std::atomic<bool> autoShowDone_{false};
    std::atomic<TrayPicture> trayBase_{TrayPicture::NoKeyboard};
    std::atomic<bool> iconBusy_{false};

    // Short threads in flight, and the device changes waiting for the presence worker: one worker
    // drains them in arrival order, so overlapping changes never interleave.
    std::mutex threadsLock_;
    std::condition_variable threadsIdle_;
    int running_ = 0;
    std::deque<int> presenceQueue_;
    bool presenceRunning_ = false;
};

} // namespace brindle
