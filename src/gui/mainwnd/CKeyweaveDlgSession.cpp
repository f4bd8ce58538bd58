// The main window's side of the keyboard session: making it with everything made over it, and
// following its news (arrival, removal, the tray picture, pending edits, keyboard work).
#include "core/profiles/SessionProfileKeyboard.h"
#include "gui/desktop/IdleLights.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/CompositeLauncher.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/mainwnd/ProfileFileActions.h"
#include "gui/skin/CPngButton.h"

namespace brindle {

// The session's news, handed from its threads to the GUI thread.
class CKeyweaveDlg::SessionNews : public SessionEvents {
public:
    // Each override turns one piece of session news into work posted to the GUI thread, carrying
    // its arguments by value so they outlive the session's call.
    explicit SessionNews(CKeyweaveDlg& window) : window_(window) {}
    void KeyboardAttached(int activeProfile, bool read) override {
        Post([activeProfile, read](CKeyweaveDlg& w) { w.OnKeyboardAttached(activeProfile, read); });
    }
    void KeyboardRemoved() override {
        Post([](CKeyweaveDlg& w) { w.OnKeyboardRemoved(); });
    }
    void ShowRequested() override {
        // A show request waits, through the controller's RunOrDefer, until running keyboard work
        // lets it through.
        Post([](CKeyweaveDlg& w) { w.controller_->RunOrDefer([&w] { w.ShowRequest(); }); });
    }
    void BankChanged(int) override {
        Post([](CKeyweaveDlg& w) { w.view_->OnBankChanged(); });
    }
    void ProfileChangedOnKeyboard(int activeProfile) override {
        // The window follows the keyboard once its work is done.
        Post([activeProfile](CKeyweaveDlg& w) {
            MainController& c = *w.controller_;
            c.RunOrDefer([&c, activeProfile] { c.FollowKeyboardProfile(activeProfile); });
        });
    }
    void TrayPictureChanged(TrayPicture picture) override {
        Post([picture](CKeyweaveDlg& w) { w.SetTrayPicture(picture); });
    }
    void ApplyPendingChanged(bool pending) override {
        Post([pending](CKeyweaveDlg& w) { w.SetApplyButton(pending); });
    }
    void BusyStarted() override {
        Post([](CKeyweaveDlg& w) { w.OnBusy(true); });
    }
    void BusyEnded() override {
        Post([](CKeyweaveDlg& w) { w.OnBusy(false); });
    }

private:
    // Post runs work on the GUI thread only if the window has not ended by the time the work runs,
    // so news queued before the end does nothing afterwards.
    template <class Work>
    void Post(Work work) {
        CKeyweaveDlg* window = &window_;
        window_.gui_.Post([window, work] {
            if (!window->ended_)
                work(*window);
        });
    }
    CKeyweaveDlg& window_;
};

// The order of construction matters. The news object exists before the session that is handed it.
// The session exists before the runner, and the runner before the controller and file actions that
// take both. CreateAppProfileParts comes after CreateProfileParts because it uses the switcher and
// profile keyboard made there.
void CKeyweaveDlg::OpenSession(const HidServApi& library) {
    news_ = std::make_unique<SessionNews>(*this);
    SessionSettings settings;
    settings.programFolder = setup_.paths.programFolder;
    settings.userFolder = setup_.userFolder;
    settings.exchange = setup_.exchange;
    settings.connection = setup_.connection;
    // Once the automatic show has been done, a new connection starts hidden.
    if (setup_.shared->autoShowDone.load())
        settings.connection.startedHidden = true;
    Language* language = setup_.language;
    // The language index is read on each lookup, not captured, so the session's texts follow
    // OnLanguage changes made later.
    settings.lookUp = [this, language] { return language->Lookup(languageIndex_.load()); };
    settings.messages = &workerMessages_;
    session_ = std::make_unique<KeyboardSession>(library, std::move(settings), news_.get());
    runner_ = std::make_unique<SessionRunner>(*session_, this);
    MainControllerView view;
    view.refreshKeys = [this] {
        view_->RefreshKeyButtons();
        view_->RefreshLightFlags();
    };
    view.reloadLighting = [this] { lighting_->ReloadShownProfile(); };
    view.showActiveProfile = [this](int active) { ShowActiveProfile(active); };
    view.hide = [this] { hide(); };
    view.writeFinished = [this] { emit applyFinished(); };
    view.closeWindows = [this] { CloseWindows(); };
    // ended_ is set before ended() is emitted, so work that is already queued or deferred, and
    // that checks ended_, stops from here on.
    view.ended = [this] {
        ended_ = true;
        emit ended();
    };
    controller_ = std::make_unique<MainController>(
        *session_, *runner_, *setup_.messages, [this] { return Lookup(); }, std::move(view));
    ProfileFileActionsSetup files;
    files.files = setup_.files;
    files.messages = setup_.messages;
    files.lookup = [this] { return Lookup(); };
    // The controller is reached when the work is handed over, not when this lambda is made.
    files.runOrDefer = [this](std::function<void()> work) {
        controller_->RunOrDefer(std::move(work));
    };
    files.ended = [this] { return ended_; };
    files.imageChanged = [this] {
        view_->RefreshKeyButtons();
        view_->RefreshLightFlags();
    };
    files.importFinished = [this] { emit applyFinished(); };
    fileActions_ = std::make_unique<ProfileFileActions>(*session_, *runner_, std::move(files));
    CreateProfileParts();
    CreateAppProfileParts();
    // Listens to the desktop from the tray step on.
    idleLights_ = std::make_unique<IdleLights>(*runner_);
    connect(idleLights_.get(), &IdleLights::lightingChanged, this, [this](bool dark) {
        if (!dark)
            lighting_->ReloadShownProfile(); // it may have been read while dark
    });
}

// ---- the session's news -----------------------------------------------------------------------

void CKeyweaveDlg::SetTrayPicture(TrayPicture picture) {
    // If the tray icon is not added yet, the picture is still remembered, so a repeat of the same
    // picture is skipped later as well.
    if (ended_ || trayPicture_ == picture)
        return;
    trayPicture_ = picture;
    if (tray_->Added())
        tray_->SetIcon(ProgramIcon(picture));
}

void CKeyweaveDlg::SetApplyButton(bool pending) {
    Button(ids::kApply)->setEnabled(pending);
    // The per-application switch is held while edits are pending, so it re-checks its conditions
    // whenever the Apply state changes.
    appSwitcher_->ConditionsChanged();
}

void CKeyweaveDlg::EnableApply() {
    // The session is marked first, so a later read of ApplyPending() agrees with the enabled
    // button.
    session_->MarkChanged();
    SetApplyButton(true);
}

void CKeyweaveDlg::OnBusy(bool busy) {
    if (busy) {
        busy_->WorkStarted();
        return;
    }
    busy_->WorkEnded();
    // When work ends, the Apply button is set again from the session's own pending state.
    SetApplyButton(session_->ApplyPending());
    controller_->WorkEnded();
}

void CKeyweaveDlg::OnKeyboardAttached(int activeProfile, bool read) {
    // If the keyboard could not be read, the unread mark shows and the reread timer starts; a
    // successful read stops the timer.
    busy_->SetUnread(!read);
    if (read)
        rereadTimer_.stop();
    else
        rereadTimer_.start();
    // Refreshing the view waits until running work is done, so it reads the keyboard state left
    // after that work.
    controller_->RunOrDefer([this, activeProfile] {
        SetApplyButton(session_->ApplyPending());
        view_->MarkProfileButtons(activeProfile);
        // The lighting panel only takes away colour marks: the keys' assigned look stays.
        lighting_->OnKeyboardAttached(activeProfile); // the report rate comes with it
        view_->RefreshKeyButtons();
        view_->RefreshLightFlags();
        switcher_->FollowKeyboard();
        appSwitcher_->KeyboardArrived();
        emit keyboardAttached();
    });
}

void CKeyweaveDlg::ReadArrivedKeyboardAgain() {
    // Work the user started is not interrupted. Instead, the timer is restarted and the read is
    // tried again later.
    if (ended_ || !session_->Present())
        return;
    // Work the user started goes first; the read comes after it.
    if (controller_->Working()) {
        rereadTimer_.start();
        return;
    }
    runner_->Run([](KeyboardSession& s) { return s.ReadArrivedKeyboard(); },
                 [this](bool read) {
                     // The keyboard may leave, or the window end, while the read runs, so both are
                     // checked again. If the read fails again, OnKeyboardAttached restarts the
                     // timer, and reading is retried until it succeeds or the keyboard is removed.
                     if (!ended_ && session_->Present())
                         OnKeyboardAttached(session_->ActiveProfile(), read);
                 });
}

void CKeyweaveDlg::OnKeyboardRemoved() {
    busy_->SetUnread(false);
    // Stopping the timer means no reread is attempted for a keyboard that has gone.
    rereadTimer_.stop();
    // The profile manager and the key assignment close as if cancelled (the update dialog
    // stays: the keyboard leaves for its updater).
    dialogs_->KeyboardRemoved();
    CancelCompositeDialog();
    hide();
    // With Present() now false, the tooltip leaves out the profile caption.
    UpdateTrayTooltip(); // no profile to name
    emit keyboardRemoved();
}

} // namespace brindle
