// The profile operations served by the KeyboardSession: every job goes to the session's worker.
#pragma once

#include "core/device/KeyboardSession.h"
#include "core/profiles/ProfileKeyboard.h"

namespace brindle {

// An adapter holding a reference to a session it does not own, so the session must outlive it.
class SessionProfileKeyboard : public ProfileKeyboard {
public:
    explicit SessionProfileKeyboard(KeyboardSession& session) : session_(session) {}

    void Submit(std::function<void()> job, Busy busy) override;
    // Reads from the session on each call, with nothing cached here.
    int ActiveProfile() const override { return session_.ActiveProfile(); }
    bool ApplyPending() const override { return session_.ApplyPending(); }
    KeyboardResult SwitchActiveProfile(int profile) override;
    bool ApplyEdits() override;
    bool DiscardEdits() override;
    KeyboardResult Reload() override { return session_.Reload(); }
    KeyboardResult EnterBootMode() override { return session_.EnterBootMode(); }
    bool SaveLiveToFile(const std::string& path) override { return session_.SaveLiveToFile(path); }
    // Only ImportStatus::Written counts as taken, and any other status gives false.
    bool ImportFile(const std::string& path) override {
        return session_.Import(path).status == ImportStatus::Written;
    }

private:
    // A reference member, so the adapter cannot be reseated and its copy assignment is implicitly
    // deleted.
    KeyboardSession& session_;
};

} // namespace brindle
