// The device connection's owner, recording every event as a line of text.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/device/DeviceConnection.h"

namespace brindle::testing {

// Stands in for the connection's event sink: each callback appends a fixed text line to a list
// kept under `mutex_`, so a test thread can copy, clear or wait for the lines while the
// connection's threads add them. Tray pictures other than Attached and BacklightOn are all
// recorded as "tray none". ReadyForNews answers whatever the test last stored in `ready`, true
// from the start.
class ConnectionRecorder : public ConnectionEvents {
public:
    void KeyboardArrived() override { Add("arrived"); }
    void KeyboardLeft() override { Add("left"); }
    void BankToggled() override { Add("bank"); }
    void ProfileKeyPressed() override { Add("profile key"); }
    void ShowRequested() override { Add("show"); }
    void TrayPictureChanged(TrayPicture picture) override {
        Add(picture == TrayPicture::Attached      ? "tray attached"
            : picture == TrayPicture::BacklightOn ? "tray backlight"
                                                  : "tray none");
    }
    bool ReadyForNews() override { return ready.load(); }

    // A copy taken under the lock, so the caller can walk it while new events keep arriving.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Waits (bounded) until `event` was recorded `times` times.
    bool WaitFor(const std::string& event, size_t times = 1) {
        // 2000 rounds of a 1 ms sleep, so false comes after two seconds at the least; the lock is
        // dropped before each sleep so Add can run meanwhile.
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (static_cast<size_t>(std::count(events_.begin(), events_.end(), event)) >= times)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::atomic<bool> ready{true};

private:
    void Add(std::string e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

} // namespace brindle::testing
