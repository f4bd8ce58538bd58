// What the profile manager, the fast profile switch and the update dialog need of the keyboard.
// The operations run on the keyboard's worker, in the order they were submitted; the window hands
// them over with Submit and never calls them on its own thread. SessionProfileKeyboard serves
// them from the KeyboardSession; tests may stand in anything that keeps the order.
#pragma once

#include <functional>
#include <string>

#include "core/device/Busy.h"
#include "core/device/KeyboardResult.h"

namespace brindle {

class ProfileKeyboard {
public:
    virtual ~ProfileKeyboard() = default;

    // Runs `job` on the worker after every job submitted before it; Show raises the busy
    // indicator while it runs.
    virtual void Submit(std::function<void()> job, Busy busy) = 0;

    // ---- state, readable from any thread ----
    // The keyboard's active profile as last read; -1 while unknown.
    virtual int ActiveProfile() const = 0;
    // Edits of the live configuration the keyboard has not received (the Apply button).
    virtual bool ApplyPending() const = 0;

    // ---- operations, on the worker ----
    // Makes `profile` the keyboard's active profile.
    virtual KeyboardResult SwitchActiveProfile(int profile) = 0;
    // The pending edits to the active profile's snapshot and to the keyboard. True when nothing
    // was pending or everything was written.
    virtual bool ApplyEdits() = 0;
    // Drops the pending edits: the live configuration is loaded again from the still-active
    // profile's snapshot (from the keyboard when the snapshot cannot be read).
    virtual bool DiscardEdits() = 0;
    // The keyboard's contents into the active profile's snapshot and the live configuration; no
    // edits pending afterwards.
    virtual KeyboardResult Reload() = 0;
    // Sends the boot-mode report.
    virtual KeyboardResult EnterBootMode() = 0;
    // The live configuration into a profile file; false when the file could not be written.
    virtual bool SaveLiveToFile(const std::string& path) = 0;
    // A profile file into the live configuration and all three profiles to the keyboard; true
    // when the keyboard took it. A keyboard that cannot take files refuses.
    virtual bool ImportFile(const std::string& path) {
        (void)path;
        return false;
    }
};

} // namespace brindle
