#include "gui/mainwnd/CKeyweaveDlg.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <future>
#include <vector>

#include "core/app/DetachedProgram.h"
#include "core/app/InstanceMutex.h"
#include "core/app/KeyTooltipText.h"
#include "core/app/KeyViewTable.h"
#include "core/config/FactoryKeyTable.h"
#include "core/config/ProfileFile.h"
#include "core/profiles/SessionProfileKeyboard.h"
#include "core/skin/SkinKeys.h"
#include "gui/app/QtFileChooser.h"
#include "gui/app/QtTranslations.h"
#include "gui/dialogs/AppProfileSwitcher.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"
#include "gui/dialogs/CompositeLauncher.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/AutostartMenuItem.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/mainwnd/LanguageMenu.h"
#include "gui/mainwnd/LightingPanelControls.h"
#include "gui/mainwnd/MainWindowAccessibility.h"
#include "gui/mainwnd/ProfileFileActions.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAddress.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

namespace {

constexpr int kFirstProfileMenuItem = kProfileMenuDefault;
constexpr int kLastProfileMenuItem = kProfileMenuLastCommand;

// The busy indicator shows its next frame this often.
constexpr std::chrono::milliseconds kBusyFramePeriod{50};

// Per-key colours are laid over the key pictures at half strength: the key's colour and its
// picture each give half of every shown pixel, so the key's legend stays readable.
constexpr int kKeyColourStrength = 50;

// The "SCREEN" keys of the web buttons' addresses, in the order of kWebButtons.
const char* const kWebAddressKeys[] = {"Web1", "Web2", "Web3"};

// Menu texts by command, for the tray menu and the button menu.
std::u16string_view MenuTextKey(int command, bool trayMenu) {
    switch (command) {
    case ids::kTrayOpen:
        return u"IDS_POP_UP_MENU_OPEN";
    case ids::kAbout:
        return trayMenu ? u"IDS_POP_UP_MENU_ABOUT" : u"IDS_BUTTON_MENU_ABOUT";
    case ids::kTrayExit:
        return u"IDS_POP_UP_MENU_EXIT";
    case ids::kTrayStop:
        return u"IDS_POP_UP_MENU_STOP";
    case ids::kImport:
        return u"IDS_BUTTON_MENU_IMPORT";
    case ids::kExport:
        return u"IDS_BUTTON_MENU_EXPORT";
    case ids::kUpdateFirmware:
        return u"IDS_BUTTON_MENU_UPDATE";
    case ids::kUndoWrite:
        return u"IDS_BUTTON_MENU_UNDO";
    case ids::kAppRules:
        return u"IDS_BUTTON_MENU_RULES";
    case ids::kHide:
        return u"IDS_BUTTON_MENU_HIDE";
    default:
        return {};
    }
}

// The name of a history operation in the undo question.
std::u16string_view HistoryOperationTextKey(KeyboardWrite write) {
    switch (write) {
    case KeyboardWrite::Import:
        return u"IDS_HISTORY_OP_IMPORT";
    case KeyboardWrite::Defaults:
        return u"IDS_HISTORY_OP_DEFAULTS";
    case KeyboardWrite::ProfileManager:
        return u"IDS_HISTORY_OP_PROFILES";
    case KeyboardWrite::Restore:
        return u"IDS_HISTORY_OP_RESTORE";
    case KeyboardWrite::Assign:
    case KeyboardWrite::MacroSet:
    case KeyboardWrite::MacroDelete:
        return u"IDS_HISTORY_OP_COMMAND_LINE";
    case KeyboardWrite::Apply:
        break;
    }
    return u"IDS_HISTORY_OP_APPLY";
}

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// A link button's tooltip: what the program's help page is for, any other address as it reads.
QString LinkTooltip(const QString& target, const ProgramPaths& paths, const TextLookup& lookup) {
    return SkinAddressTooltip(target, QString::fromStdString(paths.helpFolder + "index.html"),
                              Q(lookup(u"IDS_MAIN_HELP_PROMPT")));
}

// Puts `value` in place of the first "%s" of `text` (a translation without one stays as it is).
void FillNextPlaceholder(QString& text, const QString& value) {
    const qsizetype at = text.indexOf(QStringLiteral("%s"));
    if (at >= 0)
        text.replace(at, 2, value);
}

} // namespace

// The session's news, handed from its threads to the GUI thread.
class CKeyweaveDlg::SessionNews : public SessionEvents {
public:
    explicit SessionNews(CKeyweaveDlg& window) : window_(window) {}
    void KeyboardAttached(int activeProfile, bool) override {
        Post([activeProfile](CKeyweaveDlg& w) { w.OnKeyboardAttached(activeProfile); });
    }
    void KeyboardRemoved() override {
        Post([](CKeyweaveDlg& w) { w.OnKeyboardRemoved(); });
    }
    void ShowRequested() override {
        Post([](CKeyweaveDlg& w) { w.RunOrDefer([&w] { w.ShowRequest(); }); });
    }
    void BankChanged(int) override {
        Post([](CKeyweaveDlg& w) { w.view_->OnBankChanged(); });
    }
    void ProfileChangedOnKeyboard(int activeProfile) override {
        Post([activeProfile](CKeyweaveDlg& w) { w.OnProfileChangedOnKeyboard(activeProfile); });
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

CKeyweaveDlg::CKeyweaveDlg(MainWindowSetup setup, QWidget* parent)
    : CBaseDialog(ids::kMainDialog, parent, QString::fromStdString(setup.paths.mainSkinFile),
                  QString::fromStdString(setup.paths.skinFolder)),
      setup_(std::move(setup)), gui_(this), rulesStore_(kRulesKeyPath) {
    if (!setup_.exitProcess)
        setup_.exitProcess = [](int code) { std::exit(code); };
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
    workerMessages_ = std::make_unique<GuiThreadMessages>(*setup_.messages, gui_);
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
    busy_ = new QLabel(this);
    busy_->setObjectName(QString::number(ids::kBusyPicture));
    busy_->hide();
    controls_[ids::kBusyPicture] = busy_;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setStyleSheet(QStringLiteral(
        "QLabel { color: #FFD27A; background: rgba(0, 0, 0, 150); padding: 1px 4px; }"));
    status_->hide();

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

    busyTimer_.setInterval(kBusyFramePeriod);
    connect(&busyTimer_, &QTimer::timeout, this, [this] {
        if (!ended_)
            AnimateBusy();
    });
    // Short work never flashes the indicator: it shows once the work has run this long.
    busyShowTimer_.setSingleShot(true);
    busyShowTimer_.setInterval(static_cast<int>(setup_.busyShowDelay.count()));
    connect(&busyShowTimer_, &QTimer::timeout, this, [this] {
        busyFrame_ = 0;
        busy_->setPixmap(BusyPicture(0));
        busy_->show();
        busy_->raise();
        busyTimer_.start();
    });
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
    return lighting_ ? lighting_->Controls().Control(controlId) : nullptr;
}

CAboutDlg* CKeyweaveDlg::About() const {
    return about_.data();
}

TextLookup CKeyweaveDlg::Lookup() const {
    return setup_.language->Lookup(languageIndex_);
}

QIcon CKeyweaveDlg::ProgramIcon(TrayPicture picture) const {
    const QString folder = QString::fromStdString(setup_.paths.programFolder) + "icons/";
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = folder + QString::number(static_cast<int>(picture)) + suffix;
        if (QFile::exists(path))
            return QIcon(path);
    }
    return QIcon::fromTheme(QStringLiteral("input-keyboard"));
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
    host.paintingChanged = [this](bool painting) {
        painting_ = painting;
        ShowStatus();
    };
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

bool CKeyweaveDlg::Initialise() {
    // The window starts hidden in the tray: its pictures are decoded when it is first shown.
    if (LoadSkin(SkinDecode::WhenShown) != SkinResult::Loaded) {
        // The program ends quietly as before (exit code 0), but a person can see what is wrong.
        std::fprintf(stderr, "brindle: the skin cannot be used: %s cannot be read\n",
                     SkinError().toLocal8Bit().constData());
        setup_.exitProcess(0);
        return false;
    }
    languageIndex_ = setup_.language->GetLanguageIndex();

    // Without the device service there is nothing this program can do.
    news_ = std::make_unique<SessionNews>(*this);
    SessionSettings settings;
    settings.programFolder = setup_.paths.programFolder;
    settings.userFolder = setup_.userFolder;
    settings.exchange = setup_.exchange;
    settings.connection = setup_.connection;
    if (setup_.shared->autoShowDone.load())
        settings.connection.startedHidden = true;
    Language* language = setup_.language;
    settings.lookUp = [this, language] { return language->Lookup(languageIndex_.load()); };
    settings.messages = workerMessages_.get();
    session_ = KeyboardSession::Open(settings, news_.get());
    if (!session_) {
        setup_.exitProcess(0);
        return false;
    }
    runner_ = std::make_unique<SessionRunner>(*session_, this);
    ProfileFileActionsSetup files;
    files.files = setup_.files;
    files.messages = setup_.messages;
    files.lookup = [this] { return Lookup(); };
    files.runOrDefer = [this](std::function<void()> work) { RunOrDefer(std::move(work)); };
    files.ended = [this] { return ended_; };
    files.imageChanged = [this] {
        view_->RefreshKeyButtons();
        view_->RefreshLightFlags();
    };
    files.importFinished = [this] { emit applyFinished(); };
    fileActions_ = std::make_unique<ProfileFileActions>(*session_, *runner_, std::move(files));
    CreateProfileParts();
    CreateAppProfileParts();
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
    PlaceControl(busy_, "CONTROL_JDTStatic");
    busy_->hide();
    // The status line: where the skin puts it, else along the window's lower edge.
    if (PlaceControl(status_, "CONTROL_StatusText").IsParked())
        status_->setGeometry(16, height() - 32, std::max(200, width() / 2), 20);
    status_->hide();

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
    OnLanguage(languageIndex_);
    ApplySkinLanguageTexts();
    return true;
}

void CKeyweaveDlg::EnsureMainPictures() {
    if (picturesLoaded_)
        return;
    picturesLoaded_ = true;
    // Each full-window picture is the skin picture at its natural size, opaque (a picture with
    // transparency is laid on black), or a black surface of the client size where the file is
    // missing or broken; a button cut beyond a picture draws only the part inside it. The files
    // are decoded on worker threads. The background is the normal picture in the default skin:
    // then both share one copy of the pixels, as the second set of state pictures shares the
    // first one's.
    const QSize clientSize = size();
    const QString backgroundName = QString::fromStdString(Layout().MainPicture());
    auto decode = [this, clientSize](const char* name) {
        QImage picture = ReadSkinImage(SkinPath(QString::fromLatin1(name)));
        if (picture.isNull()) {
            QImage black(clientSize, QImage::Format_RGB32);
            black.fill(Qt::black);
            return black;
        }
        if (!picture.hasAlphaChannel())
            return std::move(picture).convertToFormat(QImage::Format_RGB32);
        QImage surface(picture.size(), QImage::Format_RGB32);
        surface.fill(Qt::black);
        QPainter(&surface).drawImage(QPoint(0, 0), picture);
        return surface;
    };
    const char* const files[] = {"main_normal.jpg",  "main_over.jpg", "main_down.jpg",
                                 "main_disable.jpg", "Arrow.jpg",     "main_color0.jpg",
                                 "main_color1.jpg"};
    QPixmap* targets[] = {&pictures_.normal,  &pictures_.over,  &pictures_.down,
                          &pictures_.disable, &pictures_.arrow, &pictures_.colour0,
                          &pictures_.colour1};
    // The other pictures are decoded on their threads while the background is decoded here.
    std::vector<std::future<QImage>> surfaces(std::size(files));
    size_t shared = std::size(files);
    for (size_t i = 0; i < std::size(files); ++i) {
        if (shared == std::size(files) &&
            backgroundName.compare(QLatin1String(files[i]), Qt::CaseInsensitive) == 0)
            shared = i;
        else
            surfaces[i] = std::async(std::launch::async, decode, files[i]);
    }
    if (shared < std::size(files)) {
        if (EnsureBackground() && !Background().hasAlphaChannel())
            *targets[shared] = Background();
        else
            *targets[shared] = QPixmap::fromImage(decode(files[shared]));
    } else {
        EnsureBackground();
    }
    for (size_t i = 0; i < surfaces.size(); ++i)
        if (surfaces[i].valid())
            *targets[i] = QPixmap::fromImage(surfaces[i].get());
    pictures_.normal2 = pictures_.normal;
    pictures_.over2 = pictures_.over;
    pictures_.down2 = pictures_.down;
    pictures_.disable2 = pictures_.disable;
}

void CKeyweaveDlg::ReleaseMainPictures() {
    // The buttons keep pointing at the (now empty) pictures; the next paint decodes them again.
    pictures_ = MainPictures{};
    picturesLoaded_ = false;
    ReleaseBackground();
#ifdef __GLIBC__
    // The pictures were decoded on other threads, into other allocation arenas: hand every
    // free page back, or a hidden window would keep its shown size.
    malloc_trim(0);
#endif
}

void CKeyweaveDlg::EnsureNumberBoxes() {
    // The colour value's number boxes are never shown, and a line edit is costly to make (it
    // sets up the fonts): a window that stays in the tray never needs them.
    if (controls_.count(ids::kColourRed) != 0)
        return;
    const std::pair<int, const char*> boxes[] = {{ids::kColourRed, "COLOR_R"},
                                                 {ids::kColourGreen, "COLOR_G"},
                                                 {ids::kColourBlue, "COLOR_B"}};
    for (const auto& [id, skinKey] : boxes) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->hide();
        PlaceControl(edit, skinKey);
        if (lighting_)
            LightingPanel::LimitNumberBox(edit);
        controls_[id] = edit;
    }
}

void CKeyweaveDlg::showEvent(QShowEvent* event) {
    // The icons are drawn by the SVG engine, a library of its own: a window that stays in the
    // tray without a tray host never loads it.
    if (!testAttribute(Qt::WA_SetWindowIcon))
        setWindowIcon(ProgramIcon(TrayPicture::NoKeyboard));
    EnsureNumberBoxes();
    EnsureMainPictures();
    CBaseDialog::showEvent(event);
}

void CKeyweaveDlg::hideEvent(QHideEvent* event) {
    CBaseDialog::hideEvent(event);
    ReleaseMainPictures();
}

void CKeyweaveDlg::paintEvent(QPaintEvent* event) {
    // A hidden window is drawn too when it is grabbed.
    EnsureMainPictures();
    CBaseDialog::paintEvent(event);
}

void CKeyweaveDlg::LayoutWindowButtons() {
    const MainPictures& p = pictures_;
    const QColor text(0xE6, 0xE9, 0xEF), hot(0xFF, 0xFF, 0xFF), pressed(0x9F, 0xD0, 0xFF),
        disabled(0x6B, 0x72, 0x80);
    const QString face = QStringLiteral("Arial Unicode MS");
    const TextLookup lookup = Lookup();
    for (const MainControl& c : kMainControls) {
        CPngButton* button = Button(c.id);
        if (c.look == ControlLook::LockIndicator)
            PlacePictureButton(button, c.skinKey, &p.normal, &p.normal, &p.normal, &p.normal,
                               &p.over);
        else
            PlacePictureButton(button, c.skinKey, &p.normal, &p.over, &p.down, &p.normal,
                               &p.disable);
        switch (c.look) {
        case ControlLook::Caption10:
            button->SetText(true, 10, face, text, hot, pressed, disabled);
            break;
        case ControlLook::Caption8:
            button->SetText(true, 8, face, text, hot, pressed, disabled);
            break;
        case ControlLook::Version:
            button->setEnabled(false);
            button->SetText(true, 8, QStringLiteral("Verdana"), text, hot, pressed, disabled);
            button->setText(QString());
            break;
        case ControlLook::Picture:
        case ControlLook::LockIndicator:
            break;
        }
        if (c.tooltipKey != nullptr)
            button->SetTooltip(Q(lookup(c.tooltipKey)), true);
        if (c.id == ids::kLink) {
            button->SetTooltip(LinkTooltip(link_, setup_.paths, lookup), true);
            button->setVisible(!link_.isEmpty());
        }
        if (c.id == ids::kFlipRight)
            view_->ApplyFlip(); // the flip group is placed: show the stored flip
    }
    // The arrows are placed when their flip button paints; the web buttons draw themselves.
    Button(ids::kArrowLeft)->hide();
    Button(ids::kArrowRight)->hide();
    for (const MainControl& c : kWebButtons) {
        CPngButton* web = Button(c.id);
        SkinRect r = PlaceControl(web, c.skinKey);
        const QString& address = webLinks_[c.id - ids::kWeb1];
        web->SetTooltip(LinkTooltip(address, setup_.paths, lookup), true);
        web->setVisible(!r.IsParked() && !address.isEmpty());
    }
}

void CKeyweaveDlg::ApplySkinLanguageTexts() {
    const SkinLanguageTexts texts = setup_.language->ReadSkinLanguageTexts();
    slots_.Set(TextSlot::MinimizePrompt, texts.minimizePrompt);
    slots_.Set(TextSlot::MenuPrompt, texts.menuPrompt);
    slots_.Set(TextSlot::ClosePrompt, texts.closePrompt);
    Button(ids::kMinimize)->SetTooltip(Q(texts.minimizePrompt), true);
    Button(ids::kButtonMenu)->SetTooltip(Q(texts.menuPrompt), true);
    Button(ids::kClose)->SetTooltip(Q(texts.closePrompt), true);
}

// ---- the session's news -----------------------------------------------------------------------

void CKeyweaveDlg::SetTrayPicture(TrayPicture picture) {
    if (ended_ || trayPicture_ == picture)
        return;
    trayPicture_ = picture;
    if (tray_->Added())
        tray_->SetIcon(ProgramIcon(picture));
}

void CKeyweaveDlg::SetApplyButton(bool pending) {
    if (CPngButton* apply = Button(ids::kApply))
        apply->setEnabled(pending);
    if (appSwitcher_)
        appSwitcher_->ConditionsChanged();
}

void CKeyweaveDlg::EnableApply() {
    if (session_)
        session_->MarkChanged();
    SetApplyButton(true);
}

void CKeyweaveDlg::OnBusy(bool busy) {
    if (busy) {
        if (!busy_->isVisibleTo(this) && !busyShowTimer_.isActive())
            busyShowTimer_.start();
        return;
    }
    busyShowTimer_.stop();
    busyTimer_.stop();
    busy_->hide();
    clickDropped_ = false;
    ShowStatus();
    if (session_)
        SetApplyButton(session_->ApplyPending());
    if (exitWhenIdle_) {
        ExitSequence();
        return;
    }
    RunDeferred();
}

QString CKeyweaveDlg::StatusText() const {
    return status_->isVisibleTo(const_cast<CKeyweaveDlg*>(this)) ? status_->text() : QString();
}

void CKeyweaveDlg::ShowStatus() {
    const char16_t* key = clickDropped_ ? u"IDS_MAIN_STATUS_BUSY"
                          : painting_   ? u"IDS_MAIN_STATUS_PAINTING"
                                        : nullptr;
    if (key == nullptr) {
        status_->hide();
        return;
    }
    status_->setText(Q(Lookup()(key)));
    status_->show();
    status_->raise();
}

bool CKeyweaveDlg::BusyVisible() const {
    return busy_->isVisibleTo(const_cast<CKeyweaveDlg*>(this));
}

// ---- messages, commands, timers ----------------------------------------------------------------

void CKeyweaveDlg::OnInstanceRequest(InstanceRequest request) {
    if (ended_)
        return;
    switch (request) {
    case InstanceRequest::Open:
        RunOrDefer([this] { ShowRequest(); });
        break;
    case InstanceRequest::Kill:
        RunOrDefer([this] { ExitSequence(); });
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

void CKeyweaveDlg::RunOrDefer(std::function<void()> work) {
    if (Applying())
        deferred_.push_back(std::move(work));
    else
        work();
}

void CKeyweaveDlg::RunDeferred() {
    while (!deferred_.empty() && !Applying() && !ended_) {
        auto work = std::move(deferred_.front());
        deferred_.pop_front();
        work();
    }
}

void CKeyweaveDlg::OnCommand(int id) {
    if (ended_)
        return;
    if (id == ids::kClose || id == ids::kTrayExit || id == ids::kHide) {
        RequestExit();
        return;
    }
    if (IsDroppedWhileBusy(id)) {
        // A click is taken when it is made or not at all: replayed later it would act on a
        // keyboard the user no longer sees.
        clickDropped_ = true;
        ShowStatus();
        return;
    }
    if (view_->IsViewCommand(id)) {
        // While key clicks paint, the key buttons paint their key; the extra keys keep opening
        // their assignment.
        if (lighting_ && lighting_->PaintsKeys() && view_->ExtraKeyNumber(id) < 0)
            lighting_->PaintKey(id);
        else
            view_->OnKeyClick(id);
        return;
    }
    for (int n = 0; n < 3; ++n)
        if (id == KeyboardView::kProfileButtons[n])
            return RequestProfile(n);
    for (int n = 0; n < 4; ++n)
        if (id == KeyboardView::kReportRateButtons[n])
            return view_->OnReportRate(n);
    if (id >= kFirstProfileMenuItem && id <= kLastProfileMenuItem) {
        if (switcher_)
            switcher_->SwitchProfile(ProfileOfMenuCommand(id));
        return;
    }
    switch (id) {
    case ids::kOk:
        ApplySequence();
        RunOrDefer([this] { hide(); });
        break;
    case ids::kCancel:
        hide();
        break;
    case ids::kApply:
        ApplySequence();
        break;
    case ids::kMacroEditor:
        // The macro editor edits macros only; no key is opened with it.
        if (view_->openAssignment)
            view_->openAssignment(0, -1, ids::kMacroEditor);
        break;
    case ids::kLink:
        if (!link_.isEmpty())
            setup_.openDocument(link_.toStdString());
        break;
    case ids::kHelp:
        OpenHelp();
        break;
    case ids::kMinimize:
        showMinimized();
        break;
    case ids::kFlipLeft:
    case ids::kFlipRight:
        view_->OnFlip();
        break;
    case ids::kDefaultProfile:
        view_->OnDefaultProfile();
        break;
    case ids::kButtonMenu:
        ShowButtonMenu();
        break;
    case ids::kModeSwitch:
        view_->OnModeSwitch();
        break;
    case ids::kFn:
        if (lighting_ && lighting_->PaintsKeys())
            lighting_->PaintKey(ids::kFn);
        break;
    case ids::kWeb1:
    case ids::kWeb2:
    case ids::kWeb3:
        if (!webLinks_[id - ids::kWeb1].isEmpty())
            setup_.openDocument(webLinks_[id - ids::kWeb1].toStdString());
        break;
    case ids::kTrayOpen:
        ShowRequest();
        break;
    case ids::kAbout:
        OpenAbout();
        break;
    case ids::kImport:
        ImportProfileFile();
        break;
    case ids::kExport:
        BackupProfileFile();
        break;
    case ids::kProfileManager:
        OpenProfileManager();
        break;
    case ids::kProfileMenu:
        ShowProfileMenu();
        break;
    case ids::kUpdateFirmware:
        OpenUpdateDialog();
        break;
    case ids::kUndoWrite:
        UndoLastWrite();
        break;
    case ids::kAppRules:
        OpenRulesDialog();
        break;
    default:
        // The tray's Stop and the indicators: nothing at all.
        break;
    }
}

void CKeyweaveDlg::AnimateBusy() {
    busyFrame_ = (busyFrame_ + 1) % 10;
    busy_->setPixmap(BusyPicture(busyFrame_));
}

const QPixmap& CKeyweaveDlg::BusyPicture(int frame) {
    // Read when the indicator first runs: most starts never show it.
    if (!busyFramesRead_) {
        for (int i = 0; i < 10; ++i)
            busyFrames_[i] = LoadSkinBitmap(SkinPath(QStringLiteral("jdt%1.bmp").arg(i + 1)));
        busyFramesRead_ = true;
    }
    return busyFrames_[frame];
}

void CKeyweaveDlg::OnProfileChangedOnKeyboard(int activeProfile) {
    // The keyboard's profile key: the window follows the keyboard once its work is done.
    RunOrDefer([this, activeProfile] { FollowKeyboardProfile(activeProfile); });
}

void CKeyweaveDlg::OnInit() {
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
        });
    }
    trayPicture_ = TrayPicture::NoKeyboard;
    // The fast-switch menu and the profile manager button's caption.
    if (switcher_)
        switcher_->BuildProfileMenu(true);
    if (appSwitcher_)
        appSwitcher_->Start();
    initialised_ = true;
    if (session_)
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
    for (QAction* action : menu.actions()) {
        std::u16string_view key = MenuTextKey(action->data().toInt(), kind == MenuKind::Tray);
        if (!key.empty())
            action->setText(Q(lookup(key)));
    }
}

void CKeyweaveDlg::ShowButtonMenu() {
    QMenu menu(this);
    for (int command :
         {ids::kImport, ids::kExport, ids::kUndoWrite, ids::kUpdateFirmware, ids::kAppRules}) {
        QAction* action = menu.addAction(QString());
        action->setData(command);
        // Only a listing of a small folder: cheap enough for the GUI thread.
        if (command == ids::kUndoWrite)
            action->setEnabled(session_ && !session_->History().List().empty());
    }
    SetMenuTexts(menu, MenuKind::Button);
    AddLanguageMenu(menu);
    int chosen = 0;
    if (setup_.popupMenu) {
        chosen = setup_.popupMenu(menu);
    } else {
        QAction* action = menu.exec(QCursor::pos());
        chosen = action ? action->data().toInt() : 0;
    }
    if (chosen)
        OnCommand(chosen);
}

void CKeyweaveDlg::OnKeyboardAttached(int activeProfile) {
    RunOrDefer([this, activeProfile] {
        SetApplyButton(session_->ApplyPending());
        view_->MarkProfileButtons(activeProfile);
        // The lighting panel only takes away colour marks: the keys' assigned look stays.
        lighting_->OnKeyboardAttached(activeProfile); // the report rate comes with it
        view_->RefreshKeyButtons();
        view_->RefreshLightFlags();
        if (switcher_)
            switcher_->FollowKeyboard();
        if (appSwitcher_)
            appSwitcher_->KeyboardArrived();
        emit keyboardAttached();
    });
}

void CKeyweaveDlg::OnKeyboardRemoved() {
    if (about_)
        about_->close();
    // The profile manager and the key assignment close as if cancelled (the update dialog
    // stays: the keyboard leaves for its updater).
    if (profileDlg_ && profileDlg_->isVisible())
        profileDlg_->reject();
    CancelCompositeDialog();
    hide();
    UpdateTrayTooltip(); // no profile to name
    emit keyboardRemoved();
}

void CKeyweaveDlg::OnLanguage(int index) {
    if (index < 0 || index > 9)
        index = 0;
    languageIndex_ = index;
    // Qt's own texts first: message boxes raised from here on speak the new language.
    UseQtTranslations(index);
    const TextLookup lookup = setup_.language->Lookup(index);
    if (about_)
        about_->ApplyLanguage(lookup);
    ApplyLanguageToCompositeDialog(lookup);
    for (const MainControl& c : kMainControls)
        if (c.captionKey != nullptr)
            Button(c.id)->setText(Q(lookup(c.captionKey)));
    if (lighting_)
        lighting_->ApplyLanguage(lookup);
    NameMainWindowControls([this](int id) { return Button(id); },
                           lighting_ ? &lighting_->Controls() : nullptr, lookup);
    view_->CaptionModeSwitch();
    if (switcher_ && initialised_)
        switcher_->BuildProfileMenu(false);
    if (profileDlg_)
        profileDlg_->ApplyLanguage(lookup);
    if (updateDlg_)
        updateDlg_->ApplyLanguage(lookup);
    if (rulesDlg_)
        rulesDlg_->ApplyLanguage(lookup);
    UpdateTrayTooltip();
    Button(ids::kHelp)->SetTooltip(Q(lookup(u"IDS_MAIN_HELP_PROMPT")), true);
    Button(ids::kLink)->SetTooltip(LinkTooltip(link_, setup_.paths, lookup), true);
    if (initialised_)
        view_->RefreshKeyButtons(); // the key tooltips name keys and assignments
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
    if (!session_ || !session_->Present()) {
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
    if (!runner_ || ended_)
        return;
    // Runs after whatever the worker has queued; with nothing pending it only shows the busy
    // indicator and writes nothing.
    runner_->Run(
        [write, profiles](KeyboardSession& s) { return s.Apply(profiles, write); },
        [this, after = std::move(after)](WriteOutcome outcome) {
            if (outcome.ran && !ended_) {
                // The write started from a fresh read of the keyboard: the keys show what it
                // holds now, changes made by others included.
                view_->RefreshKeyButtons();
                view_->RefreshLightFlags();
            }
            if (outcome.ran && !outcome.Applied() && outcome.messageKeys.empty() && !ended_) {
                // The edits stay pending: Apply stays enabled for another try.
                const std::u16string text = Lookup()(u"IDS_MAIN_APPLY_FAILED");
                const std::string meaning = outcome.snapshotSaved || !Succeeded(outcome.keyboard)
                                                ? ResultMeaning(outcome.keyboard)
                                                : "the snapshot file could not be saved";
                QString shown = Q(text);
                shown.replace(QStringLiteral("%s"), QString::fromStdString(meaning));
                setup_.messages->ShowInfo(shown.toStdU16String());
            }
            if (after && !ended_)
                after(!outcome.ran || outcome.Applied());
            emit applyFinished();
        },
        Busy::Show);
}

void CKeyweaveDlg::UndoLastWrite() {
    if (!runner_ || ended_)
        return;
    const std::vector<HistoryEntry> entries = session_->History().List();
    if (entries.empty())
        return;
    const HistoryEntry entry = entries.front();
    const TextLookup lookup = Lookup();
    // "... before the %s of %s ...": what was done, then when.
    QString question = Q(lookup(u"IDS_MAIN_PROMPT_UNDO"));
    const std::optional<KeyboardWrite> write = KeyboardWriteFromName(entry.operation);
    const QString what = Q(lookup(HistoryOperationTextKey(write.value_or(KeyboardWrite::Apply))));
    FillNextPlaceholder(question, what);
    FillNextPlaceholder(question, QString::fromStdString(entry.local));
    // The restore replaces the image the window edits: say so when it holds unapplied edits.
    if (session_->ApplyPending())
        question += QStringLiteral(" ") + Q(lookup(u"IDS_MAIN_PROMPT_UNDO_PENDING"));
    if (!setup_.messages->AskYesNo(question.toStdU16String()))
        return;
    runner_->Run(
        [entry](KeyboardSession& s) { return s.Restore(entry); },
        [this](ImportOutcome outcome) {
            if (ended_)
                return;
            // The keys show what the keyboard holds now, restored or not.
            view_->RefreshKeyButtons();
            view_->RefreshLightFlags();
            if (outcome.status != ImportStatus::Written && outcome.write.messageKeys.empty()) {
                QString shown = Q(Lookup()(u"IDS_MAIN_UNDO_FAILED"));
                FillNextPlaceholder(shown,
                                    QString::fromUtf8(ResultMeaning(outcome.write.keyboard)));
                setup_.messages->ShowInfo(shown.toStdU16String());
            }
            emit applyFinished();
        },
        Busy::Show);
}

void CKeyweaveDlg::ImportProfileFile() {
    if (fileActions_)
        fileActions_->Import();
}

void CKeyweaveDlg::BackupProfileFile() {
    if (fileActions_)
        fileActions_->Backup();
}

void CKeyweaveDlg::RequestExit() {
    if (ended_)
        return;
    if (session_ && session_->ApplyPending()) {
        switch (setup_.messages->AskYesNoCancel(Lookup()(u"IDS_MAIN_CLOSE_PENDING_PROMPT"))) {
        case Answer::Cancel:
            return;
        case Answer::Yes:
            // The program ends once the keyboard has them; a failed write keeps the window open
            // with the edits still pending (the apply says why).
            ApplySequence(KeyboardWrite::Apply, Profiles::Active, [this](bool applied) {
                if (applied)
                    ExitSequence();
            });
            return;
        case Answer::No:
            break;
        }
    }
    if (Applying()) {
        // A write the keyboard is taking is finished, not cut off: the window goes now, the
        // program when the write is done.
        exitWhenIdle_ = true;
        hide();
        return;
    }
    ExitSequence();
}

void CKeyweaveDlg::ExitSequence() {
    if (ended_)
        return;
    hide();
    if (about_)
        about_->close();
    if (profileDlg_ && profileDlg_->isVisible())
        profileDlg_->reject();
    if (updateDlg_ && updateDlg_->isVisible())
        updateDlg_->reject();
    if (setup_.instanceMutex)
        setup_.instanceMutex->Close();
    events_.Close();
    tray_->Delete();
    trayPicture_.reset();
    SetApplyButton(false);
    if (session_) {
        session_->ClearChanged();
        ConfigContexts& contexts = session_->Contexts();
        {
            std::lock_guard<std::mutex> guard(contexts.live.lock);
            ReleaseContents(contexts.live);
        }
        std::lock_guard<std::mutex> guard(contexts.working.lock);
        ReleaseContents(contexts.working);
    }
    ended_ = true;
    deferred_.clear();
    emit ended();
}

// ---- profiles and the update dialog
// --------------------------------------------------------------

void CKeyweaveDlg::CreateProfileParts() {
    profileKeyboard_ = std::make_unique<SessionProfileKeyboard>(*session_);
    ProfileSwitcherSetup switcherSetup;
    switcherSetup.keyboard = profileKeyboard_.get();
    switcherSetup.messages = setup_.messages;
    switcherSetup.lookup = [this] { return Lookup(); };
    switcherSetup.editorOpen = [] { return OpenCompositeDialogs() > 0; };
    switcherSetup.userFolder = session_->Store().Folder();
    switcherSetup.switched = [this](int active) { OnProfileSwitched(active); };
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

void CKeyweaveDlg::FillDialogSetup(SkinnedDialogSetup& dialog) {
    dialog.skinFolder = QString::fromStdString(setup_.paths.skinFolder);
    dialog.lookup = [this] { return Lookup(); };
    dialog.messages = setup_.messages;
    dialog.files = setup_.files;
    dialog.keyboard = profileKeyboard_.get();
    dialog.exitProcess = setup_.exitProcess;
    dialog.openHelp = [this] { OpenHelp(); };
}

void CKeyweaveDlg::OnProfileSwitched(int activeProfile) {
    ShowActiveProfile(activeProfile);
}

void CKeyweaveDlg::RequestProfile(int profile) {
    if (!session_ || !switcher_)
        return;
    if (session_->ActiveProfile() == profile) {
        // Nothing to switch: the view shows the profile again (its lighting and rate too).
        ShowActiveProfile(profile);
        return;
    }
    switcher_->SwitchProfile(profile);
}

void CKeyweaveDlg::FollowKeyboardProfile(int activeProfile) {
    if (!session_ || ended_ || activeProfile < 0 || activeProfile > 2)
        return;
    if (!session_->ApplyPending()) {
        ShowActiveProfile(activeProfile);
        return;
    }
    // The keyboard has already switched; the edits belong to the page they were made on, which
    // the live image still holds.
    auto show = [this] {
        if (session_ && !ended_)
            ShowActiveProfile(session_->ActiveProfile());
    };
    // A second press while the question is up: its answer covers both, and `show` shows the
    // profile the keyboard runs by then.
    if (followQuestion_)
        return;
    followQuestion_ = true;
    const bool apply = setup_.messages->AskYesNo(Lookup()(u"IDS_PROFILE_KEY_PROMPT"));
    followQuestion_ = false;
    if (ended_)
        return;
    if (apply) {
        ApplySequence(KeyboardWrite::Apply, Profiles::All, [show](bool) { show(); });
        return;
    }
    // No: the window takes what the keyboard holds now.
    runner_->Run([](KeyboardSession& s) { return s.Reload(); }, [show](KeyboardResult) { show(); },
                 Busy::Show);
}

void CKeyweaveDlg::CheckKeyboardProfile() {
    if (!runner_ || ended_ || !session_ || !session_->Present() || Applying())
        return;
    const int shown = session_->ActiveProfile();
    runner_->Run(
        [](KeyboardSession& s) {
            int active = -1;
            return Succeeded(s.ReadActiveProfile(active)) ? active : -1;
        },
        [this, shown](int active) {
            if (active >= 0 && active <= 2 && active != shown && !ended_)
                RunOrDefer([this, active] { FollowKeyboardProfile(active); });
        });
}

void CKeyweaveDlg::ShowActiveProfile(int activeProfile) {
    if (!session_ || ended_)
        return;
    if (activeProfile < 0 || activeProfile > 2)
        activeProfile = session_->ActiveProfile();
    if (activeProfile >= 0 && activeProfile <= 2) {
        const bool newPage = !lighting_ || lighting_->Model().shownProfile != activeProfile;
        view_->MarkProfileButtons(activeProfile);
        if (newPage) {
            // Colour keys mode edits the light flags of one page: a new page starts outside it.
            setup_.shared->colourKeysMode = 0;
            view_->CaptionModeSwitch();
        }
        if (lighting_)
            lighting_->ShowProfile(activeProfile); // the report rate comes with it
    }
    view_->RefreshKeyButtons();
    view_->RefreshLightFlags();
    // The menu's check mark, the profile manager button's caption and the tray's tooltip.
    if (switcher_)
        switcher_->FollowKeyboard();
    SetApplyButton(session_->ApplyPending());
}

void CKeyweaveDlg::ShowProfileMenu() {
    if (!switcher_ || ended_)
        return;
    QMenu* menu = switcher_->Menu();
    if (!menu)
        return;
    // The menu belongs to the window: it comes to the foreground first when it is shown.
    if (isVisible())
        activateWindow();
    int chosen = 0;
    if (setup_.popupMenu) {
        chosen = setup_.popupMenu(*menu);
    } else {
        QAction* action = menu->exec(QCursor::pos());
        chosen = action ? action->data().toInt() : 0;
    }
    if (chosen >= kFirstProfileMenuItem && chosen <= kLastProfileMenuItem)
        OnCommand(chosen);
}

void CKeyweaveDlg::OpenProfileManager() {
    if (!profileDlg_ && switcher_) {
        ProfileDialogSetup profile;
        FillDialogSetup(profile);
        profile.profileSettings = setup_.appProfiles;
        profile.switcher = switcher_.get();
        profileDlg_ = std::make_unique<CKeyweave_DlgProfile>(profile, this);
    }
    if (profileDlg_ && !profileDlg_->isVisible())
        profileDlg_->OpenModal();
}

void CKeyweaveDlg::OpenUpdateDialog() {
    if (!updateDlg_ && profileKeyboard_) {
        UpdateDialogSetup update;
        FillDialogSetup(update);
        update.programFolder = setup_.paths.programFolder;
        updateDlg_ = std::make_unique<CKeyweave_DlgUpdate>(update, this);
    }
    if (updateDlg_ && !updateDlg_->isVisible())
        updateDlg_->OpenModal();
}

void CKeyweaveDlg::CreateAppProfileParts() {
    AppProfileSwitcherSetup follow;
    follow.switcher = switcher_.get();
    follow.rules = &rulesStore_;
    follow.editsPending = [this] { return ApplyPending(); };
    follow.dialogOpen = [this] { return DialogOpen(); };
    appSwitcher_ = std::make_unique<AppProfileSwitcher>(follow, this);
    connect(appSwitcher_.get(), &AppProfileSwitcher::heldChanged, this,
            [this] { UpdateTrayTooltip(); });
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
    QString text = Q(lookup(u"IDS_KEYBOARD_TRAY_DESC"));
    const HeldBy held = appSwitcher_ ? appSwitcher_->Held() : HeldBy::Nothing;
    if (held == HeldBy::PendingEdits)
        text += '\n' + Q(lookup(u"IDS_RULES_HELD_EDITS"));
    else if (held == HeldBy::OpenDialog)
        text += '\n' + Q(lookup(u"IDS_RULES_HELD_DIALOG"));
    // The profile the keyboard runs comes last: the tray cuts a long tooltip at its end.
    if (switcher_ && !switcher_->Caption().isEmpty() && session_ && session_->Present())
        text += '\n' + switcher_->Caption();
    tray_->SetTooltip(text);
}

void CKeyweaveDlg::OpenRulesDialog() {
    if (rulesDlg_ && rulesDlg_->isVisible())
        return;
    RulesDialogSetup dialog;
    dialog.skinFolder = QString::fromStdString(setup_.paths.skinFolder);
    dialog.lookup = [this] { return Lookup(); };
    dialog.messages = setup_.messages;
    dialog.rules = &rulesStore_;
    AppProfileSwitcher* follow = appSwitcher_.get();
    dialog.suggestedApp = [follow] {
        return follow ? follow->Watcher().LastOtherApp().Name() : std::string();
    };
    // Only a full X11 session shows every window; elsewhere the dialog says what is missing.
    dialog.focusVisible =
        follow && follow->Watcher().Watching() && follow->Support() == FocusSupport::X11;
    dialog.exitProcess = setup_.exitProcess;
    dialog.openHelp = [this] { OpenHelp(); };
    rulesDlg_ = std::make_unique<CKeyweave_DlgRules>(std::move(dialog), this);
    rulesDlg_->OpenModal();
}

std::string CKeyweaveDlg::HelpPageUrl() const {
    const std::string page = setup_.paths.helpFolder + "index.html";
    return QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString();
}

void CKeyweaveDlg::OpenHelp() {
    if (setup_.openDocument(HelpPageUrl()) <= 32)
        TellHelpUnopened();
}

void CKeyweaveDlg::TellHelpUnopened() {
    const std::string page = setup_.paths.helpFolder + "index.html";
    // Nothing opens web pages here: say where the help is, to be opened by hand.
    QString text = Q(Lookup()(u"IDS_MAIN_HELP_NO_BROWSER"));
    text.replace(QStringLiteral("%s"), QDir::cleanPath(QString::fromStdString(page)));
    setup_.messages->ShowInfo(text.toStdU16String());
}

void CKeyweaveDlg::OpenAbout() {
    if (about_)
        return; // one About box at a time
    CAboutDlg::Look look;
    // The skin's wordmark is the link button's picture, when the skin places that button.
    if (const SkinRect r = Layout().Rect("VELKAR_LINK"); !r.IsParked()) {
        EnsureMainPictures();
        look.wordmark = pictures_.normal.copy(r.x, r.y, r.w, r.h);
        if (!isVisible())
            ReleaseMainPictures(); // opened from the tray: the window stays hidden
    }
    look.icon = windowIcon();
    look.linkText = SkinAddressText(link_);
    const QString helpPage = QString::fromStdString(setup_.paths.helpFolder + "index.html");
    if (QUrl(link_).isLocalFile() && QUrl(link_).toLocalFile() == QDir::cleanPath(helpPage))
        look.linkTextKey = u"IDS_MAIN_HELP_PROMPT";
    look.linkTarget = link_;
    look.openLink = [this](const QString& target) { setup_.openDocument(target.toStdString()); };
    look.openHelp = [this] { OpenHelp(); };
    about_ = new CAboutDlg(this, std::move(look));
    about_->ApplyLanguage(Lookup());
    about_->show();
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
            clickDropped_ = true;
            ShowStatus();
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && initialised_)
        CheckKeyboardProfile();
}

void CKeyweaveDlg::closeEvent(QCloseEvent* event) {
    // The desktop's close goes to the tray, like Cancel; Close and Exit end the program.
    event->ignore();
    if (!ended_)
        hide();
}

} // namespace brindle
