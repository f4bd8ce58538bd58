// The main window as the device connection sees it, recording every call as a line of text.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/device/MainWindowPort.h"

namespace brindle::testing {

// Stands in for the main window: each call is appended as a text line to a list under `mutex_`,
// which tests copy, clear or wait on from their own thread. Message numbers and wParam are written
// in hex and lParam is not recorded, so two calls that differ only in lParam give the same line.
// SendMessage answers 0, ChangesPending is always false, and InitialisationFinished reads
// `initialised`, true until a test changes it.
class RecorderPort : public MainWindowPort {
public:
    intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
        Add("send " + Hex(message) + " " + Hex(wParam));
        return 0;
    }
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
        Add("post " + Hex(message) + " " + Hex(wParam));
    }
    void SetTimer(int id, int periodMs) override {
        Add("timer " + std::to_string(id) + " " + std::to_string(periodMs));
    }
    void KillTimer(int id) override { Add("kill " + std::to_string(id)); }
    void Hide() override { Add("hide"); }
    void SetTrayIcon(int id) override { Add("tray " + std::to_string(id)); }
    bool InitialisationFinished() override { return initialised.load(); }
    bool ChangesPending() override { return false; }
    void DisableApply() override { Add("disable apply"); }
    void ShowBusyIndicator() override { Add("busy show"); }
    void HideBusyIndicator() override { Add("busy hide"); }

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
        // Polls every millisecond up to 2000 times, releasing the lock between checks so recording
        // calls are not blocked; counts exact line matches, so `times` = 2 needs two identical
        // lines such as "kill 3".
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

    std::atomic<bool> initialised{true};

private:
    // Lower-case hex with no prefix or padding: 0x401 gives "401", 255 gives "ff"; 24 bytes hold
    // the 16 digits of any 64-bit value plus the terminator.
    static std::string Hex(uint64_t v) {
        char buf[24];
        std::snprintf(buf, sizeof(buf), "%llx", static_cast<unsigned long long>(v));
        return buf;
    }
    void Add(std::string e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

} // namespace brindle::testing
