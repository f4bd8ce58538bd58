// The main window's profiles: the fast switch and its menu, the per-application switch, the one
// place that shows the keyboard's active profile, and the tray's tooltip that names it.
#include <QApplication>
#include <QDialog>
#include <QMenu>

#include "core/profiles/SessionProfileKeyboard.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/CompositeLauncher.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPngButton.h"

namespace brindle {

// ---- profiles ----------------------------------------------------------------------------------

void CKeyweaveDlg::CreateProfileParts() {
    profileKeyboard_ = std::make_unique<SessionProfileKeyboard>(*session_);
    ProfileSwitcherSetup switcherSetup;
    switcherSetup.keyboard = profileKeyboard_.get();
    switcherSetup.messages = setup_.messages;
    switcherSetup.lookup = [this] { return Lookup(); };
    switcherSetup.editorOpen = [] { return OpenCompositeDialogs() > 0; };
    switcherSetup.userFolder = session_->Store().Folder();
    switcherSetup.switched = [this](int active) { ShowActiveProfile(active); };
    switcher_ = std::make_unique<ProfileSwitcher>(switcherSetup, this);
    // The profile manager button and the tray's tooltip name the active profile.
    connect(switcher_.get(), &ProfileSwitcher::captionChanged, this, [this](const QString& text) {
        if (CPngButton* button = Button(ids::kProfileManager))
            button->setText(text);
        UpdateTrayTooltip();
    });

    // The profile manager and the update dialog are made when first opened: a window that
    // stays in the tray never needs their widgets (nor the fonts their lists set up).
}

void CKeyweaveDlg::RequestProfile(int profile) {
    if (session_->ActiveProfile() == profile) {
        // Nothing to switch: the view shows the profile again (its lighting and rate too).
        ShowActiveProfile(profile);
        return;
    }
    switcher_->SwitchProfile(profile);
}

void CKeyweaveDlg::ShowActiveProfile(int activeProfile) {
    if (ended_)
        return;
    if (activeProfile < 0 || activeProfile > 2)
        activeProfile = session_->ActiveProfile();
    if (activeProfile >= 0 && activeProfile <= 2) {
        const bool newPage = lighting_->Model().shownProfile != activeProfile;
        view_->MarkProfileButtons(activeProfile);
        if (newPage) {
            // Colour keys mode edits the light flags of one page: a new page starts outside it.
            setup_.shared->colourKeysMode = 0;
            view_->CaptionModeSwitch();
        }
        lighting_->ShowProfile(activeProfile); // the report rate comes with it
    }
    view_->RefreshKeyButtons();
    view_->RefreshLightFlags();
    // The menu's check mark, the profile manager button's caption and the tray's tooltip.
    switcher_->FollowKeyboard();
    SetApplyButton(session_->ApplyPending());
}

void CKeyweaveDlg::FollowKeyboardWrite() {
    controller_->RunOrDefer([this] {
        if (ended_)
            return;
        const int active = session_->ActiveProfile();
        if (active != lighting_->Model().shownProfile)
            controller_->FollowKeyboardProfile(active);
        else
            ShowActiveProfile(active); // keys, lighting and report rate read again
    });
}

void CKeyweaveDlg::ShowProfileMenu() {
    if (ended_)
        return;
    QMenu* menu = switcher_->Menu();
    if (!menu)
        return;
    // The menu belongs to the window: it comes to the foreground first when it is shown.
    if (isVisible())
        activateWindow();
    const int chosen = Popup(*menu);
    if (chosen >= kProfileMenuDefault && chosen <= kProfileMenuLastCommand)
        OnCommand(chosen);
}

void CKeyweaveDlg::OpenProfileManager() {
    dialogs_->OpenProfileManager();
}

void CKeyweaveDlg::OpenUpdateDialog() {
    dialogs_->OpenUpdateDialog();
}

void CKeyweaveDlg::CreateAppProfileParts() {
    AppProfileSwitcherSetup follow;
    follow.switcher = switcher_.get();
    follow.rules = &rulesStore_;
    follow.editsPending = [this] { return ApplyPending(); };
    follow.dialogOpen = [this] { return DialogOpen(); };
    follow.programFolder = QString::fromStdString(setup_.paths.programFolder);
    appSwitcher_ = std::make_unique<AppProfileSwitcher>(follow, this);
    connect(appSwitcher_.get(), &AppProfileSwitcher::heldChanged, this,
            [this] { UpdateTrayTooltip(); });

    MainDialogsSetup dialogs;
    dialogs.window = this;
    dialogs.setup = &setup_;
    dialogs.lookup = [this] { return Lookup(); };
    dialogs.keyboard = profileKeyboard_.get();
    dialogs.switcher = switcher_.get();
    dialogs.follow = appSwitcher_.get();
    dialogs.rules = &rulesStore_;
    dialogs.openHelp = [this] { OpenHelp(); };
    dialogs.aboutLook = [this] { return AboutLook(); };
    dialogs_ = std::make_unique<MainDialogs>(std::move(dialogs));
}

bool CKeyweaveDlg::DialogOpen() const {
    if (OpenCompositeDialogs() > 0)
        return true;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this && widget->isVisible() && qobject_cast<QDialog*>(widget) != nullptr)
            return true;
    return false;
}

void CKeyweaveDlg::UpdateTrayTooltip() {
    const TextLookup lookup = Lookup();
    QString text = QString::fromStdU16String(lookup(u"IDS_KEYBOARD_TRAY_DESC"));
    const HeldBy held = appSwitcher_->Held();
    if (held == HeldBy::PendingEdits)
        text += '\n' + QString::fromStdU16String(lookup(u"IDS_RULES_HELD_EDITS"));
    else if (held == HeldBy::OpenDialog)
        text += '\n' + QString::fromStdU16String(lookup(u"IDS_RULES_HELD_DIALOG"));
    // The profile the keyboard runs comes last: the tray cuts a long tooltip at its end.
    if (!switcher_->Caption().isEmpty() && session_->Present())
        text += '\n' + switcher_->Caption();
    tray_->SetTooltip(text);
}

void CKeyweaveDlg::OpenRulesDialog() {
    dialogs_->OpenRulesDialog();
}

} // namespace brindle
