/*
 * Runs the key assignment dialog. It loads the skin and one picture set per page, builds its own
 * buttons and four transparent pages, reads the key's entry and the live macros in one call, and
 * shows the page that matches the key's type. A page button changes type_ and reskins every button
 * from that page's pictures, and Clear returns the key to its default type. OK applies through
 * services_.keys.apply, which takes the type, the captured key, the media key, the function, the
 * macro and the macro page's copies as one edit. While a key is captured or a macro recorded the
 * dialog grabs the keyboard; CloseDialog, reached from OK, Cancel, done, closeEvent and the
 * destructor, ends capture, recording and the grab exactly once.
 */
#include "gui/dialogs/Keyweave_DlgComposite.h"

#include <chrono>
#include <optional>
#include <vector>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QWindow>

#include "gui/dialogs/CompositeChoicePage.h"
#include "gui/dialogs/CompositeKeyPage.h"
#include "gui/dialogs/CompositeMacroPage.h"
#include "gui/dialogs/MediaKeyPassThrough.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

namespace {

constexpr int kDialogTemplate = 134;

// The dialog's own picture buttons; the macro page makes its own.
constexpr CompositePictureButton kDialogButtons[] = {
    {CompositeControlIds::kPagePicture, "CONTROL_MASK", nullptr},
    {CompositeControlIds::kTitlePicture, "CONTROL_TITLE", nullptr},
    {CompositeControlIds::kOnScreenKeyboard, "CONTROL_OSK", nullptr},
    {CompositeControlIds::kClear, "CONTROL_CLEAR", u"IDS_KEYBOARD_MARCO_RESET"},
    {CompositeControlIds::kPageMedia, "CONTROL_MEDIA", u"IDS_COMPOSITE_SELECT_MEDIA"},
    {CompositeControlIds::kPageMacro, "CONTROL_MACRO", u"IDS_COMPOSITE_SELECT_MACRO"},
    {CompositeControlIds::kPageKey, "CONTROL_KEY", u"IDS_COMPOSITE_SELECT_KEY"},
    {CompositeControlIds::kPageFunction, "CONTROL_FUNCTION", u"IDS_COMPOSITE_SELECT_FUNCTION"},
    {CompositeControlIds::kOk, "CONTROL_OK", u"IDS_COMPOSITE_OK"},
    {CompositeControlIds::kCancel, "CONTROL_CANCEL", u"IDS_COMPOSITE_CANCEL"},
};

// Set on the dialog in Initialise; Qt style sheets cascade to child widgets, so these rules also
// style the pages' labels, edits, combo boxes and tables.
const QString kControlStyle =
    QStringLiteral("QLabel, QCheckBox { color: rgb(228,228,228); background: transparent; }"
                   "QLineEdit, QComboBox, QTableWidget { color: #e6e9ef; background: #101216;"
                   " border: 1px solid #2c313a; selection-background-color: #f2a33a;"
                   " selection-color: #16181c; }"
                   // A list as tall as its visible items, scrolling inside, not the screen.
                   "QComboBox { combobox-popup: 0; }"
                   "QComboBox QAbstractItemView { color: #e6e9ef; background: #15181d;"
                   " selection-background-color: #f2a33a; selection-color: #16181c; }"
                   "QHeaderView::section { color: #c9ced8; background: #1a1d22; border: 0;"
                   " border-right: 1px solid #2c313a; padding: 2px; }"
                   "QTableWidget { gridline-color: #22262d; }"
                   "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #6b7280;"
                   " background: #101216; border-radius: 3px; }"
                   "QCheckBox::indicator:checked { background: #e08a1e; border-color: #f2a33a; }"
                   // While a macro records, the controls it locks look locked.
                   "QLabel:disabled, QCheckBox:disabled, QLineEdit:disabled, QComboBox:disabled,"
                   " QTableWidget:disabled { color: #5d6470; background: #1a1c20;"
                   " border-color: #23262c; }"
                   "QCheckBox::indicator:disabled { background: #1a1c20; border-color: #3a3f48; }");

// One name per entry of kMediaKeyCodes, in the table's order, so a list row and a code share the
// same index.
std::vector<QString> MediaKeyNames(const TextLookup& lookup) {
    std::vector<QString> names;
    for (KeyCode code : kMediaKeyCodes)
        names.push_back(Q(KeyNameByCode(code, lookup)));
    return names;
}

// One text per entry of kKeyFunctionTextKeys, in the table's order; where there is no language
// file the raw text key itself is shown.
std::vector<QString> KeyFunctionNames(const TextLookup& lookup) {
    std::vector<QString> names;
    for (std::u16string_view key : kKeyFunctionTextKeys)
        names.push_back(LanguageText(lookup, key));
    return names;
}

// The default for services_.clockMs. Its origin is the steady clock's epoch, so the values only
// serve to measure differences, never to give a time of day.
std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

// Returns the full path of the first of these programs found on PATH, taking them in this order of
// preference, and an empty string when none is found.
std::string FindOnScreenKeyboard() {
    for (const char* name : {"onboard", "florence", "maliit-keyboard", "kvkbd", "xvkbd"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path.toStdString();
    }
    return {};
}

// Only stores state; nothing is loaded or built until Initialise runs. lookup_ is read from
// services_ after the move, not from `services`, so services_ must be declared before lookup_.
// macroOnly_ holds when the dialog was opened by the main window's Macros button.
Keyweave_DlgComposite::Keyweave_DlgComposite(const CompositeTarget& target,
                                             CompositeServices services, QWidget* parent)
    : CBaseDialog(kDialogTemplate, parent, services.skinFolder + QStringLiteral("Composite.ini"),
                  services.skinFolder),
      target_(target), services_(std::move(services)), lookup_(services_.lookup),
      macroOnly_(target.controlId == kMacroOnlyControl),
      mediaKeys_(std::make_unique<MediaKeyPassThrough>()) {
    // An empty clock falls back to the steady clock, so the macro page, which is given services_,
    // can call clockMs without checking it first.
    if (!services_.clockMs)
        services_.clockMs = SteadyMs;
    setObjectName(QStringLiteral("Keyweave_DlgComposite"));
    SetCentredOnOwner(false); // placed beside the clicked key, or on the screen's middle
}

// Calling CloseDialog again costs nothing: once closed_ is set it returns at once, so a dialog
// already ended by OK or Cancel does no further work here.
Keyweave_DlgComposite::~Keyweave_DlgComposite() {
    CloseDialog();
}

CPngButton* Keyweave_DlgComposite::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// Buttons come first, including the macro page's, which are registered in buttons_; then the
// title, then each page in turn. Before Initialise only buttons and the title can be found.
QWidget* Keyweave_DlgComposite::Control(int id) const {
    if (CPngButton* b = Button(id))
        return b;
    if (id == kTitle)
        return title_;
    if (!initialised_)
        return nullptr;
    for (QWidget* w : {keyPage_->Control(id), macroPage_->Control(id), mediaPage_->Control(id),
                       functionPage_->Control(id)}) {
        if (w != nullptr)
            return w;
    }
    return nullptr;
}

// Each of these accessors returns an empty answer (no key, -1, false) while the page it needs does
// not exist yet, so callers may ask before Initialise.
KeyCode Keyweave_DlgComposite::CapturedKey() const {
    return keyPage_ ? keyPage_->CapturedKey() : kNoKey;
}

int Keyweave_DlgComposite::CurrentMacro() const {
    return macroPage_ ? macroPage_->CurrentMacro() : -1;
}

bool Keyweave_DlgComposite::Recording() const {
    return macroPage_ && macroPage_->Recording();
}

bool Keyweave_DlgComposite::Capturing() const {
    return keyPage_ && keyPage_->Capturing();
}

// A function-local static gives a reference that stays valid even when there is no macro page to
// hand it out.
const MacroList& Keyweave_DlgComposite::EditedMacros() const {
    static const MacroList none;
    return macroPage_ ? macroPage_->Macros() : none;
}

const MacroActionRows& Keyweave_DlgComposite::Rows() const {
    static const MacroActionRows none;
    return macroPage_ ? macroPage_->Rows() : none;
}

// Loads five picture sets at the background's size, indexed as in kSets: 0 key, 1 macro, 2 macro
// in macro-only mode, 3 media, 4 function; PicturesOf relies on this order. Only the two macro
// sets have a disabled picture, and the others reuse their normal one. Every file is still tried
// after a failure, and the result is false if any of them failed.
bool Keyweave_DlgComposite::LoadPictures() {
    // One set of full-window pictures per page; the buttons cut their rectangles from them.
    static const char* const kSets[] = {"key", "macro", "macro2", "media", "function"};
    const QSize size = Background().size();
    bool allLoaded = true;
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const QString prefix = SkinFolder() + QString::fromLatin1(kSets[i]);
        const bool withDisable = i == 1 || i == 2;
        bool loaded = true;
        pictures_[i].normal = LoadSkinPicture(prefix + "_normal.jpg", size, &loaded);
        allLoaded = allLoaded && loaded;
        pictures_[i].over = LoadSkinPicture(prefix + "_over.jpg", size, &loaded);
        allLoaded = allLoaded && loaded;
        pictures_[i].down = LoadSkinPicture(prefix + "_down.jpg", size, &loaded);
        allLoaded = allLoaded && loaded;
        if (withDisable) {
            pictures_[i].disable = LoadSkinPicture(prefix + "_disable.jpg", size, &loaded);
            allLoaded = allLoaded && loaded;
        } else {
            pictures_[i].disable = pictures_[i].normal;
        }
    }
    return allLoaded;
}

// Must run before the dialog is shown. When the skin or any picture set fails it asks the host to
// end the program and returns false. openCount is raised only on success, which matches
// CloseDialog lowering it only when initialised_ is set. The controls are made before the reading
// is loaded into the macro page, and modified_ is cleared after the load, so the dialog opens
// unchanged.
bool Keyweave_DlgComposite::Initialise() {
    if (LoadSkin() != SkinResult::Loaded || !LoadPictures()) {
        if (services_.exitProcess)
            services_.exitProcess(0);
        return false;
    }
    if (services_.openCount)
        ++*services_.openCount;
    initialised_ = true;
    setStyleSheet(kControlStyle);
    MakeControls();

    // The macro page's copies of the live macros and the key's entry, as one reading.
    KeyEditStart start = services_.keys.read(target_.layer, target_.entryIndex);
    // When there is no entry (no image, or entryIndex -1), type_ and payload_ keep their initial
    // values.
    if (start.entry) {
        type_ = start.entry->type;
        payload_ = start.entry->payload;
    }
    macroPage_->Load(std::move(start.macros));
    modified_ = false;

    // Macro-only mode always opens the macro page and disables the other page buttons and Clear,
    // so the type cannot change; SkinButtons keeps these disabled when it reskins.
    if (macroOnly_) {
        type_ = kKeyPlayMacro;
        for (int id : {kPageKey, kPageMedia, kPageFunction, kClear})
            Button(id)->setEnabled(false);
    }
    ShowPage(true);

    // For example, with no screen callback and a clicked button on a second monitor, screenAt
    // returns that monitor. If the button's centre lies on no screen, the primary screen is used,
    // and if there is none the empty rectangle stays.
    QRect screen = services_.screen ? services_.screen() : QRect();
    if (screen.isEmpty()) {
        QScreen* s = QGuiApplication::screenAt(target_.buttonRect.center());
        if (s == nullptr)
            s = QGuiApplication::primaryScreen();
        if (s != nullptr)
            screen = s->geometry();
    }
    move(Placement(screen, target_.buttonRect, size(), macroOnly_));
    ApplyLanguage(lookup_);
    return true;
}

void Keyweave_DlgComposite::MakeControls() {
    // The dialog's buttons come first, so that the first of them has the focus when the dialog
    // opens and Tab starts there.
    for (const CompositePictureButton& b : kDialogButtons) {
        CPngButton* button = MakePictureButton(this, b);
        buttons_[b.id] = button;
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] { OnCommand(id); });
    }
    // Apply has no place in the skin: OK applies; the button only mirrors "modified".
    auto* apply = new CPngButton(this);
    apply->setGeometry(0, 0, 0, 0);
    apply->hide();
    buttons_[kApply] = apply;
    connect(apply, &QAbstractButton::clicked, this, [this] { Apply(); });

    keyPage_ = new CompositeKeyPage(*this, lookup_, macroOnly_);
    // Taking a key always makes the entry a single key, whatever type it had before.
    connect(keyPage_, &CompositeKeyPage::KeyTaken, this, [this] {
        type_ = kKeySingleKey;
        SetModified();
    });
    connect(keyPage_, &CompositeKeyPage::CaptureChanged, this, [this] { UpdateGrab(); });

    macroPage_ = new CompositeMacroPage(*this, services_);
    connect(macroPage_, &CompositeMacroPage::Modified, this, [this] { SetModified(); });
    connect(macroPage_, &CompositeMacroPage::RecordingChanged, this, [this] { UpdateGrab(); });
    // The macro page owns these buttons; registering them here lets Button, Control and
    // SkinButtons handle them like the dialog's own.
    for (const CompositePictureButton& b : CompositeMacroPage::kPictureButtons)
        buttons_[b.id] = macroPage_->Button(b.id);

    // The media and function pages share one class and differ only in their prompt id, skin keys,
    // text key, list id and the function that fills the list.
    mediaPage_ = new CompositeChoicePage(*this,
                                         {kMediaPrompt, "MEDIA_SETTING_TISHI", u"IDS_MEDIA_EDIT",
                                          kMediaList, "FUNC_MEDIA_SELECT", MediaKeyNames},
                                         lookup_, macroOnly_);
    functionPage_ = new CompositeChoicePage(*this,
                                            {kFunctionPrompt, "FUNCTION_KEY_SETTING_TISHI",
                                             u"IDS_FUNCTION_EDIT", kFunctionList,
                                             "FUNC_FUNCTION_SELECT", KeyFunctionNames},
                                            lookup_, macroOnly_);
    for (CompositeChoicePage* page : {mediaPage_, functionPage_})
        connect(page, &CompositeChoicePage::Chosen, this, [this] { SetModified(); });

    // Each page is as large as the dialog and transparent: the dialog's buttons stay above the
    // pages (the page background picture, below everything, is lowered when it is skinned).
    for (const CompositePictureButton& b : kDialogButtons)
        Button(b.id)->raise();

    title_ = new QLabel(this);
    PlaceControl(title_, "KEY_SETTING");
    title_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));

    // Enabled only when an on-screen keyboard was found; SkinButtons later keeps a disabled button
    // disabled.
    Button(kOnScreenKeyboard)->setEnabled(!services_.onScreenKeyboard.empty());
}

// OK applies first and then closes. If Apply returns without committing (no image), the dialog
// still closes with accept. Cancel drops every edit made since the last Apply. Any other id is
// handled as a page button.
void Keyweave_DlgComposite::OnCommand(int id) {
    switch (id) {
    case kOk:
        Apply();
        CloseDialog();
        accept();
        break;
    case kCancel:
        CloseDialog();
        reject();
        break;
    case kClear:
        OnClear();
        break;
    case kOnScreenKeyboard:
        OnOnScreenKeyboard();
        break;
    default:
        OnPageButton(id);
        break;
    }
}

// Can be called again; the lookup is kept in lookup_ for texts that are set later. The key page is
// also told whether the key is currently a single key.
void Keyweave_DlgComposite::ApplyLanguage(const TextLookup& lookup) {
    lookup_ = lookup;
    for (const CompositePictureButton& b : kDialogButtons) {
        if (b.caption != nullptr)
            Button(b.id)->setText(LanguageText(lookup_, b.caption));
    }
    Button(kClear)->SetTooltip(LanguageText(lookup_, u"IDS_KEYBOARD_MARCO_RESET"), true);
    Button(kOnScreenKeyboard)
        ->SetTooltip(LanguageText(lookup_, services_.onScreenKeyboard.empty()
                                               ? u"IDS_COMPOSITE_OSK_NONE"
                                               : u"IDS_COMPOSITE_OSK_PROMPT"),
                     true);
    title_->setText(LanguageText(lookup_, macroOnly_ ? u"IDS_KEYBOARD_EDIT_TISHI"
                                                     : u"IDS_KEYBOARD_KEY_SETTING"));
    // What a screen reader names the dialog by: its visible title.
    SetAccessibleTexts(this, title_->text());
    keyPage_->ApplyLanguage(lookup_, type_ == kKeySingleKey);
    macroPage_->ApplyLanguage(lookup_);
    mediaPage_->ApplyLanguage(lookup_);
    functionPage_->ApplyLanguage(lookup_);
    // Named by what it does; its tooltip (the description) says when there is none to open.
    SetAccessibleTexts(Button(kOnScreenKeyboard),
                       LanguageText(lookup_, u"IDS_COMPOSITE_OSK_PROMPT"));
}

// Chooses the dialog's top-left corner beside the clicked button, trying below-right, then
// above-right, then below-left, then above-left, and falls back to below-right even if the dialog
// then overflows. Example: screen 1920x1080 at 0,0, button at x 1800, y 100, 40x40, dialog
// 500x400. right is 1840, which leaves 80 pixels, too few; spaceLeft is 1800 and spaceBelow is
// 940, so the result is (1300, 140).
QPoint Keyweave_DlgComposite::Placement(const QRect& screen, const QRect& button,
                                        const QSize& dialog, bool macroOnly) {
    // In macro-only mode, or without a button rectangle, the dialog is centred on the screen.
    if (macroOnly || button.isEmpty())
        return QPoint(screen.x() + (screen.width() - dialog.width()) / 2,
                      screen.y() + (screen.height() - dialog.height()) / 2);
    // Edges as the window rectangles give them: right and bottom are one past the last pixel.
    const int left = button.x(), top = button.y();
    const int right = button.x() + button.width(), bottom = button.y() + button.height();
    const int spaceRight = screen.x() + screen.width() - right;
    const int spaceBelow = screen.y() + screen.height() - bottom;
    const int spaceAbove = top - screen.y();
    const int spaceLeft = left - screen.x();
    const QPoint belowRight(right, bottom);
    if (spaceRight >= dialog.width() && spaceBelow >= dialog.height())
        return belowRight;
    if (spaceRight >= dialog.width() && spaceAbove >= dialog.height())
        return QPoint(right, top - dialog.height());
    // When there is too little room on the left as well, the dialog goes below-right and may
    // overflow.
    if (spaceLeft < dialog.width())
        return belowRight;
    const int x = left - dialog.width();
    if (spaceBelow >= dialog.height())
        return QPoint(x, bottom);
    if (spaceAbove >= dialog.height())
        return QPoint(x, top - dialog.height());
    return belowRight;
}

// kKeySingleKey, kKeyDefault and any type not listed here all show the key page.
Keyweave_DlgComposite::Page Keyweave_DlgComposite::PageOf(int type) const {
    switch (type) {
    case kKeyPlayMacro:
        return Page::Macro;
    case kKeyMediaKey:
        return Page::Media;
    case kKeyFunction:
        return Page::Function;
    default:
        return Page::Key;
    }
}

// Macro-only mode uses the second macro set, index 2; LoadPictures gives the order.
const Keyweave_DlgComposite::PictureSet& Keyweave_DlgComposite::PicturesOf(Page page) const {
    switch (page) {
    case Page::Macro:
        return pictures_[macroOnly_ ? 2 : 1];
    case Page::Media:
        return pictures_[3];
    case Page::Function:
        return pictures_[4];
    case Page::Key:
        break;
    }
    return pictures_[0];
}

// Places and skins every dialog and macro-page button from one page's pictures, passing the down
// picture a second time as the last one. It runs on every page change, because each page has its
// own pictures.
void Keyweave_DlgComposite::SkinButtons(const PictureSet& set) {
    auto skin = [&](const CompositePictureButton& b) {
        CPngButton* button = Button(b.id);
        const bool wasEnabled = button->isEnabled();
        PlacePictureButton(button, b.skinKey, &set.normal, &set.over, &set.down, &set.disable,
                           &set.down);
        // Placement switches parked buttons off; it never switches one on that the dialog
        // switched off (macro-only mode, no on-screen keyboard).
        if (!wasEnabled)
            button->setEnabled(false);
    };
    for (const CompositePictureButton& b : kDialogButtons)
        skin(b);
    for (const CompositePictureButton& b : CompositeMacroPage::kPictureButtons)
        skin(b);
    // The page and title pictures only show; they never react.
    for (int id : {kPagePicture, kTitlePicture}) {
        Button(id)->setEnabled(false);
        Button(id)->SetStatePictures(&set.normal, &set.normal, &set.normal, &set.normal,
                                     &set.normal, Redraw::Now);
    }
    Button(kPagePicture)->lower();
}

// Leaving the key page ends key capture, and leaving the macro page ends a recording, before the
// new page is shown, so neither keeps taking keys on a hidden page. The shown page gets payload_,
// the entry's stored value, and `first` tells it whether the dialog is just opening. UpdateGrab
// runs last because capture or recording may have stopped.
void Keyweave_DlgComposite::ShowPage(bool first) {
    const Page page = PageOf(type_);
    SkinButtons(PicturesOf(page));
    if (page != Page::Key)
        keyPage_->SetCapture(false);
    if (page != Page::Macro)
        macroPage_->StopRecording();
    switch (page) {
    case Page::Key:
        keyPage_->Showing(first, payload_, type_ == kKeySingleKey);
        break;
    case Page::Macro:
        macroPage_->Showing(first, payload_);
        break;
    case Page::Media:
        mediaPage_->Showing(first, payload_);
        break;
    case Page::Function:
        functionPage_->Showing(first, payload_);
        break;
    }
    keyPage_->setVisible(page == Page::Key);
    macroPage_->setVisible(page == Page::Macro);
    mediaPage_->setVisible(page == Page::Media);
    functionPage_->setVisible(page == Page::Function);
    Button(kPageKey)->SetSelected(page == Page::Key, Redraw::Now);
    Button(kPageMacro)->SetSelected(page == Page::Macro, Redraw::Now);
    Button(kPageMedia)->SetSelected(page == Page::Media, Redraw::Now);
    Button(kPageFunction)->SetSelected(page == Page::Function, Redraw::Now);
    UpdateGrab();
}

void Keyweave_DlgComposite::UpdateGrab() {
    // Super and Menu would go to the desktop first: while a key is captured or a macro recorded
    // the dialog holds the keyboard (an X11 keyboard grab; a Wayland client cannot grab, and gets
    // these keys only when the desktop leaves them to the focused window). The grab takes the
    // media keys from the desktop too; they are handed back as they come.
    const bool want = !closed_ && initialised_ && (Capturing() || Recording()) && isVisible();
    if (want) {
        grabKeyboard();
        mediaKeys_->Start(this);
    } else {
        mediaKeys_->Stop();
        // The grab is released only when this dialog holds it, so a grab held by another widget is
        // left alone.
        if (QWidget::keyboardGrabber() == this)
            releaseKeyboard();
    }
}

// Besides setting modified_, it only enables the hidden Apply button; Apply and CloseDialog clear
// modified_ again.
void Keyweave_DlgComposite::SetModified() {
    modified_ = true;
    Button(kApply)->setEnabled(true);
}

// Switching pages changes the key's type at once and marks the dialog modified, while clicking the
// page already shown does nothing. The key page counts as shown for both a single key and the
// default type, so a default key stays default until a key is taken.
void Keyweave_DlgComposite::OnPageButton(int id) {
    int type = type_;
    if (id == kPageKey) {
        if (type_ == kKeySingleKey || type_ == kKeyDefault)
            return;
        type = kKeySingleKey;
    } else {
        // Any id other than the macro and media buttons maps to the function type; only page
        // buttons get here from OnCommand.
        const int wanted = id == kPageMacro   ? kKeyPlayMacro
                           : id == kPageMedia ? kKeyMediaKey
                                              : kKeyFunction;
        if (type_ == wanted)
            return;
        type = wanted;
    }
    type_ = type;
    ShowPage(false);
    SetModified();
}

// First switches to the key page, which makes the type a single key unless it was already single
// or default, then clears the captured key and sets the default type. When the type was already
// default, nothing changes and nothing is marked modified.
void Keyweave_DlgComposite::OnClear() {
    OnPageButton(kPageKey);
    if (type_ == kKeySingleKey) {
        keyPage_->Clear();
        type_ = kKeyDefault;
        SetModified();
    }
}

// Does nothing when no keyboard was found or there is no start callback, and the result of
// startProgram is not checked.
void Keyweave_DlgComposite::OnOnScreenKeyboard() {
    if (services_.onScreenKeyboard.empty() || !services_.startProgram)
        return;
    services_.startProgram(services_.onScreenKeyboard);
}

// Does nothing before Initialise. PrepareApply runs first, so an open cell edit, a recording and
// the shown macro's rows all reach Macros() before the macros are copied into the edit. Every
// page's value goes into the edit, and the scope follows macro-only mode.
void Keyweave_DlgComposite::Apply() {
    if (!initialised_)
        return;
    macroPage_->PrepareApply();
    KeyEdit edit;
    edit.layer = target_.layer;
    edit.entryIndex = target_.entryIndex;
    edit.type = static_cast<std::uint16_t>(type_);
    edit.key = keyPage_->CapturedKey();
    edit.mediaKey = mediaPage_->Choice();
    edit.function = functionPage_->Choice();
    edit.macro = macroPage_->CurrentMacro();
    edit.playCount = macroPage_->PlayCount();
    edit.scope = macroOnly_ ? KeyEditScope::MacrosOnly : KeyEditScope::Key;
    edit.macros = macroPage_->Macros();
    // With no live image, apply returns nothing: the page keeps its copies and the dialog stays
    // modified.
    const std::optional<MacroList> committed = services_.keys.apply(edit);
    if (!committed)
        return;
    // The selector's records are applied now: none of them is new any more.
    macroPage_->Applied(*committed);
    if (services_.refreshKeys)
        services_.refreshKeys();
    modified_ = false;
    Button(kApply)->setEnabled(false);
    if (services_.markChanged)
        services_.markChanged();
}

void Keyweave_DlgComposite::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Neither closes the dialog: a key pressed to be captured must not end it.
        event->accept();
        return;
    case Qt::Key_F1:
        // Help does not open while a macro records; the key is still accepted here.
        if (!Recording() && services_.openHelp)
            services_.openHelp();
        event->accept();
        return;
    default:
        CBaseDialog::keyPressEvent(event);
    }
}

void Keyweave_DlgComposite::showEvent(QShowEvent* event) {
    CBaseDialog::showEvent(event);
    // The window is not on the screen yet: the X server refuses a grab for a window that is not
    // viewable, so the grab is taken again once the window is exposed.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    UpdateGrab();
}

// Waits for the first exposure of the window, then stops listening to it, so the grab is tried
// once more after the window becomes viewable.
bool Keyweave_DlgComposite::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        UpdateGrab();
    }
    return CBaseDialog::eventFilter(watched, event);
}

// A close from the window manager ends capture, recording and the grab just as OK and Cancel do.
void Keyweave_DlgComposite::closeEvent(QCloseEvent* event) {
    CloseDialog();
    CBaseDialog::closeEvent(event);
}

// done() is also reached by accept and reject; CloseDialog's closed_ check makes the second call
// do nothing.
void Keyweave_DlgComposite::done(int result) {
    CloseDialog();
    CBaseDialog::done(result);
}

// Does its work only once, guarded by closed_. It keeps no unapplied edits, releases the media
// keys and the grab, and lowers openCount only when Initialise raised it.
void Keyweave_DlgComposite::CloseDialog() {
    if (closed_)
        return;
    closed_ = true;
    if (keyPage_)
        keyPage_->SetCapture(false);
    if (macroPage_)
        macroPage_->Close();
    mediaKeys_->Stop();
    if (QWidget::keyboardGrabber() == this)
        releaseKeyboard();
    modified_ = false;
    if (initialised_ && services_.openCount)
        --*services_.openCount;
}

} // namespace brindle
