// A scripted keyboard behind a fake device service library: the library's entry points as plain
// functions over one current instance, a small keyboard memory that answers the command set, a
// log of every report it received and faults to inject. Answers and events are delivered on the
// fake's own thread, as the real library does.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/device/HidServApi.h"
#include "core/wire/Report.h"
#include "hidserv/include/HidServCode.h"

namespace brindle::testing {

// Only one fake is reachable at a time, through Current, which the constructor sets and the
// destructor clears. The entry points from Api capture nothing and find the fake there. Requests
// reach WriteOne on the caller's thread. Answers and events are queued and delivered in order by
// worker_, which runs each job with mutex_ released, so a callback can send the next request.
class FakeHidServ {
public:
    // One accepted status write: its tag and a copy of its bytes.
    struct StatusWrite {
        uint32_t tag;
        std::vector<uint8_t> data;
    };

    // Each settings byte is 0x30 + i, except byte 10, the active profile, set to 0, and byte 11,
    // set to 64; at 128 bytes per unit, as the connection test's 32 * 128 shows, 64 gives 8192,
    // the size of macros.
    FakeHidServ() {
        Current() = this;
        settings.assign(kSettingsBlockSize, 0);
        for (size_t i = 0; i < settings.size(); ++i)
            settings[i] = static_cast<uint8_t>(0x30 + i);
        settings[10] = 0;
        settings[11] = 64;
        keyTables.resize(kKeyTableSize * 3);
        for (size_t i = 0; i < keyTables.size(); ++i)
            keyTables[i] = static_cast<uint8_t>(i * 7 + i / kKeyTableSize);
        factory.resize(kKeyTableSize);
        for (size_t i = 0; i < factory.size(); ++i)
            factory[i] = static_cast<uint8_t>(255 - i);
        macros.assign(8192, 0);
        lighting.assign(kLightingBlockSize * 3, 0);
        colours.assign(kKeyColoursSize * 3, 0);
        worker_ = std::thread([this] { Run(); });
    }
    // Setting stop_ under the lock and then joining lets Run finish every job still queued,
    // including late answers sleeping until due, before the instance stops being current.
    ~FakeHidServ() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
        Current() = nullptr;
    }

    // Entry points that take a request code return 0 unless it equals HidRequestCode over their
    // own arguments; RequestWrite, RequestStatusGet and RequestStatusSetFeature accept nothing.
    static HidServApi Api() {
        HidServApi api;
        api.Debug = [](int) { return 1; };
        api.Init = [](int) { return 1; };
        api.End = [] { return 1; };
        api.RequestGetDeviceCount = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                                       uint32_t code, uint32_t*) -> int {
            FakeHidServ& self = *Current();
            if (code != HidRequestCode(f, cb, tag, nullptr, 0))
                return 0;
            return self.present.load();
        };
        api.DeleteRequestFromUnitId = [](uint32_t unit) {
            std::lock_guard lock(Current()->mutex_);
            Current()->deleted.push_back(unit);
            return 1;
        };
        api.DeleteRequestFromHandle = [](void*) { return 1; };
        api.RequestWrite = [](const HidDeviceFilter*, HidCallback, uint32_t, const uint8_t*,
                              uint32_t, uint32_t, uint32_t*) { return 0; };
        api.RequestWriteOne = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                                 const uint8_t* data, uint32_t length, uint32_t code, uint32_t*) {
            return Current()->WriteOne(f, cb, tag, data, length, code);
        };
        api.RequestStatusWrite = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                                    const uint8_t* data, uint32_t length, uint32_t code,
                                    uint32_t* unit) -> int {
            FakeHidServ& self = *Current();
            if (code != HidRequestCode(f, cb, tag, data, length))
                return 0;
            std::lock_guard lock(self.mutex_);
            self.statusWrites.push_back({tag, std::vector<uint8_t>(data, data + length)});
            // Unit ids count up from nextUnit_, so the first one handed out is 101.
            if (unit != nullptr)
                *unit = ++self.nextUnit_;
            return 1;
        };
        api.RequestStatusGet = [](const HidDeviceFilter*, HidCallback, uint32_t, uint8_t*, uint32_t,
                                  uint32_t, uint32_t*) { return 0; };
        api.RequestAsyncRead = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                                  uint32_t code, uint32_t* unit) -> int {
            FakeHidServ& self = *Current();
            if (code != HidRequestCode(f, cb, tag, nullptr, 0))
                return 0;
            std::lock_guard lock(self.mutex_);
            // Keyed by the filter's usage page: a second registration for a page replaces the
            // first, and Event delivers only to the callback stored here.
            self.reads_[f->usagePage] = {cb, tag};
            if (unit != nullptr)
                *unit = ++self.nextUnit_;
            return 1;
        };
        api.RequestStatusSetFeature = [](const HidDeviceFilter*, HidCallback, uint32_t,
                                         const uint8_t*, uint32_t, uint32_t,
                                         uint32_t*) { return 0; };
        return api;
    }

    // Faults, each for the next N requests.
    void Drop(int n) {
        Set([&] { drop_ = n; });
    }
    // The next n answers carry the request's command byte plus one, so their command differs from
    // the one asked.
    void Echo(int n) {
        Set([&] { echo_ = n; });
    }
    // The next n answers carry status in byte 7 and skip Serve, so reads get no payload and writes
    // store nothing.
    void Status(uint8_t status, int n) {
        Set([&] { status_ = status, statusCount_ = n; });
    }
    void RefuseWrites() {
        // Stays set for the fake's lifetime: every later request is logged, then refused.
        Set([&] { refuse_ = true; });
    }
    // The next answers come `by` later, and those after a late one wait behind it (the keyboard
    // answers in order); with every > 1 only every every-th answer is late, the next one first.
    // A delay of 0 ends it.
    void Late(std::chrono::milliseconds by, int every = 1) {
        // Phase 0 is late: with every = 2, the 1st, 3rd and 5th answers are late, and the others
        // wait behind them.
        Set([&] { late_ = by, lateEvery_ = std::max(every, 1), latePhase_ = 0; });
    }
    // The keyboard leaves (count 0, device change delivered) after N more requests.
    void UnplugAfter(int n) {
        // The n-th request from now is logged, gets no answer and queues a count-0 device change,
        // after which present is 0 and later requests are refused; with n = 3, the first two are
        // answered.
        Set([&] { unplugAfter_ = n; });
    }

    // A device change on every registered channel.
    void Plug(int count) {
        // present changes at once, so count requests see the new count before the device change is
        // delivered; the change goes only to the control page's registration and is dropped if
        // there is none.
        present = count;
        Queue([this, count] {
            Event(HID_USAGE_PAGE_CONTROL, HID_EVENT_DEVICE_CHANGE, count, {}, 0);
        });
    }
    void PressConsumer(uint16_t code) {
        Queue([this, code] { Event(HID_USAGE_PAGE_CONSUMER, HID_EVENT_INPUT, 3, {}, code); });
    }
    // Control-channel data nobody asked for.
    void SendUnasked(std::vector<uint8_t> bytes) {
        Queue([this, bytes] {
            Event(HID_USAGE_PAGE_CONTROL, HID_EVENT_INPUT, static_cast<int>(bytes.size()), bytes,
                  0);
        });
    }
    // Waits until every queued answer and event has been delivered.
    void Flush() {
        // delivering_ also covers a job already popped and still running, such as an answer
        // sleeping until due, so Flush returns only when nothing is queued or being delivered.
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !delivering_; });
    }

    // Copies every report that passed the length and code check, including those then refused,
    // dropped or left unanswered.
    std::vector<Report> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void ClearLog() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }
    std::vector<StatusWrite> StatusWrites() {
        std::lock_guard lock(mutex_);
        return statusWrites;
    }

    // Returned by count requests; 0 makes WriteOne refuse every request.
    std::atomic<int> present{3};
    // Answers carry the request's bytes 4-6 (length and address), as the real keyboard's do.
    std::atomic<bool> echoesAddress{false};
    // Keyboard memory; touched by the fake's callers only while no exchange runs.
    std::vector<uint8_t> settings, keyTables, factory, macros, lighting, colours;
    std::vector<uint32_t> deleted;
    std::vector<StatusWrite> statusWrites;

private:
    static FakeHidServ*& Current() {
        static FakeHidServ* current = nullptr;
        return current;
    }
    template <typename F>
    void Set(F f) {
        std::lock_guard lock(mutex_);
        f();
    }
    void Queue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_all();
    }
    // Jobs run one at a time in queue order: a job that sleeps until its due time holds back every
    // job behind it, which is how one late answer delays the later ones.
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // The wait ends with an empty queue only once stop_ is set, so the thread leaves only
            // after draining the queue.
            if (queue_.empty())
                return;
            auto job = std::move(queue_.front());
            queue_.pop_front();
            delivering_ = true;
            // The job runs unlocked, since Event's callback may call back into WriteOne or Queue,
            // and both take mutex_.
            lock.unlock();
            job();
            lock.lock();
            delivering_ = false;
            idle_.notify_all();
        }
    }
    // Finds the callback and tag registered for the usage page under the lock and returns quietly
    // if there are none; the callback itself is called outside the lock.
    void Event(uint16_t usagePage, uint32_t kind, int count, std::vector<uint8_t> data,
               uint16_t consumer) {
        HidCallback cb = nullptr;
        uint32_t tag = 0;
        {
            std::lock_guard lock(mutex_);
            auto it = reads_.find(usagePage);
            if (it == reads_.end())
                return;
            cb = it->second.first;
            tag = it->second.second;
        }
        // The records and the consumer value live on this stack frame, so the pointers in them are
        // valid only during the callback.
        HidInputRecord input{};
        input.consumerCode = &consumer;
        HidRequestRecord request{};
        request.tag = tag;
        request.count = static_cast<uint32_t>(count);
        request.data = data.empty() ? nullptr : data.data();
        request.input = usagePage == HID_USAGE_PAGE_CONSUMER ? &input : nullptr;
        HidEventRecord event{kind, 0, &request};
        cb(&event);
    }

    // Maps a command to the memory it reads or writes: the factory table has only a read and the
    // key colours only a write. Any other command gets null, and Serve then leaves the answer
    // bare.
    std::vector<uint8_t>* Area(uint8_t command) {
        switch (command) {
        case cmd::kReadSettings:
        case cmd::kWriteSettings:
            return &settings;
        case cmd::kReadLighting:
        case cmd::kWriteLighting:
            return &lighting;
        case cmd::kReadKeyTable:
        case cmd::kWriteKeyTable:
            return &keyTables;
        case cmd::kReadMacroArea:
        case cmd::kWriteMacroArea:
            return &macros;
        case cmd::kReadDefaultKeyTable:
            return &factory;
        case cmd::kWriteKeyColours:
            return &colours;
        default:
            return nullptr;
        }
    }

    // A request that is not a full report or whose code does not match is refused without being
    // logged. Otherwise the checks run in this order: log, refusal or absence, boot mode, unplug,
    // drop, then the answer is built.
    int WriteOne(const HidDeviceFilter* f, HidCallback cb, uint32_t tag, const uint8_t* data,
                 uint32_t length, uint32_t code) {
        if (length != kReportSize || code != HidRequestCode(f, cb, tag, data, length))
            return 0;
        Report request;
        std::memcpy(request.data(), data, kReportSize);
        std::unique_lock lock(mutex_);
        log_.push_back(request);
        if (refuse_ || present.load() == 0)
            return 0;
        // Boot mode is accepted but never answered.
        if (request[3] == cmd::kBootMode)
            return 1;
        if (unplugAfter_ > 0 && --unplugAfter_ == 0) {
            // Unlocked first, because Plug takes mutex_ through Queue.
            lock.unlock();
            Plug(0);
            return 1;
        }
        if (drop_ > 0) {
            --drop_;
            return 1;
        }
        Report answer{};
        answer[0] = kReportId;
        answer[3] = request[3];
        if (echo_ > 0) {
            --echo_;
            answer[3] = static_cast<uint8_t>(request[3] + 1);
        }
        // Bytes 4-6 are copied back only when echoesAddress is set; otherwise they stay zero, and
        // answers can be told apart only by their order.
        if (echoesAddress.load())
            std::copy(request.begin() + 4, request.begin() + 7, answer.begin() + 4);
        // The due time is taken when the request arrives; latePhase_ cycles from 0 to lateEvery_ -
        // 1, and only phase 0 adds late_.
        auto due = std::chrono::steady_clock::now();
        if (late_.count() > 0) {
            if (latePhase_ == 0)
                due += late_;
            latePhase_ = (latePhase_ + 1) % lateEvery_;
        }
        if (statusCount_ > 0) {
            --statusCount_;
            answer[7] = status_;
            lock.unlock();
        } else {
            lock.unlock();
            Serve(request, answer);
        }
        std::vector<uint8_t> bytes(answer.begin(), answer.end());
        // bytes and due are captured by value, and the job sleeps on the worker thread, so answers
        // keep the order their requests came in.
        Queue([this, bytes, due] {
            std::this_thread::sleep_until(due);
            Event(HID_USAGE_PAGE_CONTROL, HID_EVENT_INPUT, 64, bytes, 0);
        });
        return 1;
    }

    // The keyboard's side: reads answer 56 bytes from the address, writes store `length` bytes.
    void Serve(const Report& request, Report& answer) {
        std::vector<uint8_t>* area = Area(request[3]);
        if (area == nullptr)
            return;
        const size_t address = ReportAddress(request);
        const uint8_t c = request[3];
        const bool read = c == cmd::kReadSettings || c == cmd::kReadLighting ||
                          c == cmd::kReadKeyTable || c == cmd::kReadMacroArea ||
                          c == cmd::kReadDefaultKeyTable;
        const size_t length = read ? kReportPayloadSize : request[4];
        for (size_t i = 0; i < length && address + i < area->size(); ++i) {
            if (read)
                answer[kReportPayloadOffset + i] = (*area)[address + i];
            else
                (*area)[address + i] = request[kReportPayloadOffset + i];
        }
    }

    // Guards the queue and its flags, reads_, log_, the fault settings, statusWrites and deleted.
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false, delivering_ = false;
    std::thread worker_;
    std::map<uint16_t, std::pair<HidCallback, uint32_t>> reads_;
    uint32_t nextUnit_ = 100;
    std::vector<Report> log_;
    // Requests left for each countdown fault; 0 means the fault is off.
    int drop_ = 0, echo_ = 0, statusCount_ = 0, unplugAfter_ = 0;
    std::chrono::milliseconds late_{0};
    int lateEvery_ = 1, latePhase_ = 0;
    uint8_t status_ = 0;
    bool refuse_ = false;
};

} // namespace brindle::testing
