// The main window's keyboard work without the window: Apply, the undo of the last keyboard write,
// following the keyboard's profile key, leaving the program, and the rule that requests and
// keyboard news wait while the keyboard is being written. It drives the session through the
// runner and tells the window what to show through MainControllerView; it uses no widget.
#pragma once

#include <deque>
#include <functional>

#include "core/config/WriteHistory.h"
#include "core/device/KeyboardSession.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"

namespace brindle {

class SessionRunner;

// What the controller asks of the window. Every call comes on the GUI thread.
struct MainControllerView {
    // The key buttons and light flags show the live image again.
    std::function<void()> refreshKeys;
    // The lighting panel reads the keyboard's lighting again (an undo of a lighting write).
    std::function<void()> reloadLighting;
    // Everything that shows a profile shows the keyboard's active profile.
    std::function<void(int activeProfile)> showActiveProfile;
    std::function<void()> hide;
    // An apply, an import or an undo has finished (tests wait for it).
    std::function<void()> writeFinished;
    // The exit sequence: the window, its dialogs, the tray and the mailbox go away.
    std::function<void()> closeWindows;
    // The program ends now.
    std::function<void()> ended;
};

class MainController {
public:
    MainController(KeyboardSession& session, SessionRunner& runner, UserMessages& messages,
                   std::function<TextLookup()> lookup, MainControllerView view);

    // Keyboard work the user waits for runs or is queued on the session's worker.
    bool Working() const { return session_.Working(); }
    bool Ended() const { return ended_; }

    // Runs `work` now, or once the keyboard work in progress has ended.
    void RunOrDefer(std::function<void()> work);
    // The keyboard work has ended: a waiting exit runs, else the deferred work in order.
    void WorkEnded();

    // Writes the pending edits (nothing pending: only the busy indicator shows). `after` learns
    // whether everything went through; a failure the write did not explain itself is told here.
    void Apply(KeyboardWrite write = KeyboardWrite::Apply, Profiles profiles = Profiles::Active,
               std::function<void(bool applied)> after = {});
    // Asks first (No is the default), then writes back what the keyboard held before the newest
    // write of the history.
    void UndoLastWrite();
    // Close, Exit and the tray's Exit: with pending edits asks whether to apply them first, drop
    // them or stay; while the keyboard is being written the window goes at once and the program
    // ends when the write is done.
    void RequestExit();
    // The exit sequence: windows closed, the session closed, the program ends.
    void Exit();
    // The keyboard switched its profile by its own key (or another program did): pending edits
    // are applied where they were made or dropped (the user says which), then the window shows
    // the new profile.
    void FollowKeyboardProfile(int activeProfile);
    // Another program (brindlectl profile) may have switched the keyboard without a word: the
    // keyboard's profile is read and a change is followed as the profile key's is.
    void CheckKeyboardProfile();

private:
    KeyboardSession& session_;
    SessionRunner& runner_;
    UserMessages& messages_;
    std::function<TextLookup()> lookup_;
    MainControllerView view_;
    std::deque<std::function<void()>> deferred_;
    bool exitWhenIdle_ = false;   // Close was answered during keyboard work
    bool followQuestion_ = false; // the profile key's question is on screen
    bool ended_ = false;
};

} // namespace brindle
