// The main window's skin side: its pictures, the layout of its window buttons, its icons, the
// texts of the current language, and the help page and About box it opens.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QUrl>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "gui/desktop/QtTranslations.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CompositeLauncher.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/mainwnd/MainWindowAccessibility.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAddress.h"

namespace brindle {

namespace {

// A link button's tooltip: what the program's help page is for, any other address as it reads.
QString LinkTooltip(const QString& target, const ProgramPaths& paths, const TextLookup& lookup) {
    return SkinAddressTooltip(target, QString::fromStdString(paths.helpFolder + "index.html"),
                              QString::fromStdU16String(lookup(u"IDS_MAIN_HELP_PROMPT")));
}

} // namespace

QIcon CKeyweaveDlg::ProgramIcon(TrayPicture picture) const {
    const QString folder = QString::fromStdString(setup_.paths.programFolder) + "icons/";
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = folder + QString::number(static_cast<int>(picture)) + suffix;
        if (QFile::exists(path))
            return QIcon(path);
    }
    return QIcon::fromTheme(QStringLiteral("input-keyboard"));
}

void CKeyweaveDlg::EnsureMainPictures() {
    if (picturesLoaded_)
        return;
    picturesLoaded_ = true;
    DecodeMainPictures(
        *this, size(),
        [this]() -> const QPixmap* {
            return EnsureBackground() && !Background().hasAlphaChannel() ? &Background() : nullptr;
        },
        pictures_);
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
            button->SetTooltip(QString::fromStdU16String(lookup(c.tooltipKey)), true);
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
    Button(ids::kMinimize)->SetTooltip(QString::fromStdU16String(texts.minimizePrompt), true);
    Button(ids::kButtonMenu)->SetTooltip(QString::fromStdU16String(texts.menuPrompt), true);
    Button(ids::kClose)->SetTooltip(QString::fromStdU16String(texts.closePrompt), true);
}

void CKeyweaveDlg::OnLanguage(int index) {
    if (index < 0 || index > 9)
        index = 0;
    languageIndex_ = index;
    // Qt's own texts first: message boxes raised from here on speak the new language.
    UseQtTranslations(index);
    const TextLookup lookup = setup_.language->Lookup(index);
    dialogs_->ApplyLanguage(lookup);
    ApplyLanguageToCompositeDialog(lookup);
    for (const MainControl& c : kMainControls)
        if (c.captionKey != nullptr)
            Button(c.id)->setText(QString::fromStdU16String(lookup(c.captionKey)));
    lighting_->ApplyLanguage(lookup);
    NameMainWindowControls([this](int id) { return Button(id); }, &lighting_->Controls(), lookup);
    view_->CaptionModeSwitch();
    if (trayStepDone_)
        switcher_->BuildProfileMenu(false);
    UpdateTrayTooltip();
    Button(ids::kHelp)
        ->SetTooltip(QString::fromStdU16String(lookup(u"IDS_MAIN_HELP_PROMPT")), true);
    Button(ids::kLink)->SetTooltip(LinkTooltip(link_, setup_.paths, lookup), true);
    if (trayStepDone_)
        view_->RefreshKeyButtons(); // the key tooltips name keys and assignments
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
    QString text = QString::fromStdU16String(Lookup()(u"IDS_MAIN_HELP_NO_BROWSER"));
    text.replace(QStringLiteral("%s"), QDir::cleanPath(QString::fromStdString(page)));
    setup_.messages->ShowInfo(text.toStdU16String());
}

CAboutDlg::Look CKeyweaveDlg::AboutLook() {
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
    return look;
}

} // namespace brindle
