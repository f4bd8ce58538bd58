// The main window: the keyboard picture with one button per key, the lighting panel, the profile
// and report-rate buttons and the window buttons. It lives hidden in the tray most of the time.
//
// The window owns the keyboard session and keeps to window things: skin, layout, captions, the
// tray, showing and hiding. The keyboard view draws the keys; MainController does the keyboard
// work of Apply, undo, following the profile key and leaving, on the session's worker
// (SessionRunner), never on the GUI thread, while the busy indicator animates. Clicks that would
// change the keyboard meanwhile are not taken (the status line says so): a click runs when it is
// made or not at all. Closing asks about pending edits, busy or not. The keyboard's own news
// (arrival, its profile key) wait until the work ends. Commands are dispatched from a table of
// handlers by control id.
//
// Every change of the keyboard's profile, whoever made it (the profile buttons, the fast-switch
// and tray menu, the profile manager, a per-application rule, the keyboard's profile key), ends in
// ShowActiveProfile, which renews everything that shows a profile.
//
// Requests from other processes (the instance mailbox: Open, Kill) arrive through
// OnInstanceRequest once the mailbox has checked them; the session's news arrive as typed calls on
// the GUI thread.
//
// The two things that can keep the program from running (a skin that cannot be read, a device
// service library that cannot be loaded) are settled by Create before the window is made; the
// window then owns every part of it, session included, from construction to destruction.
#pragma once

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/InstanceListener.h"
#include "core/app/MainWindowControls.h"
#include "core/app/NamedEvents.h"
#include "core/config/ConfigContext.h"
#include "core/device/HidServApi.h"
#include "core/device/KeyboardSession.h"
#include "core/lang/TextSlots.h"
#include "gui/desktop/GuiThreadCall.h"
#include "gui/desktop/GuiThreadMessages.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/mainwnd/BusyIndicator.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/KeyViewHost.h"
#include "gui/mainwnd/MainController.h"
#include "gui/mainwnd/MainDialogs.h"
#include "gui/mainwnd/MainPictures.h"
#include "gui/mainwnd/MainWindowSetup.h"
#include "gui/skin/CBaseDialog.h"

class QMenu;

namespace brindle {

class AppProfileSwitcher;
class IdleLights;
class CKeyweave_DlgRules;
class ProfileFileActions;
class CKeyweave_DlgProfile;
class CKeyweave_DlgUpdate;
class CPngButton;
class ProfileSwitcher;
class SessionProfileKeyboard;
class CTrayIcon;
class KeyboardView;
class LightingPanel;

class CKeyweaveDlg : public CBaseDialog, private KeyViewHost {
    Q_OBJECT
public:
    // Reads the skin, then loads and starts the device service library, then makes the window:
    // keyboard session and connection, default image, layout, lighting panel, mark, caption,
    // named events, the language; the tray step is posted and runs once events are processed.
    // A skin that cannot be read (told on standard error) or a library that cannot be loaded
    // ends the process through setup.exitProcess with exit code 0; null then, no window made.
    static std::unique_ptr<CKeyweaveDlg> Create(MainWindowSetup setup, QWidget* parent = nullptr);
    ~CKeyweaveDlg() override;

    // Open shows the window (or says why it cannot), Kill runs the exit sequence; both wait until
    // the keyboard work in progress has ended.
    void OnInstanceRequest(InstanceRequest request);
    // A button, menu or tray command by its control id.
    void OnCommand(int id);

    // ---- what the keyboard view, the tray and the tests use ----
    CPngButton* Button(int controlId) const override;
    QWidget* Control(int controlId) const;
    const MainPictures& Pictures() const override { return pictures_; }
    // The keyboard session and its live context.
    KeyboardSession& Session() override { return *session_; }
    ConfigContexts& Contexts() { return session_->Contexts(); }
    KeyboardView& View() { return *view_; }
    LightingPanel& Lighting() const { return *lighting_; }
    CTrayIcon& Tray() { return *tray_; }
    CAboutDlg* About() const;
    MainShared& Shared() override { return *setup_.shared; }
    TextLookup Lookup() const override;
    int LanguageIndex() const { return languageIndex_; }
    const TextSlots& Slots() const override { return slots_; }
    // The picture the tray icon shows; nothing before the tray step and after the exit sequence.
    std::optional<TrayPicture> TrayPictureShown() const { return trayPicture_; }

    void EnableApply() override;
    bool ApplyPending() const { return session_->ApplyPending(); }
    // Keyboard work the user waits for runs or is queued on the session's worker.
    bool Applying() const { return session_->Working(); }
    bool Ended() const { return ended_; }
    // The posted tray step has run: the tray icon, the fast-switch menu and the idle lighting
    // are made, and the session tells the window its news.
    bool TrayStepDone() const { return trayStepDone_.load(); }
    bool BusyVisible() const { return busy_->Visible(); }
    int BusyFrame() const { return busy_->Frame(); }
    // The key page of the keyboard's active profile (0 while it is unknown).
    int ActivePage() const { return session_->ActivePage(); }
    // The status line under the keyboard: why key clicks paint, or that a click was not taken
    // while the keyboard was being written (empty when there is nothing to say).
    QString StatusText() const { return busy_->StatusText(); }

    // The show request: the no-keyboard message when none is attached, else shows the window.
    void ShowRequest();
    // Apply, Close and Exit as the window's buttons run them (MainController).
    void ApplySequence(KeyboardWrite write = KeyboardWrite::Apply,
                       Profiles profiles = Profiles::Active,
                       std::function<void(bool applied)> after = {});
    void ExitSequence();
    void RequestExit();
    void OpenHelp();
    void OpenAbout();

    // ---- profiles and the update dialog ----
    // The fast switch and its menu (the menu from the tray step on); the profile manager and the
    // update dialog are null until first opened.
    ProfileSwitcher& Switcher() const { return *switcher_; }
    CKeyweave_DlgProfile* ProfileManager() const;
    CKeyweave_DlgUpdate* UpdateDialog() const;
    // A profile button: the fast switch, or only the view when the keyboard already runs it.
    void RequestProfile(int profile);
    // The one place that shows the keyboard's active profile: key page, profile buttons, lighting
    // and report rate, the fast-switch menu's check mark and caption, the tray's tooltip.
    void ShowActiveProfile(int activeProfile);
    // Pops the fast-switch menu at the cursor and switches to the chosen profile.
    void ShowProfileMenu();
    void OpenProfileManager();
    void OpenUpdateDialog();
    // Whether the full-window button pictures are decoded: from the first paint or show until
    // the window is hidden again.
    bool PicturesLoaded() const { return picturesLoaded_; }

    // ---- per-application profiles ----
    // Follows the focused window.
    AppProfileSwitcher& AppSwitcher() const { return *appSwitcher_; }
    CKeyweave_DlgRules* RulesDialog() const;
    void OpenRulesDialog();
    // Lights off while the desktop is locked or idle (listening from the tray step on).
    IdleLights& IdleLighting() const { return *idleLights_; }
    // A brindlectl command line ran on the session (sent over the session bus): the window shows
    // what the keyboard holds now, following a profile switch as the profile key's.
    void FollowKeyboardWrite();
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
    // What Create has read and opened before the window is made.
    struct OpenedParts {
        SkinFiles skin;     // read whole
        HidServApi library; // loaded and started
    };

    CKeyweaveDlg(MainWindowSetup setup, OpenedParts parts, QWidget* parent);

    // KeyViewHost
    SessionRunner& Runner() override { return *runner_; }
    CBaseDialog& Skin() override { return *this; }
    KeyStore* AppProfiles() override { return setup_.appProfiles; }
    UserMessages& Messages() override { return *setup_.messages; }
    void RequestApply(KeyboardWrite write) override { ApplySequence(write); }

    // The handlers of the window's commands by control id (the keys and the profile menu's
    // items are dispatched before the table).
    void FillCommandTable();
    // Commands that are not taken while the keyboard is being written.
    bool IsDroppedWhileBusy(int command) const;
    // The session over the started library and everything made over it.
    void OpenSession(const HidServApi& library);
    void OnInit();
    void MakeLightingPanel();
    // `read`: the keyboard answered the arrival's read; when it did not, the status line says so
    // and the read is tried again (ReadArrivedKeyboardAgain) until it answers or leaves.
    void OnKeyboardAttached(int activeProfile, bool read);
    void ReadArrivedKeyboardAgain();
    void OnKeyboardRemoved();
    void OnBusy(bool busy);
    void CreateProfileParts();
    CAboutDlg::Look AboutLook();
    // Closes the window, its dialogs, the tray and the mailbox (the exit sequence).
    void CloseWindows();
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
    // Shows a popup menu and returns the chosen command, 0 for none.
    int Popup(QMenu& menu);
    void OpenLink(const QString& address);
    // The help page as the desktop is asked to open it, and the message when nothing opens it.
    std::string HelpPageUrl() const;
    void TellHelpUnopened();
    // Decodes the full-window pictures unless they are there; ReleaseMainPictures drops them
    // and the background and gives the memory back to the system.
    void EnsureMainPictures();
    // Makes the colour value's number boxes when the window is first shown.
    void EnsureNumberBoxes();
    void ReleaseMainPictures();
    void LayoutWindowButtons();
    QIcon ProgramIcon(TrayPicture picture) const;
    CPngButton* AddButton(int controlId);

    MainWindowSetup setup_;
    std::unique_ptr<FileChooser> ownFiles_; // when the setup brings none
    GuiThreadCall gui_;
    GuiThreadMessages workerMessages_; // the session's messages, shown on the GUI thread
    TextSlots slots_;
    std::atomic<int> languageIndex_{0};
    QString link_;
    QString webLinks_[3];

    std::unique_ptr<SessionEvents> news_; // a SessionNews
    std::unique_ptr<KeyboardSession> session_;
    std::unique_ptr<SessionRunner> runner_;
    std::unique_ptr<MainController> controller_;
    std::unique_ptr<ProfileFileActions> fileActions_;

    MainPictures pictures_;
    bool picturesLoaded_ = false;
    std::map<int, QWidget*> controls_;
    std::map<int, std::function<void()>> commands_;
    std::unique_ptr<KeyboardView> view_;
    LightingPanel* lighting_; // a child of the window
    BusyIndicator* busy_;     // a child of the window
    QTimer rereadTimer_;      // the next read of a keyboard that did not answer on arrival

    // Declared after the session (destroyed before it) and the switcher before the dialogs.
    std::unique_ptr<SessionProfileKeyboard> profileKeyboard_;
    std::unique_ptr<ProfileSwitcher> switcher_;
    KeyStore rulesStore_;
    std::unique_ptr<AppProfileSwitcher> appSwitcher_;
    std::unique_ptr<MainDialogs> dialogs_;
    std::unique_ptr<IdleLights> idleLights_;

    CTrayIcon* tray_; // a child of the window
    std::optional<TrayPicture> trayPicture_;
    InstanceListener listener_;
    NamedEvents events_;

    std::atomic<bool> trayStepDone_{false};
    bool ended_ = false;
};

} // namespace brindle
