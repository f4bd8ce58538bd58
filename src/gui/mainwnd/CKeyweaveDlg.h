// The main window: the keyboard picture with one button per key, the lighting panel, the profile
// and report-rate buttons and the window buttons. It lives hidden in the tray most of the time.
//
// The window owns the keyboard session and keeps to window things: skin, layout, captions, the
// tray, showing and hiding. The keyboard view draws the keys; every keyboard operation runs on the
// session's worker (SessionRunner), never on the GUI thread, while the busy indicator animates.
// Clicks that would change the keyboard meanwhile are not taken (the status line says so): a
// click runs when it is made or not at all. Closing asks about pending edits, busy or not. The
// keyboard's own news (arrival, its profile key) wait until the work ends.
//
// Every change of the keyboard's profile, whoever made it (the profile buttons, the fast-switch
// and tray menu, the profile manager, a per-application rule, the keyboard's profile key), ends in
// ShowActiveProfile, which renews everything that shows a profile.
//
// Requests from other processes (the instance mailbox: Open, Kill) arrive through
// OnInstanceRequest once the mailbox has checked them; the session's news arrive as typed calls on
// the GUI thread.
#pragma once

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/app/InstanceListener.h"
#include "core/app/MainWindowControls.h"
#include "core/app/NamedEvents.h"
#include "core/config/ConfigContext.h"
#include "core/device/KeyboardSession.h"
#include "core/lang/TextSlots.h"
#include "gui/app/GuiThreadCall.h"
#include "gui/app/GuiThreadMessages.h"
#include "gui/app/SessionRunner.h"
#include "gui/mainwnd/KeyViewHost.h"
#include "gui/mainwnd/MainPictures.h"
#include "gui/mainwnd/MainWindowSetup.h"
#include "gui/skin/CBaseDialog.h"

class QLabel;
class QLineEdit;
class QMenu;

namespace brindle {

class AppProfileSwitcher;
class CAboutDlg;
class CKeyweave_DlgRules;
class ProfileFileActions;
class CKeyweave_DlgProfile;
class CKeyweave_DlgUpdate;
class CPngButton;
class ProfileSwitcher;
struct SkinnedDialogSetup;
class SessionProfileKeyboard;
class CTrayIcon;
class KeyboardView;
class LightingPanel;

class CKeyweaveDlg : public CBaseDialog, private KeyViewHost {
    Q_OBJECT
public:
    explicit CKeyweaveDlg(MainWindowSetup setup, QWidget* parent = nullptr);
    ~CKeyweaveDlg() override;

    // The initialisation, in order: skin, library, connection, default image, pictures, layout,
    // lighting panel, mark, caption, named events, INIT (posted), LANG (sent). A failure of the
    // skin or the library ends the process through setup.exitProcess; false then.
    bool Initialise();

    // Open shows the window (or says why it cannot), Kill runs the exit sequence; both wait until
    // the keyboard work in progress has ended.
    void OnInstanceRequest(InstanceRequest request);
    void OnCommand(int id);

    // ---- what the keyboard view, the tray and the tests use ----
    CPngButton* Button(int controlId) const override;
    QWidget* Control(int controlId) const;
    const MainPictures& Pictures() const override { return pictures_; }
    // The keyboard session (null until Initialise has opened it) and its live context.
    KeyboardSession* Session() override { return session_.get(); }
    ConfigContexts& Contexts() { return session_->Contexts(); }
    KeyboardView& View() { return *view_; }
    // The lighting panel (null until Initialise has made it).
    LightingPanel* Lighting() const { return lighting_; }
    CTrayIcon& Tray() { return *tray_; }
    CAboutDlg* About() const;
    MainShared& Shared() override { return *setup_.shared; }
    const MainWindowSetup& Setup() const { return setup_; }
    TextLookup Lookup() const override;
    int LanguageIndex() const { return languageIndex_; }
    const TextSlots& Slots() const override { return slots_; }
    // What the link button and the web buttons open; empty hides the button.
    const QString& LinkAddress() const { return link_; }
    const QString& WebAddress(int n) const { return webLinks_[n]; }
    // The picture the tray icon shows; nothing before the tray step and after the exit sequence.
    std::optional<TrayPicture> TrayPictureShown() const { return trayPicture_; }

    void EnableApply() override;
    bool ApplyPending() const { return session_ && session_->ApplyPending(); }
    // Keyboard work the user waits for runs or is queued on the session's worker.
    bool Applying() const { return session_ && session_->Working(); }
    bool Ended() const { return ended_; }
    bool Initialised() const { return initialised_.load(); }
    bool BusyVisible() const;
    int BusyFrame() const { return busyFrame_; }
    // The key page of the keyboard's active profile (0 while it is unknown).
    int ActivePage() const { return session_ ? session_->ActivePage() : 0; }
    // The status line under the keyboard: why key clicks paint, or that a click was not taken
    // while the keyboard was being written (empty when there is nothing to say).
    QString StatusText() const;

    // The show request: the no-keyboard message when none is attached, else shows the window.
    void ShowRequest();
    void ApplySequence(KeyboardWrite write = KeyboardWrite::Apply,
                       Profiles profiles = Profiles::Active,
                       std::function<void(bool applied)> after = {});
    // The button menu's "Undo last keyboard write": asks first (No is the default), then writes
    // back what the keyboard held before the newest write of the history, on the worker.
    void UndoLastWrite();
    // The button menu's Import: a profile file chosen by the user becomes the image and is
    // written to the keyboard (all three profiles).
    void ImportProfileFile();
    // The button menu's Backup: the image is saved to a file chosen by the user.
    void BackupProfileFile();
    void ExitSequence();
    // Close, Exit and the tray's Exit: with pending edits asks whether to apply them first, drop
    // them or stay; while the keyboard is being written the window goes at once and the program
    // ends when the write is done.
    void RequestExit();
    void OpenHelp();
    // The help page as the desktop is asked to open it, and the message when nothing opens it.
    std::string HelpPageUrl() const;
    void TellHelpUnopened();
    void OpenAbout();

    // ---- profiles and the update dialog ----
    // The fast switch and its menu (null until Initialise has opened the session); the profile
    // manager and the update dialog are null until first opened.
    ProfileSwitcher* Switcher() const { return switcher_.get(); }
    CKeyweave_DlgProfile* ProfileManager() const { return profileDlg_.get(); }
    CKeyweave_DlgUpdate* UpdateDialog() const { return updateDlg_.get(); }
    // Pops the fast-switch menu at the cursor and switches to the chosen profile.
    void ShowProfileMenu();
    void OpenProfileManager();
    void OpenUpdateDialog();
    // Whether the full-window button pictures are decoded: from the first paint or show until
    // the window is hidden again.
    bool PicturesLoaded() const { return picturesLoaded_; }

    // ---- per-application profiles ----
    // Follows the focused window (null until Initialise has opened the session).
    AppProfileSwitcher* AppSwitcher() const { return appSwitcher_.get(); }
    CKeyweave_DlgRules* RulesDialog() const { return rulesDlg_.get(); }
    void OpenRulesDialog();
    // One of the program's dialogs or message boxes is open (the window itself does not count).
    bool DialogOpen() const;

signals:
    // The exit sequence ran: the program ends now.
    void ended();
    // An apply or an import's keyboard write finished (tests wait for it).
    void applyFinished();
    // The keyboard's news reached the window (tests wait for them).
    void keyboardAttached();
    void keyboardRemoved();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The lighting panel's controls take no input while the keyboard is being written.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override {}

private:
    class SessionNews;

    // KeyViewHost
    SessionRunner* Runner() override { return runner_.get(); }
    CBaseDialog& Skin() override { return *this; }
    KeyStore* AppProfiles() override { return setup_.appProfiles; }
    UserMessages& Messages() override { return *setup_.messages; }
    void RequestApply(KeyboardWrite write) override { ApplySequence(write); }

    // Commands that are not taken while the keyboard is being written.
    bool IsDroppedWhileBusy(int command) const;
    void RunOrDefer(std::function<void()> work);
    void RunDeferred();
    void OnInit();
    void MakeLightingPanel();
    void OnKeyboardAttached(int activeProfile);
    void OnKeyboardRemoved();
    void OnProfileChangedOnKeyboard(int activeProfile);
    void OnBusy(bool busy);
    void CreateProfileParts();
    void FillDialogSetup(SkinnedDialogSetup& dialog);
    void OnProfileSwitched(int activeProfile);
    // A profile button: the fast switch, or only the view when the keyboard already runs it.
    void RequestProfile(int profile);
    // The keyboard switched by its profile key: pending edits are applied where they were made
    // or dropped (the user says which), then the window shows the new profile.
    void FollowKeyboardProfile(int activeProfile);
    // The one place that shows the keyboard's active profile: key page, profile buttons, lighting
    // and report rate, the fast-switch menu's check mark and caption, the tray's tooltip.
    void ShowActiveProfile(int activeProfile);
    // Another program (brindlectl profile) may have switched the keyboard without a word: when
    // the window becomes active the keyboard's profile is read, and a change is followed as the
    // profile key's is.
    void CheckKeyboardProfile();
    void ShowStatus();
    void SetTrayPicture(TrayPicture picture);
    void SetApplyButton(bool pending);
    void CreateAppProfileParts();
    // The program's description, and why a per-application switch waits when one does.
    void UpdateTrayTooltip();
    void OnLanguage(int index);
    void ApplySkinLanguageTexts();
    enum class MenuKind { Tray, Button };
    void SetMenuTexts(QMenu& menu, MenuKind kind);
    // The Language submenu at the end of a menu.
    void AddLanguageMenu(QMenu& menu);
    void ShowButtonMenu();
    // Decodes the full-window pictures unless they are there; ReleaseMainPictures drops them
    // and the background and gives the memory back to the system.
    void EnsureMainPictures();
    // Makes the colour value's number boxes when the window is first shown.
    void EnsureNumberBoxes();
    void ReleaseMainPictures();
    void LayoutWindowButtons();
    void AnimateBusy();
    const QPixmap& BusyPicture(int frame);
    QIcon ProgramIcon(TrayPicture picture) const;
    CPngButton* AddButton(int controlId);

    MainWindowSetup setup_;
    std::unique_ptr<FileChooser> ownFiles_; // when the setup brings none
    GuiThreadCall gui_;
    std::unique_ptr<GuiThreadMessages> workerMessages_;
    TextSlots slots_;
    std::atomic<int> languageIndex_{0};
    QString link_;
    QString webLinks_[3];

    std::unique_ptr<SessionNews> news_;
    std::unique_ptr<KeyboardSession> session_;
    std::unique_ptr<SessionRunner> runner_;
    std::unique_ptr<ProfileFileActions> fileActions_;

    MainPictures pictures_;
    bool picturesLoaded_ = false;
    std::map<int, QWidget*> controls_;
    std::unique_ptr<KeyboardView> view_;
    LightingPanel* lighting_ = nullptr; // a child of the window
    QLabel* busy_ = nullptr;
    QLabel* status_ = nullptr;
    bool painting_ = false;       // key clicks paint (the lighting panel said so)
    bool clickDropped_ = false;   // a click was not taken during the current keyboard work
    bool exitWhenIdle_ = false;   // Close was answered during keyboard work
    bool followQuestion_ = false; // the profile key's question is on screen
    // The live image with unapplied edits when the keyboard left (noted on a session thread).
    QPixmap busyFrames_[10];
    bool busyFramesRead_ = false;
    int busyFrame_ = 0;
    QTimer busyTimer_;
    QTimer busyShowTimer_;

    // Declared after the session (destroyed before it) and the switcher before the dialogs.
    std::unique_ptr<SessionProfileKeyboard> profileKeyboard_;
    std::unique_ptr<ProfileSwitcher> switcher_;
    std::unique_ptr<CKeyweave_DlgProfile> profileDlg_;
    std::unique_ptr<CKeyweave_DlgUpdate> updateDlg_;
    KeyStore rulesStore_;
    std::unique_ptr<AppProfileSwitcher> appSwitcher_;
    std::unique_ptr<CKeyweave_DlgRules> rulesDlg_;

    CTrayIcon* tray_ = nullptr;
    std::optional<TrayPicture> trayPicture_;
    QPointer<CAboutDlg> about_;
    InstanceListener listener_;
    NamedEvents events_;

    std::atomic<bool> initialised_{false};
    std::deque<std::function<void()>> deferred_;
    bool ended_ = false;
};

} // namespace brindle
