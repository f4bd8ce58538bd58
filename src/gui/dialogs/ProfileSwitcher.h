// The fast profile switch and its menu, shared by the main window's profile buttons, its profile
// menu (button 1009 and the tray's single click) and the profile manager.
//
// A switch decides on the GUI thread (the editor that must be closed first, the question about
// pending edits), runs its keyboard steps on the keyboard's worker and, when they are done,
// tells the window to redraw the key view from the new page and rebuilds the menu. The window
// stays responsive throughout.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "core/config/ProfileStore.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"
#include "core/profiles/ProfileMenuModel.h"
#include "core/profiles/ProfileSwitch.h"

namespace brindle {

// What the switch asks of an open profile manager.
class ProfileManagerState {
public:
    virtual ~ProfileManagerState() = default;
    // The manager's Apply is enabled.
    virtual bool ManagerPending() const = 0;
    // Puts the check mark on row `profile`; disables the manager's Apply when asked.
    virtual void MarkActiveRow(int profile, bool disableApply) = 0;
};

struct ProfileSwitcherSetup {
    ProfileKeyboard* keyboard = nullptr; // required
    UserMessages* messages = nullptr;    // required
    std::function<TextLookup()> lookup;  // the current language
    // Whether the key assignment dialog is open (its open counter); switching waits for it.
    std::function<bool()> editorOpen;
    std::string userFolder; // where the snapshot files are
    // After a switch or a profile manager Apply: redraw the key view from the page of `profile`
    // (the keyboard's active profile, -1 unknown) and mark the profile buttons.
    std::function<void(int profile)> switched;
};

class ProfileSwitcher : public QObject {
    Q_OBJECT
public:
    explicit ProfileSwitcher(ProfileSwitcherSetup setup, QObject* parent = nullptr);
    ~ProfileSwitcher() override;

    // The fast switch to `index` (outside 0-2 means 0). False when refused (the key assignment
    // dialog is open); otherwise the steps run and `done` gets the outcome on the GUI thread. A
    // switch the keyboard did not take is told to the user.
    bool SwitchProfile(int index, std::function<void(SwitchOutcome)> done = {});

    // The decision part alone, for the profile manager's Apply (which has its own pending flag
    // and does not count it here). Shares the "question on screen" state with SwitchProfile.
    SwitchPlan Plan(int index, bool changesPending);

    // What follows a change of the active profile: the window's redraw and the menu.
    void AfterProfileChange();
    // The keyboard changed its profile by itself (its profile key): the menu's check mark, the
    // caption and an open profile manager's check mark follow.
    void FollowKeyboard();

    // Builds the fast-switch menu anew (`create`) or empties and refills it, checks the active
    // profile's item and renews the caption.
    void BuildProfileMenu(bool create);
    QMenu* Menu() const { return menu_.get(); }
    // "The current contextual  mode: " and the checked item's text.
    const QString& Caption() const { return caption_; }

    // The open profile manager registers itself while it is open.
    void SetManager(ProfileManagerState* manager) { manager_ = manager; }
    ProfileKeyboard& Keyboard() { return *setup_.keyboard; }
    TextLookup Lookup() const;
    const ProfileStore& Store() const { return store_; }
    // A switch whose keyboard steps have not finished yet.
    bool Switching() const { return running_ > 0; }

signals:
    void captionChanged(const QString& caption);
    // A switch's keyboard steps finished (tests wait for it).
    void switchFinished(int outcome);

private:
    ProfileSwitcherSetup setup_;
    ProfileStore store_;
    std::unique_ptr<QMenu> menu_;
    QString caption_;
    bool questionOnScreen_ = false;
    ProfileManagerState* manager_ = nullptr;
    int running_ = 0;
};

} // namespace brindle
