/*
 * Runs the lighting controls of a skinned window. Each handler asks the model (model_) for the
 * field writes a change needs. Write queues them on the SessionRunner's keyboard session, tied to
 * the profile shown at that moment. Reads go through LoadLighting into the model, and
 * RefreshLightingPanel redraws every control from it. filling_ is raised around programmatic list
 * changes so the selection handlers ignore them. Skin bitmaps are cached by file name. User modes
 * and per-key colours are also kept in files_ alongside the keyboard writes.
 */
#include "gui/lighting/LightingPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "core/app/MainWindowControls.h"
#include "core/lighting/LightingSwitch.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinPictures.h"
#include "gui/widgets/CBitmapSlider.h"
#include "gui/widgets/CColorStatic.h"
#include "gui/widgets/CSkinColorBtn.h"

namespace brindle {

namespace {

using namespace lighting_ids;

// A hue's control together with its plain and selected picture names. The position in kHues is the
// hue index that model_.hue is compared against.
struct HuePicture {
    int id;
    const char* plain;
    const char* selected;
};
const HuePicture kHues[] = {{kHueRed, "hong.bmp", "hongok.bmp"},
                            {kHueYellow, "huang.bmp", "huangok.bmp"},
                            {kHueGreen, "lv.bmp", "lvok.bmp"},
                            {kHueBlue, "lan.bmp", "lanok.bmp"}};

// The controls of each group of the visibility rule.
struct GroupControls {
    unsigned group;
    std::initializer_list<int> ids;
};
// Each control belongs to one group bit. ApplyVisibility shows a control exactly when
// VisibleGroups sets its group's bit.
const GroupControls kGroups[] = {
    {kGroupModeList, {kModeList, kBrightnessCaption, kBrightness}},
    {kGroupSpeed, {kSpeedCaption, kSpeed}},
    {kGroupDirection, {kDirectionCaption, kFirstArrow, kSecondArrow}},
    {kGroupColourB, {kColourBCaption, kColourB, kColourfulB, kColourfulBCaption}},
    {kGroupColourA, {kColourACaption, kColourA, kColourfulA, kColourfulACaption}},
    {kGroupHues, {kHueRed, kHueYellow, kHueGreen, kHueBlue}},
    {kGroupUserModes,
     {kPaintCaption, kPaintColour, kBaseCaption, kBaseColour, kToolCaption, kToolPaint, kToolBase,
      kUserModeList}},
};

// The number boxes of the colour value (laid out by the window).
constexpr int kNumberBoxes[] = {ids::kColourRed, ids::kColourGreen, ids::kColourBlue};
// A user mode's name is kept to the length the file format was made with.
constexpr int kNameLength = 260;

QColor ToQColor(Rgb c) {
    return QColor(c.red, c.green, c.blue);
}

// QColor channels lie in 0 to 255, so each one fits a uint8_t.
Rgb ToRgb(const QColor& c) {
    return {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}

} // namespace

LightingPanel::LightingPanel(CBaseDialog& window, SessionRunner& runner, LightingPanelSetup setup)
    : QObject(&window), window_(window), runner_(runner), setup_(std::move(setup)),
      controls_(std::make_unique<LightingPanelControls>(window)),
      files_(setup_.userFolder, setup_.defaultUserModesFile),
      settingsFile_(UserSettingsFile(setup_.userFolder)) {
    LightingPanelControls& c = *controls_;
    connect(c.Combo(kModeList), &QComboBox::activated, this, &LightingPanel::OnModeSelected);
    // The filter intercepts the arrow keys on the effect list (see eventFilter).
    c.Combo(kModeList)->installEventFilter(this);
    for (int id : {kBrightness, kSpeed})
        connect(c.Slider(id), &CBitmapSlider::PositionCommitted, this,
                &LightingPanel::OnSliderCommitted);
    connect(c.Picture(kFirstArrow), &CPictureStatic::Clicked, this, [this] { OnArrow(true); });
    connect(c.Picture(kSecondArrow), &CPictureStatic::Clicked, this, [this] { OnArrow(false); });
    for (int id : {kColourA, kColourB})
        connect(c.Colour(id), &CSkinColorBtn::ColorChanged, this, &LightingPanel::OnColourChosen);
    for (int id : {kColourfulA, kColourfulB})
        connect(c.Picture(id), &CPictureStatic::Clicked, this, &LightingPanel::OnColourfulToggle);
    for (int i = 0; i < 4; ++i)
        connect(c.Picture(kHues[i].id), &CPictureStatic::Clicked, this, [this, i] { OnHue(i); });
    connect(c.Picture(kSwitch), &CPictureStatic::Clicked, this, &LightingPanel::OnSwitch);
    // The paint colour handler does not need the control id, so the lambda drops it.
    connect(c.Colour(kPaintColour), &CSkinColorBtn::ColorChanged, this,
            [this](int, const QColor& colour) { OnPaintColour(colour); });
    connect(c.Colour(kBaseColour), &CSkinColorBtn::ColorChanged, this,
            &LightingPanel::OnBaseColour);
    connect(c.Picture(kToolPaint), &CPictureStatic::Clicked, this,
            [this] { OnTool(UserTool::PaintColour); });
    connect(c.Picture(kToolBase), &CPictureStatic::Clicked, this,
            [this] { OnTool(UserTool::BaseColour); });
    // The hues and the two tools are each one choice among a few, worked with the arrow keys as
    // radio buttons are; the direction arrows are a pair the arrow keys move between.
    std::vector<QWidget*> hues;
    for (const HuePicture& hue : kHues) {
        hues.push_back(c.Control(hue.id));
        SetAccessibleRole(c.Control(hue.id), QAccessible::RadioButton);
    }
    // FollowsFocus selects the focused item as the arrows move. The direction pair below only
    // moves the focus.
    GroupForArrows(QStringLiteral("hues"), hues, ArrowChoice::FollowsFocus);
    for (int id : {kToolPaint, kToolBase})
        SetAccessibleRole(c.Control(id), QAccessible::RadioButton);
    GroupForArrows(QStringLiteral("tools"), {c.Control(kToolPaint), c.Control(kToolBase)},
                   ArrowChoice::FollowsFocus);
    GroupForArrows(QStringLiteral("direction"), {c.Control(kFirstArrow), c.Control(kSecondArrow)},
                   ArrowChoice::MovesFocus);
    QComboBox* userModes = c.Combo(kUserModeList);
    connect(userModes, &QComboBox::activated, this, &LightingPanel::OnUserModeSelected);
    // A list that is already visible is made editable now. Otherwise eventFilter does it on the
    // first Show event and then removes itself.
    if (userModes->isVisible())
        MakeUserModeListEditable();
    else
        userModes->installEventFilter(this);
}

void LightingPanel::MakeUserModeListEditable() {
    QComboBox* userModes = controls_->Combo(kUserModeList);
    // The guard makes repeated calls harmless: the line edit is connected only once.
    if (userModes->isEditable())
        return;
    userModes->setEditable(true);
    // NoInsert keeps typed text from adding items. Edits rename the current mode through
    // OnUserModeRenamed instead.
    userModes->setInsertPolicy(QComboBox::NoInsert);
    // Seeds the new line edit with the current item's name, so it does not show empty.
    userModes->lineEdit()->setText(userModes->currentText());
    userModes->lineEdit()->setMaxLength(kNameLength);
    // textEdited fires only on user edits, not on setText, so programmatic fills write no names.
    connect(userModes->lineEdit(), &QLineEdit::textEdited, this, &LightingPanel::OnUserModeRenamed);
}

LightingPanel::~LightingPanel() = default;

const QPixmap& LightingPanel::Picture(const QString& name) {
    auto it = pictures_.find(name);
    if (it == pictures_.end())
        it = pictures_.insert(name, LoadSkinBitmap(window_.SkinPath(name))); // missing: empty
    return *it;
}

void LightingPanel::Initialise(int skinLanguage) {
    LightingPanelControls& c = *controls_;
    // The ranges are set before the positions, so setValue is not clamped to an older range.
    c.Slider(kBrightness)->setRange(0, kMaxBrightness);
    c.Slider(kSpeed)->setRange(0, kMaxSpeed);
    SetBrightnessSlider(0);
    SetSpeedSlider(0);
    for (int id : {kColourA, kColourB, kPaintColour, kBaseColour})
        c.Colour(id)->EnableOtherButton(true);
    // The switch shows its off picture until a read says otherwise.
    c.Picture(kSwitch)->SetPicture(Picture(QStringLiteral("dengup.bmp")));
    c.ApplySkinCaptions(window_, skinLanguage);
    ShowColourful();
    ShowHues();
    ShowTools();
    ShowArrows(0);
    // A window that makes its number boxes later limits them itself.
    for (int id : kNumberBoxes)
        if (auto* box = window_.findChild<QLineEdit*>(QString::number(id)))
            LimitNumberBox(box);
}

void LightingPanel::LimitNumberBox(QLineEdit* box) {
    // Digits only; an empty box is allowed.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (text.isEmpty())
            return;
        bool ok = false;
        // At most nine digits are converted, which always fits a qlonglong. Examples: "300"
        // becomes 255, "0012" becomes "12", and any ten-digit text becomes "255". The setText
        // fires this lambda again with clean text, which then matches and stops.
        const qlonglong value = text.left(9).toLongLong(&ok);
        const QString clean =
            QString::number(ok && text.size() < 10 ? std::min<qlonglong>(value, 255) : 255);
        if (clean != text)
            box->setText(clean);
    });
}

void LightingPanel::ApplyLanguage(const TextLookup& lookup) {
    controls_->ApplyLanguage(lookup);
    const QString automatic = QString::fromStdU16String(lookup(u"IDS_KEYBOARD_COLOR_AUTO"));
    const QString other = QString::fromStdU16String(lookup(u"IDS_KEYBOARD_COLOR_OTHER"));
    for (int id : {kColourA, kColourB, kPaintColour, kBaseColour})
        controls_->Colour(id)->SetTexts(automatic, other);
    // The effect names, in place: the selection stays.
    QComboBox* modes = controls_->Combo(kModeList);
    // The loop stops at once without a modeName callback. Items are renamed by CodeAt(i), the same
    // order RefreshLightingPanel filled them in.
    for (int i = 0; setup_.host.modeName && i < modes->count(); ++i)
        modes->setItemText(i, setup_.host.modeName(model_.modeSlots.CodeAt(i)));
}

bool LightingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == controls_->Combo(kUserModeList)) {
        // One-time filter: removed on the first show so later shows pass straight through.
        watched->removeEventFilter(this);
        MakeUserModeListEditable();
        // The Show event is not consumed, so the list still appears.
        return false;
    }
    // The arrow keys do not change the effect while the list has the focus: an effect is chosen
    // deliberately, each change goes to the keyboard. Up and Down open the list instead, where
    // the arrows go through the effects and Enter chooses one (Esc leaves it unchanged).
    if (watched == controls_->Combo(kModeList) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
            key == Qt::Key_Down) {
            QComboBox* modes = controls_->Combo(kModeList);
            // Left and Right are swallowed outright. Up and Down open the popup on press only, and
            // their release is swallowed too. A disabled or empty list swallows them without a
            // popup.
            if (event->type() == QEvent::KeyPress && key != Qt::Key_Left && key != Qt::Key_Right &&
                modes->isEnabled() && modes->count() > 0)
                modes->showPopup();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- keyboard traffic ----

void LightingPanel::Write(LightingWrites writes) {
    // No job is queued for an empty set of writes.
    if (writes.empty())
        return;
    // The profile is captured now, so a later ShowProfile does not redirect a write that is
    // already queued.
    const int profile = model_.shownProfile;
    runner_.Run([profile, writes = std::move(writes)](KeyboardSession& s) {
        return s.WriteLightingFields(profile, writes);
    });
}

void LightingPanel::LoadLighting(LoadCaller caller, std::function<void(bool)> done) {
    // The panel keeps what it shows until the read answers: a keyboard that does not answer
    // leaves the last effects read on screen, not an empty list.
    struct Read {
        // The fields start as Failed, so a skipped block read counts as a failure.
        KeyboardResult settings = KeyboardResult::Failed;
        KeyboardResult blocks = KeyboardResult::Failed;
        SupportedModes modes{};
        std::array<LightingBlock, kProfileCount> read{};
    };
    runner_.Run(
        [](KeyboardSession& s) {
            Read r;
            r.settings = s.ReadSupportedModes(r.modes);
            // The blocks are read only after the supported modes were read.
            if (Succeeded(r.settings))
                r.blocks = s.ReadLightingBlocks(r.read);
            return r;
        },
        [this, caller, done = std::move(done)](Read r) {
            // Without the supported modes, the model is left as it was and `done` gets false.
            if (!Succeeded(r.settings)) {
                if (done)
                    done(false);
                return;
            }
            // Blocks that could not be read keep what was read before.
            model_.Load(r.modes, Succeeded(r.blocks) ? r.read : model_.blocks);
            // The switch setting is read from the settings file on every load.
            model_.TakeSwitchSetting(ReadLightingSwitch(settingsFile_), caller);
            if (done)
                done(true);
        });
}

void LightingPanel::OnKeyboardAttached(int activeProfile) {
    // The shown profile follows the keyboard's active one.
    if (activeProfile >= 0 && activeProfile < kProfileCount)
        model_.shownProfile = activeProfile;
    // The session learns the shown profile before the read is queued.
    runner_.Session().SetShownProfile(model_.shownProfile);
    LoadLighting(LoadCaller::KeyboardAttached, [this](bool read) {
        // The flags of the other profiles follow the keyboard's base colour; the shown
        // profile's come from its user mode file, which records them exactly.
        if (read && model_.SupportsUserModes())
            model_.MarkBaseKeys();
        TakeUserModeFile(read);
        RefreshLightingPanel();
        emit refreshed();
    });
}

void LightingPanel::ShowProfile(int profile) {
    // Not range-checked here: the caller supplies a valid profile.
    model_.shownProfile = profile;
    runner_.Session().SetShownProfile(profile);
    LoadLighting(LoadCaller::Other, [this](bool read) {
        TakeUserModeFile(read);
        RefreshLightingPanel();
        emit refreshed();
    });
}

void LightingPanel::TakeUserModeFile(bool keyboardRead) {
    if (!model_.SupportsUserModes())
        return;
    // The list is filled before the mode loads, so its names match the shown profile.
    FillUserModeList();
    // The keyboard gets the file's colours only once it has answered the read: one that does
    // not answer is not written to behind the message that says so.
    if (keyboardRead)
        LoadUserMode(LightingWriteBy::Program);
    else
        model_.LoadUserMode(files_);
}

void LightingPanel::ReloadShownProfile() {
    // The read's result is ignored: the panel redraws from the model either way.
    LoadLighting(LoadCaller::Other, [this](bool) {
        if (model_.SupportsUserModes()) {
            // An undo may have put the user mode file back with the keyboard's colours: the
            // panel shows the file again, and sends nothing (the keyboard holds it already).
            FillUserModeList();
            model_.LoadUserMode(files_);
            ShowKeyColours();
        }
        RefreshLightingPanel();
        emit refreshed();
    });
}

// ---- showing the model ----

void LightingPanel::SetBrightnessSlider(int position) {
    CBitmapSlider* slider = controls_->Slider(kBrightness);
    slider->setValue(position);
    // The face picture is named after the position: 0 gives "0.bmp".
    slider->SetFace(Picture(QStringLiteral("%1.bmp").arg(position)));
}

void LightingPanel::SetSpeedSlider(int position) {
    CBitmapSlider* slider = controls_->Slider(kSpeed);
    slider->setValue(position);
    // Speed faces are offset by 6: position 0 gives "6.bmp" and position 3 gives "9.bmp".
    slider->SetFace(Picture(QStringLiteral("%1.bmp").arg(6 + position)));
}

void LightingPanel::ShowColourful() {
    const QPixmap& p =
        Picture(model_.colourful ? QStringLiteral("sjsdown.bmp") : QStringLiteral("sjsup.bmp"));
    controls_->Picture(kColourfulA)->SetPicture(p);
    controls_->Picture(kColourfulB)->SetPicture(p);
}

void LightingPanel::ShowHues() {
    for (int i = 0; i < 4; ++i) {
        // Only the entry at model_.hue gets its selected picture. A hue outside 0 to 3 leaves all
        // four plain.
        controls_->Picture(kHues[i].id)
            ->SetPicture(
                Picture(QString::fromLatin1(i == model_.hue ? kHues[i].selected : kHues[i].plain)));
        SetAccessibleChecked(controls_->Picture(kHues[i].id), i == model_.hue);
    }
}

void LightingPanel::ShowTools() {
    // The two tool pictures always show opposite states.
    const bool paint = model_.user.tool == UserTool::PaintColour;
    controls_->Picture(kToolPaint)
        ->SetPicture(
            Picture(paint ? QStringLiteral("user1down.bmp") : QStringLiteral("user1up.bmp")));
    controls_->Picture(kToolBase)->SetPicture(
        Picture(paint ? QStringLiteral("user2up.bmp") : QStringLiteral("user2down.bmp")));
    SetAccessibleChecked(controls_->Picture(kToolPaint), paint);
    SetAccessibleChecked(controls_->Picture(kToolBase), !paint);
}

void LightingPanel::ShowArrows(int code) {
    // The picture names depend on both the effect's arrow style and the model's direction.
    const ArrowPictures names = ArrowPictureNames(ArrowStyle(code), model_.direction);
    controls_->Picture(kFirstArrow)->SetPicture(Picture(QString::fromLatin1(names.first)));
    controls_->Picture(kSecondArrow)->SetPicture(Picture(QString::fromLatin1(names.second)));
}

void LightingPanel::PlaceDirection(int code) {
    const std::string suffix = DirectionPlacementSuffix(code);
    // Each placement key is a fixed prefix plus the effect's suffix.
    window_.PlaceAtPosition(controls_->Control(kDirectionCaption), "CONTROL_BLFXStatic" + suffix);
    window_.PlaceAtPosition(controls_->Control(kFirstArrow), "CONTROL_BLFXLStaPic" + suffix);
    window_.PlaceAtPosition(controls_->Control(kSecondArrow), "CONTROL_BLFXRStaPic" + suffix);
}

void LightingPanel::ApplyVisibility(std::optional<int> code) {
    const unsigned groups = VisibleGroups(code);
    for (const GroupControls& g : kGroups)
        for (int id : g.ids)
            controls_->Control(id)->setVisible((groups & g.group) != 0);
}

int LightingPanel::SelectedCode() const {
    // The effect of the list's current position, which can differ from model_.modeCode while a
    // selection is in progress.
    return model_.modeSlots.CodeAt(controls_->Combo(kModeList)->currentIndex());
}

void LightingPanel::RefreshLightingPanel() {
    LightingPanelControls& c = *controls_;
    QComboBox* modes = c.Combo(kModeList);
    // Raised around the refill, so OnModeSelected ignores the list changes it causes.
    filling_ = true;
    modes->clear();
    for (uint8_t code : model_.modeSlots.Codes())
        modes->addItem(setup_.host.modeName ? setup_.host.modeName(code) : QString::number(code));
    filling_ = false;
    if (setup_.host.selectReportRate)
        setup_.host.selectReportRate(model_.reportRate);
    SetBrightnessSlider(model_.BrightnessPosition());
    SetSpeedSlider(model_.SpeedPosition());
    c.Colour(kColourA)->SetColor(ToQColor(model_.colour));
    c.Colour(kColourB)->SetColor(ToQColor(model_.colour));
    ShowColourful();
    ShowHues();
    ShowUserModeControls();
    filling_ = true;
    // When the running effect is not in the list, PositionOf is assumed to give -1, which leaves
    // no selection.
    modes->setCurrentIndex(model_.modeSlots.PositionOf(model_.modeCode));
    filling_ = false;
    ShowArrows(model_.modeCode);
    c.Picture(kSwitch)->SetPicture(Picture(model_.lightingSwitch ? QStringLiteral("dengdown.bmp")
                                                                 : QStringLiteral("dengup.bmp")));
    SetAccessibleChecked(c.Picture(kSwitch), model_.lightingSwitch);
    // The panel shows the keyboard's lighting whatever the switch says; the switch only decides
    // whether key clicks paint.
    ApplyVisibility(model_.modeCode);
    PlaceDirection(model_.modeCode);
    // Key marks are cleared before UpdatePainting decides whether keys show their colours.
    if (setup_.host.clearKeyMarks)
        setup_.host.clearKeyMarks();
    UpdatePainting();
}

bool LightingPanel::PaintsKeys() const {
    // Painting needs the switch on and the user-defined effect both present in the list and
    // selected.
    const int userPosition = model_.modeSlots.PositionOf(kUserModeCode);
    return model_.lightingSwitch && userPosition >= 0 &&
           controls_->Combo(kModeList)->currentIndex() == userPosition;
}

void LightingPanel::UpdatePainting() {
    const bool painting = PaintsKeys();
    // Key colours are redrawn on every call while painting. paintingChanged fires only on a
    // change.
    if (painting)
        ShowKeyColours();
    if (painting == painting_)
        return;
    painting_ = painting;
    if (setup_.host.paintingChanged)
        setup_.host.paintingChanged(painting);
}

// ---- the handlers ----

void LightingPanel::OnModeSelected(int position) {
    // Ignores index changes made by the panel's own fills.
    if (filling_)
        return;
    if (setup_.host.clearKeyMarks)
        setup_.host.clearKeyMarks();
    const int code = model_.modeSlots.CodeAt(position);
    // No writes means the program cannot set this effect up.
    std::optional<LightingWrites> writes = model_.SelectMode(position);
    if (!writes) {
        // An effect the program cannot set up is not sent; the list goes back to the effect the
        // keyboard runs.
        filling_ = true;
        // Reverted with filling_ raised, so the revert does not re-enter this handler.
        controls_->Combo(kModeList)->setCurrentIndex(model_.modeSlots.PositionOf(model_.modeCode));
        filling_ = false;
        return;
    }
    PlaceDirection(code);
    ShowArrows(code);
    // The writes are queued before visibility and painting change, which touch only the screen.
    Write(std::move(*writes));
    // The user-defined effect shows its per-key colours straight away.
    if (code == kUserModeCode)
        ShowKeyColours();
    ApplyVisibility(code);
    UpdatePainting();
}

void LightingPanel::OnSliderCommitted(int controlId, int position) {
    if (controlId == kBrightness) {
        // The face follows the committed position. The model turns the position into field writes.
        controls_->Slider(kBrightness)->SetFace(Picture(QStringLiteral("%1.bmp").arg(position)));
        Write(model_.MoveBrightness(position));
    } else if (controlId == kSpeed) {
        controls_->Slider(kSpeed)->SetFace(Picture(QStringLiteral("%1.bmp").arg(6 + position)));
        Write(model_.MoveSpeed(position));
    }
}

void LightingPanel::OnArrow(bool first) {
    // The model turns the arrow click into writes first. The arrow pictures are then drawn for the
    // list's selected effect.
    LightingWrites writes = model_.ClickArrow(first);
    ShowArrows(SelectedCode());
    Write(std::move(writes));
}

void LightingPanel::OnColourChosen(int controlId, const QColor& colour) {
    // An invalid colour falls back to the button's own current colour.
    const Rgb chosen = ToRgb(colour.isValid() ? colour : controls_->Colour(controlId)->Color());
    Write(model_.ChooseColour(chosen));
    ShowColourful();
    // The two colour buttons always mirror each other.
    controls_->Colour(controlId == kColourA ? kColourB : kColourA)->SetColor(ToQColor(chosen));
}

void LightingPanel::OnColourfulToggle() {
    Write(model_.ToggleColourful());
    ShowColourful();
}

void LightingPanel::OnHue(int index) {
    Write(model_.ChooseHue(index));
    ShowHues();
}

void LightingPanel::OnSwitch() {
    // The switch decides what a key click does; it never changes the keyboard's profile.
    if (model_.lightingSwitch) {
        TurnLightingOff();
        return;
    }
    model_.lightingSwitch = true;
    // Persisted, so the next LoadLighting takes the same setting back.
    WriteLightingSwitch(settingsFile_, true);
    controls_->Picture(kSwitch)->SetPicture(Picture(QStringLiteral("dengdown.bmp")));
    SetAccessibleChecked(controls_->Picture(kSwitch), true);
    // The base colour button shows the user mode's base colour once painting starts.
    controls_->Colour(kBaseColour)->SetColor(ToQColor(model_.user.baseColour));
    UpdatePainting();
}

void LightingPanel::TurnLightingOff() {
    model_.lightingSwitch = false;
    WriteLightingSwitch(settingsFile_, false);
    controls_->Picture(kSwitch)->SetPicture(Picture(QStringLiteral("dengup.bmp")));
    SetAccessibleChecked(controls_->Picture(kSwitch), false);
    if (setup_.host.clearKeyMarks)
        setup_.host.clearKeyMarks();
    if (setup_.host.refreshKeyButtons)
        setup_.host.refreshKeyButtons();
    UpdatePainting();
}

void LightingPanel::RestoreLightingDefaults() {
    // Effect 1, written as a selection is (with the multicolour flag as it stands).
    const LightingWrites select = model_.ModeWrites(1);
    // The list moves to effect 1 without triggering OnModeSelected.
    filling_ = true;
    controls_->Combo(kModeList)->setCurrentIndex(model_.modeSlots.PositionOf(1));
    filling_ = false;
    if (setup_.host.clearKeyMarks)
        setup_.host.clearKeyMarks();
    PlaceDirection(1);
    Write(select);
    ApplyVisibility(1);

    LightingWrites block = model_.RestoreDefaults();
    SetBrightnessSlider(model_.BrightnessPosition());
    SetSpeedSlider(model_.SpeedPosition());
    ShowArrows(1);
    // The colour buttons show white after a restore.
    controls_->Colour(kColourA)->SetColor(Qt::white);
    controls_->Colour(kColourB)->SetColor(Qt::white);
    ShowColourful();
    ShowHues();
    if (setup_.host.selectReportRate)
        setup_.host.selectReportRate(0);
    // User modes are reset from files only where the keyboard supports them.
    if (model_.SupportsUserModes())
        RestoreUserModes();
    ShowUserModeControls();
    // The defaults block is queued after the effect 1 selection written above.
    Write(std::move(block));
}

// ---- user lighting modes and per-key colours ----

void LightingPanel::FillUserModeList() {
    QComboBox* list = controls_->Combo(kUserModeList);
    filling_ = true;
    list->clear();
    // The names come from files_ for the shown profile, one per user mode.
    for (int n = 0; n < kUserModeCount; ++n)
        list->addItem(QString::fromStdU16String(files_.ReadUserModeName(model_.shownProfile, n)));
    filling_ = false;
}

void LightingPanel::LoadUserMode(LightingWriteBy by) {
    // Loaded into the model from files_ before the colours are sent.
    model_.LoadUserMode(files_);
    SendKeyColours(by);
}

void LightingPanel::ShowUserModeControls() {
    QComboBox* list = controls_->Combo(kUserModeList);
    filling_ = true;
    const int current = model_.user.current;
    // An out-of-range current mode leaves the list with no selection (-1).
    list->setCurrentIndex(current >= 0 && current < list->count() ? current : -1);
    filling_ = false;
    controls_->Colour(kBaseColour)->SetColor(ToQColor(model_.user.baseColour));
    controls_->Colour(kPaintColour)->SetColor(ToQColor(model_.user.paintColour));
    ShowTools();
}

void LightingPanel::RestoreUserModes() {
    files_.RestoreUserModes(model_.shownProfile);
    FillUserModeList();
    LoadUserMode();
}

void LightingPanel::SendKeyColours(LightingWriteBy by) {
    const int profile = model_.shownProfile;
    // The bytes are copied at queue time, so later model changes do not reach this job.
    runner_.Run([profile, by, bytes = model_.KeyColourBytes()](KeyboardSession& s) {
        // Starting at slot 0, the whole colour table is sent.
        return s.SendKeyColours(profile, 0, bytes, nullptr, by);
    });
}

void LightingPanel::ShowKeyColours() {
    if (!setup_.host.showKeyColour)
        return;
    // Each colour control shows the shown profile's colour for its key slot.
    for (uint16_t id : KeyColourTable::ColourControls())
        setup_.host.showKeyColour(
            id, ToQColor(model_.keyColours.Colour(model_.shownProfile, KeySlotOf(id))));
}

void LightingPanel::PaintKey(int controlId) {
    // Keys take colours of their own only while the user-defined effect is chosen.
    const int userPosition = model_.modeSlots.PositionOf(kUserModeCode);
    // Only the list selection is checked here, not the lighting switch.
    if (userPosition < 0 || controls_->Combo(kModeList)->currentIndex() != userPosition)
        return;
    const std::optional<ColouredKey> key = model_.PaintKeyWithTool(controlId);
    // No colour change means nothing to show, write or send.
    if (!key)
        return;
    if (setup_.host.showKeyColour)
        setup_.host.showKeyColour(key->controlId, ToQColor(key->colour));
    const int profile = model_.shownProfile;
    const Rgb c = key->colour;
    // The file first, in the job's turn: the colour write finds the file as it goes with the
    // keyboard's colours, which is what the history keeps of it.
    runner_.Run([files = files_, profile, mode = model_.user.current, slot = key->slot, c,
                 follows = key->followsBase](KeyboardSession& s) {
        files.WriteKeySlot(profile, mode, slot, {c, follows});
        // The single key's three bytes go to its own slot.
        const uint8_t bytes[3] = {c.red, c.green, c.blue};
        return s.SendKeyColours(profile, slot, bytes);
    });
}

void LightingPanel::ApplyBaseColour(Rgb colour) {
    const std::vector<ColouredKey> changed = model_.ApplyBaseColour(colour);
    std::vector<KeySlotWrite> lines;
    for (const ColouredKey& k : changed) {
        if (setup_.host.showKeyColour)
            setup_.host.showKeyColour(k.controlId, ToQColor(k.colour));
        // The extra keys share one slot; their line is written once.
        if (lines.empty() || lines.back().slot != k.slot || k.slot != kExtraKeySlot)
            lines.push_back({k.slot, {k.colour, true}});
    }
    // All changed lines are written in one call, then the full colour table is sent.
    files_.WriteKeySlots(model_.shownProfile, model_.user.current, lines);
    SendKeyColours();
}

void LightingPanel::OnUserModeSelected(int index) {
    if (filling_)
        return;
    // The new index is stored and persisted before the mode is loaded.
    model_.user.current = index;
    files_.WriteCurrentUserMode(model_.shownProfile, index);
    LoadUserMode();
    ShowUserModeControls();
    ShowKeyColours();
}

void LightingPanel::OnUserModeRenamed(const QString& text) {
    QComboBox* list = controls_->Combo(kUserModeList);
    const int current = model_.user.current;
    // Cut to kNameLength, the same limit the line edit enforces.
    const QString name = text.left(kNameLength);
    // The list item is renamed only for an in-range mode. The file write below happens regardless.
    if (current >= 0 && current < list->count())
        list->setItemText(current, name);
    files_.WriteUserModeName(model_.shownProfile, current, name.toStdU16String());
}

void LightingPanel::OnPaintColour(const QColor& colour) {
    model_.user.paintColour =
        ToRgb(colour.isValid() ? colour : controls_->Colour(kPaintColour)->Color());
    // The paint colour is only recorded in the model and the file; nothing goes to the keyboard
    // until a key is painted.
    files_.WriteUserModeTools(model_.shownProfile, model_.user.current, model_.user);
}

void LightingPanel::OnBaseColour() {
    const QColor picked = controls_->Colour(kBaseColour)->PickedColor();
    // An invalid pick or an unchanged colour writes and sends nothing.
    if (!picked.isValid() || ToRgb(picked) == model_.user.baseColour)
        return;
    model_.user.baseColour = ToRgb(picked);
    files_.WriteUserModeTools(model_.shownProfile, model_.user.current, model_.user);
    ApplyBaseColour(model_.user.baseColour);
}

void LightingPanel::OnTool(UserTool tool) {
    model_.user.tool = tool;
    ShowTools();
    // The chosen tool is persisted along with the user mode's colours.
    files_.WriteUserModeTools(model_.shownProfile, model_.user.current, model_.user);
}

} // namespace brindle
