// The button menu's Import and Backup of profile files: the file dialogs, the format check and the
// messages. An import's keyboard write runs on the session's worker with the busy indicator; both
// wait for keyboard work in progress through the window's queue.
#pragma once

#include <functional>
#include <string>

#include "core/lang/TextLookup.h"
#include "core/platform/FileChooser.h"
#include "core/platform/UserMessages.h"

namespace brindle {

class KeyboardSession;
class SessionRunner;

struct ProfileFileActionsSetup {
    FileChooser* files = nullptr;       // required
    UserMessages* messages = nullptr;   // required
    std::function<TextLookup()> lookup; // texts of the current language
    // Runs `work` now, or once the keyboard work in progress has ended.
    std::function<void(std::function<void()>)> runOrDefer;
    // True once the window has ended: nothing more is started.
    std::function<bool()> ended;
    // The live image was replaced: the keys are drawn again.
    std::function<void()> imageChanged;
    // An import's keyboard write finished (whatever its outcome).
    std::function<void()> importFinished;
};

class ProfileFileActions {
public:
    ProfileFileActions(KeyboardSession& session, SessionRunner& runner,
                       ProfileFileActionsSetup setup);

    // A profile file chosen by the user becomes the image and is written to the keyboard (all
    // three profiles), once the user confirmed that the file replaces all three profiles and the
    // macros; a finished write says so. A file that is not a profile file changes nothing and
    // says so.
    void Import();
    // The image is saved to a file chosen by the user.
    void Backup();

    // The file dialogs' filter: "*.kwv", then every file.
    static const FileChoice kProfileFileChoice;

private:
    KeyboardSession& session_;
    SessionRunner& runner_;
    ProfileFileActionsSetup setup_;
};

} // namespace brindle
