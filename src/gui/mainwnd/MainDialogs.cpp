/*
 * Builds the main window's dialogs on first use from the setup given at construction and reopens
 * them from there. The profile manager and the update dialog are made once and kept, so later
 * opens show the same widget. The rules dialog is built anew on each open. The About box is held
 * through a QPointer, so it is made again once the earlier box has been deleted. ApplyLanguage,
 * KeyboardRemoved and CloseAll reach only the dialogs that already exist.
 */
#include "gui/mainwnd/MainDialogs.h"

#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"

namespace brindle {

MainDialogs::MainDialogs(MainDialogsSetup setup) : setup_(std::move(setup)) {}

MainDialogs::~MainDialogs() = default;

// Copies the fields every skinned dialog shares. setup_.setup is dereferenced without a check, so
// it must be set before any dialog opens.
void MainDialogs::Fill(SkinnedDialogSetup& dialog) const {
    const MainWindowSetup& window = *setup_.setup;
    dialog.skinFolder = QString::fromStdString(window.paths.skinFolder);
    dialog.lookup = setup_.lookup;
    dialog.messages = window.messages;
    dialog.files = window.files;
    dialog.keyboard = setup_.keyboard;
    dialog.exitProcess = window.exitProcess;
    dialog.openHelp = setup_.openHelp;
}

void MainDialogs::OpenProfileManager() {
    // Only the first open constructs the dialog; later opens reuse it with whatever state it kept.
    if (!profile_) {
        ProfileDialogSetup profile;
        Fill(profile);
        profile.profileSettings = setup_.setup->appProfiles;
        profile.switcher = setup_.switcher;
        profile_ = std::make_unique<CKeyweave_DlgProfile>(profile, setup_.window);
    }
    // An open while the dialog is already showing does nothing.
    if (!profile_->isVisible())
        profile_->OpenModal();
}

void MainDialogs::OpenUpdateDialog() {
    if (!update_) {
        UpdateDialogSetup update;
        Fill(update);
        update.programFolder = setup_.setup->paths.programFolder;
        update_ = std::make_unique<CKeyweave_DlgUpdate>(update, setup_.window);
    }
    if (!update_->isVisible())
        update_->OpenModal();
}

void MainDialogs::OpenRulesDialog() {
    // Each open builds a new dialog, with the backend and focus visibility read at that moment;
    // the assignment below destroys the previous one.
    if (rules_ && rules_->isVisible())
        return;
    RulesDialogSetup dialog;
    dialog.skinFolder = QString::fromStdString(setup_.setup->paths.skinFolder);
    dialog.lookup = setup_.lookup;
    dialog.messages = setup_.setup->messages;
    dialog.rules = setup_.rules;
    AppProfileSwitcher* follow = setup_.follow;
    // The name is read each time the dialog calls this, not now; follow is used without a null
    // check.
    dialog.suggestedApp = [follow] { return follow->Watcher().LastOtherApp().Name(); };
    // The dialog names the desktop interface that shows the focus, or says what is missing.
    dialog.backend = follow->Backend();
    dialog.focusVisible = follow->Watcher().SeesEveryWindow();
    dialog.exitProcess = setup_.setup->exitProcess;
    dialog.openHelp = setup_.openHelp;
    rules_ = std::make_unique<CKeyweave_DlgRules>(std::move(dialog), setup_.window);
    rules_->OpenModal();
}

void MainDialogs::OpenAbout() {
    // about_ reads null once the box is deleted, which lets a new one be made.
    if (about_)
        return;
    about_ = new CAboutDlg(setup_.window, setup_.aboutLook());
    about_->ApplyLanguage(setup_.lookup());
    about_->show();
}

void MainDialogs::ApplyLanguage(const TextLookup& lookup) {
    if (about_)
        about_->ApplyLanguage(lookup);
    if (profile_)
        profile_->ApplyLanguage(lookup);
    if (update_)
        update_->ApplyLanguage(lookup);
    if (rules_)
        rules_->ApplyLanguage(lookup);
}

void MainDialogs::KeyboardRemoved() {
    if (about_)
        about_->close();
    // Only a visible profile manager is rejected; a hidden one stays as it is.
    if (profile_ && profile_->isVisible())
        profile_->reject();
}

void MainDialogs::CloseAll() {
    KeyboardRemoved();
    // Only the exit sequence closes the update dialog.
    if (update_ && update_->isVisible())
        update_->reject();
}

} // namespace brindle
