#include "gui/mainwnd/CKeyweaveDlg.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <cstdlib>

#include "core/app/DetachedProgram.h"
#include "core/app/InstanceMutex.h"
#include "core/app/KeyViewTable.h"
#include "core/profiles/SessionProfileKeyboard.h"
#include "gui/desktop/IdleLights.h"
#include "gui/desktop/QtFileChooser.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/lighting/LightingPanelControls.h"
#include "gui/mainwnd/AutostartMenuItem.h"
#include "gui/mainwnd/BrindleBus.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/CompositeLauncher.h"
#include "gui/mainwnd/IdleLightsMenuItem.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/mainwnd/LanguageMenu.h"
#include "gui/mainwnd/MainDialogs.h"
#include "gui/mainwnd/MainWindowAccessibility.h"
#include "gui/mainwnd/ProfileFileActions.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/QtText.h"
#include "gui/skin/SkinAddress.h"

namespace brindle {

namespace {

// Per-key colours are laid over the key pictures at half strength: the key's colour and its
// picture each give half of every shown pixel, so the key's legend stays readable.
constexpr int kKeyColourStrength = 50;

// The "SCREEN" keys of the web buttons' addresses, in the order of kWebButtons.
const char* const kWebAddressKeys[] = {"Web1", "Web2", "Web3"};

// Menu texts by command, for the tray menu and the button menu.
struct MenuText {
    int command;
    const char16_t* trayKey;
    const char16_t* buttonKey;
};
constexpr MenuText kMenuTexts[] = {
    {ids::kTrayOpen, u"IDS_POP_UP_MENU_OPEN", u"IDS_POP_UP_MENU_OPEN"},
    {ids::kAbout, u"IDS_POP_UP_MENU_ABOUT", u"IDS_BUTTON_MENU_ABOUT"},
    {ids::kTrayExit, u"IDS_POP_UP_MENU_EXIT", u"IDS_POP_UP_MENU_EXIT"},
    {ids::kTrayStop, u"IDS_POP_UP_MENU_STOP", u"IDS_POP_UP_MENU_STOP"},
    {ids::kImport, u"IDS_BUTTON_MENU_IMPORT", u"IDS_BUTTON_MENU_IMPORT"},
    {ids::kExport, u"IDS_BUTTON_MENU_EXPORT", u"IDS_BUTTON_MENU_EXPORT"},
    {ids::kUpdateFirmware, u"IDS_BUTTON_MENU_UPDATE", u"IDS_BUTTON_MENU_UPDATE"},
    {ids::kUndoWrite, u"IDS_BUTTON_MENU_UNDO", u"IDS_BUTTON_MENU_UNDO"},
    {ids::kAppRules, u"IDS_BUTTON_MENU_RULES", u"IDS_BUTTON_MENU_RULES"},
    {ids::kHide, u"IDS_BUTTON_MENU_HIDE", u"IDS_BUTTON_MENU_HIDE"},
};

} // namespace

std::unique_ptr<CKeyweaveDlg> CKeyweaveDlg::Create(MainWindowSetup setup, QWidget* parent) {
    if (!setup.exitProcess)
        setup.exitProcess = [](int code) { std::exit(code); };
    // The window starts hidden in the tray: its pictures are decoded when it is first shown.
    SkinFiles skin =
        ReadSkin(QString::fromStdString(setup.paths.mainSkinFile),
                 QString::fromStdString(setup.paths.skinFolder), SkinDecode::WhenShown);
    if (skin.result != SkinResult::Loaded) {
        // The program ends quietly as before (exit code 0), but a person can see what is wrong.
        std::fprintf(stderr, "brindle: the skin cannot be used: %s cannot be read\n",
                     skin.error.toLocal8Bit().constData());
        setup.exitProcess(0);
        return nullptr;
    }
    // Without the device service there is nothing this program can do.
    std::optional<HidServApi> library = StartHidServ(setup.paths.programFolder);
    if (!library) {
        setup.exitProcess(0);
        return nullptr;
    }
    return std::unique_ptr<CKeyweaveDlg>(
        new CKeyweaveDlg(std::move(setup), OpenedParts{std::move(skin), *library}, parent));
}

CKeyweaveDlg::CKeyweaveDlg(MainWindowSetup setup, OpenedParts parts, QWidget* parent)
    : CBaseDialog(ids::kMainDialog, parent, std::move(parts.skin)), setup_(std::move(setup)),
      gui_(this), workerMessages_(*setup_.messages, gui_), rulesStore_(kRulesKeyPath) {
    if (!setup_.openDocument)
        setup_.openDocument = [this](const std::string& target) {
            // xdg-open is watched for a moment to learn whether anything opens the target; that
            // wait runs on a pool thread, never on the GUI thread. A help page that nothing
            // opens is then told as OpenHelp tells it.
            QPointer<CKeyweaveDlg> window(this);
            QThreadPool::globalInstance()->start([window, target] {
                if (OpenWithDesktop(target) > 32)
                    return;
                QMetaObject::invokeMethod(
                    qApp,
                    [window, target] {
                        if (window && target == window->HelpPageUrl())
                            window->TellHelpUnopened();
                    },
                    Qt::QueuedConnection);
            });
            return 42;
        };
    if (setup_.files == nullptr) {
        ownFiles_ = std::make_unique<QtFileChooser>(this);
        setup_.files = ownFiles_.get();
    }
    setObjectName(QStringLiteral("CKeyweaveDlg"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);

    for (size_t k = 0; k < kViewKeyCount; ++k)
        AddButton(KeyViewButton(k).controlId);
    for (size_t n = 0; n < kViewExtraKeyCount; ++n)
        AddButton(KeyViewExtraKeyId(n));
    for (const MainControl& c : kMainControls)
        AddButton(c.id);
    for (const MainControl& c : kWebButtons)
        AddButton(c.id);
    for (int id : {ids::kArrowLeft, ids::kArrowRight})
        AddButton(id);
    for (int d = 0; d < 6; ++d)
        AddButton(KeyboardView::kFirstFlipKey + d);
    busy_ = new BusyIndicator(*this, setup_.busyShowDelay, [this] { return Lookup(); });
    controls_[ids::kBusyPicture] = busy_->Picture();

    view_ = std::make_unique<KeyboardView>(static_cast<KeyViewHost&>(*this));
    view_->openAssignment = [this](int layer, int keyCode, int controlId) {
        RunCompositeDialog(
            static_cast<KeyViewHost&>(*this), layer, keyCode, controlId,
            {[this] { view_->RefreshKeyButtons(); }, [this] { OpenHelp(); }, setup_.exitProcess});
    };
    tray_ = new CTrayIcon(this);
    if (setup_.trayAvailable)
        tray_->trayAvailable = setup_.trayAvailable;
    if (setup_.popupMenu)
        tray_->popup = setup_.popupMenu;
    connect(tray_, &CTrayIcon::command, this, [this](int id) { OnCommand(id); });
    // As long as the keyboard's own pause after it stopped answering: a read sooner would not be
    // sent at all.
    rereadTimer_.setSingleShot(true);
    rereadTimer_.setInterval(setup_.exchange.retryAfterGiveUp);
    connect(&rereadTimer_, &QTimer::timeout, this, [this] { ReadArrivedKeyboardAgain(); });

    FillCommandTable();

    languageIndex_ = setup_.language->GetLanguageIndex();
    OpenSession(parts.library);
    session_->Start(SessionMode::Lasting);

    SetApplyButton(false);
    // Addresses come from the skin only; a button the skin gives none stays hidden.
    link_ = SkinAddressTarget(Layout().Link(""), setup_.paths.programFolder);
    for (int i = 0; i < 3; ++i)
        webLinks_[i] = SkinAddressTarget(Layout().Value("SCREEN", kWebAddressKeys[i], 260),
                                         setup_.paths.programFolder);
    view_->LayoutKeyButtons();
    LayoutWindowButtons();
    MakeLightingPanel();
    busy_->Place();

    // Mark the window for other copies of the program: from now on they reach it.
    if (!setup_.runtimeFolder.empty())
        listener_.Start(setup_.runtimeFolder, [this](const InstanceMessage& m) -> int64_t {
            // The wake-up may end in a message box (no keyboard); the starting copy is answered
            // at once instead of waiting until someone closes it, and the mailbox stays free for
            // a following /Kill. Nothing but Open and Kill is taken from another process.
            const std::optional<InstanceRequest> request = ReadInstanceRequest(m);
            if (!request)
                return 0;
            if (*request == InstanceRequest::Open) {
                gui_.Post([this] { OnInstanceRequest(InstanceRequest::Open); });
                return 0;
            }
            return gui_.Send([this] {
                OnInstanceRequest(InstanceRequest::Kill);
                return intptr_t{0};
            });
        });
    setWindowTitle(Q(Lookup()(u"IDS_MAIN_CAPTION")));
    events_.CreateInBackground();
    setup_.shared->colourKeysMode = 0;
    view_->CaptionModeSwitch();
    // Qt asks every new widget to polish itself (style, palette, fonts) as soon as the event loop
    // runs; a window that starts in the tray has its controls polished when it is first shown.
    for (QWidget* child : findChildren<QWidget*>())
        QCoreApplication::removePostedEvents(child, QEvent::PolishRequest);
    QCoreApplication::removePostedEvents(this, QEvent::PolishRequest);
    gui_.Post([this] { OnInit(); });
    new BrindleBus(*this); // the session bus's interface, a child of the window
    OnLanguage(languageIndex_);
    ApplySkinLanguageTexts();
}

CKeyweaveDlg::~CKeyweaveDlg() {
    // Workers blocked in a send to this window give up now, so they can be waited for.
    gui_.Abandon();
    listener_.Stop();
    // Waits for the worker and the connection's threads; their news to this window are dropped.
    session_.reset();
    events_.Close();
}

CPngButton* CKeyweaveDlg::AddButton(int controlId) {
    auto* button = new CPngButton(this);
    button->setObjectName(QString::number(controlId));
    connect(button, &QAbstractButton::clicked, this, [this, controlId] { OnCommand(controlId); });
    controls_[controlId] = button;
    return button;
}

CPngButton* CKeyweaveDlg::Button(int controlId) const {
    auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : qobject_cast<CPngButton*>(it->second);
}

QWidget* CKeyweaveDlg::Control(int controlId) const {
    auto it = controls_.find(controlId);
    if (it != controls_.end())
        return it->second;
    return lighting_->Controls().Control(controlId);
}

CAboutDlg* CKeyweaveDlg::About() const {
    return dialogs_->About();
}

CKeyweave_DlgProfile* CKeyweaveDlg::ProfileManager() const {
    return dialogs_->ProfileManager();
}

CKeyweave_DlgUpdate* CKeyweaveDlg::UpdateDialog() const {
    return dialogs_->UpdateDialog();
}

CKeyweave_DlgRules* CKeyweaveDlg::RulesDialog() const {
    return dialogs_->RulesDialog();
}

TextLookup CKeyweaveDlg::Lookup() const {
    return setup_.language->Lookup(languageIndex_);
}

// ---- initialisation ---------------------------------------------------------------------------

void CKeyweaveDlg::MakeLightingPanel() {
    LightingPanelSetup lighting;
    lighting.userFolder = session_->Store().Folder();
    lighting.defaultUserModesFile = setup_.paths.skinFolder + "UserDengColor_3.userd";
    LightingPanelHost& host = lighting.host;
    host.showKeyColour = [this](int id, const QColor& colour) {
        if (CPngButton* button = Button(id))
            button->SetOverlay(colour, kKeyColourStrength);
    };
    host.clearKeyMarks = [this] { view_->ClearKeyMarks(); };
    host.refreshKeyButtons = [this] { view_->RefreshKeyButtons(); };
    host.selectReportRate = [this](int rate) { view_->SelectReportRate(rate); };
    host.paintingChanged = [this](bool painting) { busy_->SetPainting(painting); };
    host.modeName = [this](int code) {
        return Q(setup_.language->LookUpModeName(code, languageIndex_.load()));
    };
    lighting_ = new LightingPanel(*this, *runner_, std::move(lighting));
    lighting_->Initialise(setup_.language->ReadSkinLanguage());
    // Its changes go to the keyboard at once: during keyboard work they are not taken, as the
    // window's own clicks are not (the switch only decides what key clicks do).
    for (const auto& [id, control] : lighting_->Controls().Controls())
        if (id != lighting_ids::kSwitch && !LightingPanelControls::AlwaysShown(id)) {
            control->setProperty("takesNoInputWhileBusy", true);
            control->installEventFilter(this);
        }
    view_->reportRateWritten = [this](int rate) { lighting_->SetReportRate(rate); };
    view_->onDefaultsRestored = [this] {
        if (lighting_->LightingSwitchOn())
            lighting_->RestoreLightingDefaults();
    };
}

// ---- requests from other copies, commands -----------------------------------------------------

void CKeyweaveDlg::OnInstanceRequest(InstanceRequest request) {
    if (ended_)
        return;
    switch (request) {
    case InstanceRequest::Open:
        controller_->RunOrDefer([this] { ShowRequest(); });
        break;
    case InstanceRequest::Kill:
        controller_->RunOrDefer([this] { ExitSequence(); });
        break;
    }
}

bool CKeyweaveDlg::IsDroppedWhileBusy(int command) const {
    if (!Applying())
        return false;
    if (const MainControl* control = FindMainControl(command))
        return control->duringWrite == DuringWrite::Waits;
    // About, the tray's Open and the lighting switch's caption only show something; keys and
    // menus would change the keyboard or its image.
    return command != ids::kAbout && command != ids::kTrayOpen && command != ids::kLightingCaption;
}

void CKeyweaveDlg::FillCommandTable() {
    auto exit = [this] { RequestExit(); };
    auto apply = [this] { ApplySequence(); };
    auto flip = [this] { view_->OnFlip(); };
    auto web = [this](int n) { return [this, n] { OpenLink(webLinks_[n]); }; };
    commands_ = {
        {ids::kClose, exit},
        {ids::kTrayExit, exit},
        {ids::kHide, exit},
        {ids::kOk,
         [this] {
             ApplySequence();
             controller_->RunOrDefer([this] { hide(); });
         }},
        {ids::kCancel, [this] { hide(); }},
        {ids::kApply, apply},
        // The macro editor edits macros only; no key is opened with it.
        {ids::kMacroEditor, [this] { view_->openAssignment(0, -1, ids::kMacroEditor); }},
        {ids::kLink, [this] { OpenLink(link_); }},
        {ids::kHelp, [this] { OpenHelp(); }},
        {ids::kMinimize, [this] { showMinimized(); }},
        {ids::kFlipLeft, flip},
        {ids::kFlipRight, flip},
        {ids::kDefaultProfile, [this] { view_->OnDefaultProfile(); }},
        {ids::kButtonMenu, [this] { ShowButtonMenu(); }},
        {ids::kModeSwitch, [this] { view_->OnModeSwitch(); }},
        {ids::kFn,
         [this] {
             if (lighting_->PaintsKeys())
                 lighting_->PaintKey(ids::kFn);
         }},
        {ids::kWeb1, web(0)},
        {ids::kWeb2, web(1)},
        {ids::kWeb3, web(2)},
        {ids::kTrayOpen, [this] { ShowRequest(); }},
        {ids::kAbout, [this] { OpenAbout(); }},
        {ids::kImport, [this] { fileActions_->Import(); }},
        {ids::kExport, [this] { fileActions_->Backup(); }},
        {ids::kProfileManager, [this] { OpenProfileManager(); }},
        {ids::kProfileMenu, [this] { ShowProfileMenu(); }},
        {ids::kUpdateFirmware, [this] { OpenUpdateDialog(); }},
        {ids::kUndoWrite, [this] { controller_->UndoLastWrite(); }},
        {ids::kAppRules, [this] { OpenRulesDialog(); }},
    };
    for (int n = 0; n < 3; ++n)
        commands_[KeyboardView::kProfileButtons[n]] = [this, n] { RequestProfile(n); };
    for (int n = 0; n < 4; ++n)
        commands_[KeyboardView::kReportRateButtons[n]] = [this, n] { view_->OnReportRate(n); };
    // The tray's Stop and the indicators have no entry: they do nothing at all.
}

void CKeyweaveDlg::OnCommand(int id) {
    if (ended_)
        return;
    if (id == ids::kClose || id == ids::kTrayExit || id == ids::kHide) {
        RequestExit(); // asks about pending edits even while the keyboard is being written
        return;
    }
    if (IsDroppedWhileBusy(id)) {
        // A click is taken when it is made or not at all: replayed later it would act on a
        // keyboard the user no longer sees.
        busy_->ClickDropped();
        return;
    }
    if (view_->IsViewCommand(id)) {
        // While key clicks paint, the key buttons paint their key; the extra keys keep opening
        // their assignment.
        if (lighting_->PaintsKeys() && view_->ExtraKeyNumber(id) < 0)
            lighting_->PaintKey(id);
        else
            view_->OnKeyClick(id);
        return;
    }
    if (id >= kProfileMenuDefault && id <= kProfileMenuLastCommand) {
        switcher_->SwitchProfile(ProfileOfMenuCommand(id));
        return;
    }
    if (auto handler = commands_.find(id); handler != commands_.end())
        handler->second();
}

void CKeyweaveDlg::OpenLink(const QString& address) {
    if (!address.isEmpty())
        setup_.openDocument(address.toStdString());
}

void CKeyweaveDlg::OnInit() {
    // Lights off while the desktop is locked or idle (brings back what an earlier run left dark).
    connect(this, &CKeyweaveDlg::keyboardAttached, idleLights_.get(), &IdleLights::KeyboardArrived);
    idleLights_->Start();
    // Without a tray host the icon is never drawn, so it is not made.
    const QIcon icon = tray_->trayAvailable() ? ProgramIcon(TrayPicture::NoKeyboard) : QIcon();
    if (tray_->Create(this, Q(Lookup()(u"IDS_KEYBOARD_TRAY_DESC")), icon, ids::kTrayIconId,
                      {{ids::kTrayOpen, QStringLiteral("Open")},
                       {ids::kAbout, QStringLiteral("About")},
                       {ids::kTrayExit, QStringLiteral("Exit")}})) {
        tray_->SetSingleClickCommand(ids::kProfileMenu);
        tray_->SetMenuCallback([this](QMenu& menu) {
            SetMenuTexts(menu, MenuKind::Tray);
            AddLanguageMenu(menu);
            AutostartMenuItem::AddTo(menu, ids::kTrayExit, Lookup(),
                                     setup_.paths.programFolder + setup_.paths.programFileName,
                                     *setup_.messages);
            IdleLightsMenuItem::AddTo(menu, ids::kTrayExit, Lookup(), *idleLights_);
        });
    }
    trayPicture_ = TrayPicture::NoKeyboard;
    // The fast-switch menu and the profile manager button's caption.
    switcher_->BuildProfileMenu(true);
    appSwitcher_->Start();
    trayStepDone_ = true;
    session_->SetWindowReady();
    hide();
    // Hidden in the tray: nothing of the skin's pictures is needed until the window shows.
    ReleaseMainPictures();
    // The footprint benchmark's mark: the tray step has run and the window is hidden.
    if (std::getenv("BRINDLE_TRAY_READY") != nullptr)
        std::fputs("tray-ready\n", stderr);
}

void CKeyweaveDlg::SetMenuTexts(QMenu& menu, MenuKind kind) {
    const TextLookup lookup = Lookup();
    for (QAction* action : menu.actions())
        for (const MenuText& text : kMenuTexts)
            if (text.command == action->data().toInt())
                action->setText(Q(lookup(kind == MenuKind::Tray ? text.trayKey : text.buttonKey)));
}

void CKeyweaveDlg::ShowButtonMenu() {
    QMenu menu(this);
    for (int command :
         {ids::kImport, ids::kExport, ids::kUndoWrite, ids::kUpdateFirmware, ids::kAppRules}) {
        QAction* action = menu.addAction(QString());
        action->setData(command);
        // Only a listing of a small folder: cheap enough for the GUI thread.
        if (command == ids::kUndoWrite)
            action->setEnabled(!session_->History().List().empty());
    }
    SetMenuTexts(menu, MenuKind::Button);
    AddLanguageMenu(menu);
    if (const int chosen = Popup(menu))
        OnCommand(chosen);
}

int CKeyweaveDlg::Popup(QMenu& menu) {
    if (setup_.popupMenu)
        return setup_.popupMenu(menu);
    QAction* action = menu.exec(QCursor::pos());
    return action ? action->data().toInt() : 0;
}

void CKeyweaveDlg::AddLanguageMenu(QMenu& menu) {
    auto* languages = new LanguageMenu(
        *setup_.language, [this](int index) { OnLanguage(index); }, &menu);
    languages->SetCurrent(languageIndex_);
    // Exit stays the last item where a menu has one.
    QAction* exit = nullptr;
    for (QAction* action : menu.actions())
        if (action->data().toInt() == ids::kTrayExit)
            exit = action;
    menu.insertMenu(exit, languages);
}

// ---- showing, applying, ending ------------------------------------------------------------------

void CKeyweaveDlg::ShowRequest() {
    if (!session_->Present()) {
        std::u16string text = slots_.Resolve(TextSlot::NoKeyboard, Lookup());
        if (setup_.keyboardProblem) {
            if (const std::optional<DoctorFinding> problem = setup_.keyboardProblem()) {
                const char16_t* key =
                    problem->topic == DoctorTopic::Keyboard ? u"IDS_MAIN_NO_KEYBOARD_PARTS"
                    : problem->ruleInstalled                ? u"IDS_MAIN_NO_KEYBOARD_NODE_SEAT"
                                                            : u"IDS_MAIN_NO_KEYBOARD_NODE_ACCESS";
                QString cause = Q(Lookup()(key));
                cause.replace(QStringLiteral("%s"), QString::fromStdString(problem->node));
                text += u"\n\n" + cause.toStdU16String();
            }
        }
        setup_.messages->ShowInfo(text);
        return;
    }
    // A taskbar entry while shown; the tray alone while hidden.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    showNormal();
    raise();
    activateWindow();
}

void CKeyweaveDlg::ApplySequence(KeyboardWrite write, Profiles profiles,
                                 std::function<void(bool applied)> after) {
    controller_->Apply(write, profiles, std::move(after));
}

void CKeyweaveDlg::RequestExit() {
    controller_->RequestExit();
}

void CKeyweaveDlg::ExitSequence() {
    controller_->Exit();
}

void CKeyweaveDlg::CloseWindows() {
    hide();
    dialogs_->CloseAll();
    if (setup_.instanceMutex)
        setup_.instanceMutex->Close();
    events_.Close();
    tray_->Delete();
    trayPicture_.reset();
    SetApplyButton(false);
}

void CKeyweaveDlg::OpenAbout() {
    dialogs_->OpenAbout();
}

void CKeyweaveDlg::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Escape closes the window.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_F1:
        OpenHelp();
        return;
    default:
        CBaseDialog::keyPressEvent(event);
    }
}

bool CKeyweaveDlg::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: // pictures take their click here
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (Applying() && watched->property("takesNoInputWhileBusy").toBool()) {
            busy_->ClickDropped();
            return true;
        }
        break;
    default:
        break;
    }
    return CBaseDialog::eventFilter(watched, event);
}

void CKeyweaveDlg::changeEvent(QEvent* event) {
    CBaseDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && trayStepDone_)
        controller_->CheckKeyboardProfile();
}

void CKeyweaveDlg::closeEvent(QCloseEvent* event) {
    // The desktop's close goes to the tray, like Cancel; Close and Exit end the program.
    event->ignore();
    if (!ended_)
        hide();
}

} // namespace brindle
