/*
 * Connects the program to the keyboard through the HID library's asynchronous requests, and routes
 * every library event through one static callback to the connection hooked in g_route. Control
 * input goes straight to the protocol. Device changes and some consumer codes become work on
 * detached threads. Presence counts are queued and handled one at a time by a single presence
 * thread, which reads the keyboard, tells the events owner, waits until it is ready and sets the
 * tray picture. running_ counts every such thread, and the destructor waits for it and the queue
 * to drain before it deletes the requests and unhooks.
 */
#include "core/device/DeviceConnection.h"

#include <shared_mutex>

#include "hidserv/include/HidServCode.h"

namespace brindle {

namespace {

// The connection the library's callbacks go to. Callbacks hold the lock shared while they use
// the connection; a connection going away takes it exclusively to unhook itself.
std::shared_mutex g_routeLock;
DeviceConnection* g_route = nullptr;

} // namespace

DeviceConnection::DeviceConnection(DeviceProtocol& protocol, ConnectionEvents* events,
                                   ConnectionSettings settings, ConnectionHooks hooks)
    : protocol_(protocol), api_(protocol.Api()), events_(events), settings_(settings),
      hooks_(std::move(hooks)) {}

// The order matters: new threads are stopped, running ones are awaited, the requests are deleted,
// and only then is the route cleared, so control answers keep reaching the protocol until the
// requests are gone.
DeviceConnection::~DeviceConnection() {
    {
        // Taken exclusively, so no callback is half-way through starting a thread: every later
        // one sees the flag and starts none (answers still reach running exchanges).
        std::unique_lock route(g_routeLock);
        stopping_ = true;
    }
    WaitIdle();
    {
        std::lock_guard lock(bankLock_);
        // Each id is zeroed after its request is deleted, so a unit already at 0 is skipped and
        // nothing is deleted twice.
        for (uint32_t* unit : {&consumerUnit_, &controlUnit_, &bankUnit_}) {
            if (*unit != 0)
                api_.DeleteRequestFromUnitId(*unit);
            *unit = 0;
        }
    }
    // The route is cleared only while it still points here, so a connection that has since taken
    // the route keeps it.
    std::unique_lock route(g_routeLock);
    if (g_route == this)
        g_route = nullptr;
}

// Matches only this keyboard's vendor and product, on one usage page and usage.
HidDeviceFilter DeviceConnection::Filter(uint16_t usagePage, uint16_t usage) {
    HidDeviceFilter f{};
    f.flags = HID_FILTER_FLAGS_ALL;
    f.vendorId = HID_VENDOR_ID;
    f.productId = HID_PRODUCT_ID;
    f.usagePage = usagePage;
    f.usage = usage;
    return f;
}

// Any request already held in `unitId` is deleted before the new read is registered, so a channel
// never has two reads; both callers hold bankLock_.
void DeviceConnection::RegisterChannel(uint16_t usagePage, uint16_t usage, uint32_t tag,
                                       uint32_t& unitId) {
    const HidDeviceFilter filter = Filter(usagePage, usage);
    api_.DeleteRequestFromUnitId(unitId);
    unitId = 0;
    api_.RequestAsyncRead(&filter, &DeviceConnection::Callback, tag,
                          HidRequestCode(&filter, &DeviceConnection::Callback, tag, nullptr, 0),
                          &unitId);
}

// Used when there is no events owner: only the control channel is registered, and full_ stays
// false, so device changes and consumer codes are ignored.
void DeviceConnection::StartControlChannel() {
    {
        std::unique_lock route(g_routeLock);
        g_route = this;
    }
    std::lock_guard lock(bankLock_);
    RegisterChannel(HID_USAGE_PAGE_CONTROL, HID_USAGE_CONTROL, kTagControl, controlUnit_);
}

void DeviceConnection::StartDeviceConnection() {
    if (events_ == nullptr) {
        StartControlChannel();
        return;
    }
    {
        std::unique_lock route(g_routeLock);
        g_route = this;
    }
    // full_ lets Dispatch act on device changes and consumer codes; a hidden start sets
    // autoShowDone_ so the window is never shown on its own.
    full_ = true;
    if (settings_.startedHidden)
        autoShowDone_ = true;
    {
        std::lock_guard lock(bankLock_);
        bank_ = {5, 2};
        bankUnit_ = 0;
        RegisterChannel(HID_USAGE_PAGE_CONSUMER, HID_USAGE_CONSUMER, kTagConsumer, consumerUnit_);
        // The exchange state (flag clear, event unsignalled) lives in the protocol from its start.
        RegisterChannel(HID_USAGE_PAGE_CONTROL, HID_USAGE_CONTROL, kTagControl, controlUnit_);
    }
    // With no keyboard at start, autoShowDone_ is set, so a keyboard plugged in later does not
    // show the window; the count still goes through the presence queue.
    const int count = protocol_.IsKeyboardPresent();
    if (count == 0)
        autoShowDone_ = true;
    QueuePresence(count);
}

// Returns 1 on every path. The shared lock lets callbacks dispatch together while the destructor's
// exclusive lock waits for them.
int DeviceConnection::Callback(const HidEventRecord* event) {
    if (event == nullptr || event->request == nullptr)
        return 1;
    std::shared_lock route(g_routeLock);
    if (g_route != nullptr)
        g_route->Dispatch(*event);
    return 1;
}

void DeviceConnection::Dispatch(const HidEventRecord& event) {
    const HidRequestRecord& request = *event.request;
    if (request.tag == kTagControl) {
        // A control input with no data is passed on with a count of 0.
        if (event.kind == HID_EVENT_INPUT)
            protocol_.OnControlData(request.data, request.data != nullptr ? request.count : 0);
        else if (event.kind == HID_EVENT_DEVICE_CHANGE && full_ && !stopping_)
            QueuePresence(static_cast<int>(request.count));
        return;
    }
    if (request.tag != kTagConsumer || event.kind != HID_EVENT_INPUT || !full_ || stopping_)
        return;
    if (request.input == nullptr || request.input->consumerCode == nullptr)
        return;
    const uint16_t code = *request.input->consumerCode;
    switch (code) {
    case kConsumerBankToggle:
        // Re-registering the bank request and the owner's handling run off the library's thread.
        Launch([this] { ToggleBank(); });
        break;
    case kConsumerProfileChanged:
        // Unlike the other codes, this one is handled on the library's thread.
        events_->ProfileKeyPressed();
        break;
    case kConsumerBacklightOn:
    case kConsumerBacklightOff:
        Launch([this, code] { ChangeIcon(code); });
        break;
    default:
        break; // 0x1801-0x1804 and the rest carry nothing for the program
    }
}

// running_ is raised before the thread exists, so WaitIdle cannot see zero between the launch and
// the thread's start; whichever thread brings it to zero wakes the waiters.
void DeviceConnection::Launch(std::function<void()> work) {
    {
        std::lock_guard lock(threadsLock_);
        ++running_;
    }
    std::thread([this, work = std::move(work)] {
        work();
        std::lock_guard lock(threadsLock_);
        if (--running_ == 0)
            threadsIdle_.notify_all();
    }).detach();
}

void DeviceConnection::WaitIdle() {
    std::unique_lock lock(threadsLock_);
    // Done only when no thread is running and no presence count is left waiting.
    threadsIdle_.wait(lock, [this] { return running_ == 0 && presenceQueue_.empty(); });
}

void DeviceConnection::QueuePresence(int count) {
    std::lock_guard lock(threadsLock_);
    presenceQueue_.push_back(count);
    // While a presence thread runs, a new count only joins the queue, so counts are handled in the
    // order they came.
    if (presenceRunning_)
        return;
    presenceRunning_ = true;
    ++running_;
    std::thread([this] {
        PresenceLoop();
        std::lock_guard done(threadsLock_);
        if (--running_ == 0)
            threadsIdle_.notify_all();
    }).detach();
}

void DeviceConnection::PresenceLoop() {
    for (;;) {
        int count = 0;
        {
            std::lock_guard lock(threadsLock_);
            if (presenceQueue_.empty()) {
                // The flag is cleared under the same lock that QueuePresence pushes under, so a
                // count pushed just after this check starts a fresh thread.
                presenceRunning_ = false;
                return;
            }
            count = presenceQueue_.front();
            presenceQueue_.pop_front();
        }
        RunPresence(count);
    }
}

void DeviceConnection::RunPresence(int count) {
    // A repeated count does nothing: a second device change that also reports 1 after an arrival
    // is ignored.
    if (count == lastKnownCount_.load())
        return;
    if (count != 0) {
        std::array<uint8_t, kKeyTableSize> factory{};
        if (protocol_.ReadDefaultKeyTable(factory.data()) == result::kSuccess) {
            if (hooks_.factoryTableRead)
                hooks_.factoryTableRead(factory);
        } else if (hooks_.messages != nullptr && hooks_.lookUp) {
            hooks_.messages->ShowInfo(hooks_.lookUp(u"IDS_MIAN_DEFAULT_PROMPT"));
        }
        uint8_t settings[kSettingsBlockSize] = {};
        if (protocol_.ReadSettingsBlock(settings) == result::kSuccess)
            macroCapacity_ = settings[11] * 128;
        events_->KeyboardArrived();
    } else if (lastKnownCount_.load() != 0) {
        // What was learnt of the keyboard's answers goes with it.
        protocol_.ForgetKeyboard();
        events_->KeyboardLeft();
    }
    // Polls every initPoll until the owner is ready. Stopping ends the pass here, before the tray
    // picture and lastKnownCount_ are set.
    while (!events_->ReadyForNews()) {
        if (stopping_)
            return;
        std::this_thread::sleep_for(settings_.initPoll);
    }
    trayBase_ = count != 0 ? TrayPicture::Attached : TrayPicture::NoKeyboard;
    events_->TrayPictureChanged(trayBase_.load());
    lastKnownCount_ = count;
    // Only the first pass that finishes decides the show: a keyboard present then asks for the
    // window once, and later arrivals never do.
    if (!autoShowDone_.load()) {
        if (count != 0)
            events_->ShowRequested();
        autoShowDone_ = true;
    }
}

void DeviceConnection::ToggleBank() {
    {
        std::lock_guard lock(bankLock_);
        // The library gets bank_'s own bytes, so they change only under bankLock_.
        bank_[1] ^= 1; // bit 0 selects the extra-key bank
        const HidDeviceFilter filter = Filter(HID_USAGE_PAGE_LOCKS, HID_USAGE_LOCKS);
        api_.DeleteRequestFromUnitId(bankUnit_);
        bankUnit_ = 0;
        api_.RequestStatusWrite(
            &filter, &DeviceConnection::Callback, kTagBank, bank_.data(), 2,
            HidRequestCode(&filter, &DeviceConnection::Callback, kTagBank, bank_.data(), 2),
            &bankUnit_);
    }
    // The owner is told after the lock is released.
    events_->BankToggled();
}

std::array<uint8_t, 2> DeviceConnection::BankStatus() {
    std::lock_guard lock(bankLock_);
    return bank_;
}

void DeviceConnection::ChangeIcon(uint16_t code) {
    for (;;) {
        bool expected = false;
        // iconBusy_ lets one icon change run at a time; the others poll every iconPoll until they
        // claim it. Backlight off shows trayBase_, and each picture is held for iconHold before
        // the next change may replace it.
        if (iconBusy_.compare_exchange_strong(expected, true))
            break;
        std::this_thread::sleep_for(settings_.iconPoll);
    }
    events_->TrayPictureChanged(code == kConsumerBacklightOn ? TrayPicture::BacklightOn
                                                             : trayBase_.load());
    std::this_thread::sleep_for(settings_.iconHold);
    iconBusy_ = false;
}

} // namespace brindle
