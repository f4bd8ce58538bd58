/*
 * Forwards the profile operations to the KeyboardSession. Only applying and discarding edits add
 * logic of their own.
 */
#include "core/profiles/SessionProfileKeyboard.h"

#include "core/config/ProfileFile.h"

namespace brindle {

void SessionProfileKeyboard::Submit(std::function<void()> job, Busy busy) {
    session_.Submit(std::move(job), busy);
}

KeyboardResult SessionProfileKeyboard::SwitchActiveProfile(int profile) {
    return session_.SwitchActiveProfile(profile);
}

bool SessionProfileKeyboard::ApplyEdits() {
    const WriteOutcome outcome = session_.Apply(Profiles::Active, KeyboardWrite::ProfileManager);
    // An apply that did not run counts as success because nothing was pending. One that ran must
    // report Applied.
    return !outcome.ran || outcome.Applied();
}

bool SessionProfileKeyboard::DiscardEdits() {
    const std::string path = session_.Store().SnapshotPath(session_.ActiveProfile());
    // Only a snapshot that validates replaces the live configuration. Otherwise, or when loading
    // does not return 1, the code falls back to Reload.
    if (!path.empty() && ValidateProfileFile(path) == ProfileFileResult::Valid) {
        ConfigContext& live = session_.Contexts().live;
        // The live context's lock is held while the snapshot is loaded into it.
        std::lock_guard<std::mutex> guard(live.lock);
        if (LoadProfileFile(path, live) == 1) {
            // The changed state is cleared only after a successful load, so a failed load leaves
            // the edits marked.
            session_.ClearChanged();
            return true;
        }
    }
    // No snapshot to go back to: the keyboard still holds what was last applied.
    return Succeeded(session_.Reload());
}

} // namespace brindle
