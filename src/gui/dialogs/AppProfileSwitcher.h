// Per-application profiles while the program runs: when another window gets the focus, the
// keyboard's active profile follows the rules, through the fast switch (without its question:
// nothing switches while edits are pending or a dialog is open; the tray tooltip says so
// instead).
//
// A wish is made only by a change of focus (and when the keyboard arrives): a profile the user
// picks by hand stays until the focus moves again. A wish that cannot be met yet (too soon after
// the last switch, edits pending, a dialog open) waits and is met once nothing holds it, unless
// the focus has moved on meanwhile. The rules are read from the key store at every wish, so
// `brindlectl rules` takes effect in a running program.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "core/platform/FocusSupport.h"
#include "core/platform/KeyStore.h"
#include "core/profiles/AppProfileFollower.h"
#include "gui/desktop/ActiveWindowWatcher.h"

namespace brindle {

class ProfileSwitcher;

struct AppProfileSwitcherSetup {
    ProfileSwitcher* switcher = nullptr; // required
    KeyStore* rules = nullptr;           // required: the "RULES" key
    std::function<bool()> editsPending;  // the Apply button is enabled
    std::function<bool()> dialogOpen;    // one of the program's dialogs or message boxes is open
    QString programFolder;               // holds the KWin script
};

class AppProfileSwitcher : public QObject {
    Q_OBJECT
public:
    explicit AppProfileSwitcher(AppProfileSwitcherSetup setup, QObject* parent = nullptr);

    // Starts following the focus; false when the session gives no focus information.
    bool Start();
    FocusSupport Support() const;
    // Which desktop interface tells the focus; None when none does.
    FocusBackend Backend() const { return watcher_.Backend(); }
    const ActiveWindowWatcher& Watcher() const { return watcher_; }

    // The keyboard arrived: the focused window's profile is wished for again.
    void KeyboardArrived();
    // Something that may hold a wish changed (edits applied or dropped, a dialog closed).
    void ConditionsChanged();

    // Why the last wish is not met: empty, or HeldBy::PendingEdits / HeldBy::OpenDialog.
    HeldBy Held() const { return held_; }

signals:
    // The reason a wish is held changed (the tray tooltip shows it).
    void heldChanged(int heldBy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wish();
    void Evaluate();
    void SetHeld(HeldBy held);

    AppProfileSwitcherSetup setup_;
    ActiveWindowWatcher watcher_;
    AppProfileFollower follower_;
    QTimer later_;
    bool wish_ = false;
    bool switching_ = false;
    HeldBy held_ = HeldBy::Nothing;
};

} // namespace brindle
