/*
 * Builds the lighting panel's widgets from one static table, kPanel, whose rows give each
 * control's id, widget kind, skin placement key, language caption key, skin-file caption key and
 * whether it stays visible with lighting off. The constructor walks the table once, creating each
 * widget as a child of the window, placing it by its skin key and keeping it in controls_ by id;
 * the typed accessors look up that map and cast. Captions come in two passes: ApplySkinCaptions
 * reads a section of the skin file, and ApplyLanguage sets the language texts by the caption key
 * stored on each widget as a property. SkinKey and AlwaysShown answer from the table alone, so
 * they need no instance.
 */
#include "gui/lighting/LightingPanelControls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include "core/skin/SkinLayout.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/widgets/CBitmapSlider.h"
#include "gui/widgets/CColorStatic.h"
#include "gui/widgets/CSkinColorBtn.h"

namespace brindle {

namespace {

using namespace lighting_ids;

// The kind chooses the widget class the constructor makes; Combo and EditCombo both build the same
// SkinComboBox here.
enum class Kind { Text, Picture, Combo, EditCombo, Slider, Colour };

// One row per control. Ids must be unique: Find returns the first matching row, and the
// constructor's map keeps only the last widget made for an id.
struct PanelControl {
    int id;
    Kind kind;
    const char* skinKey;
    // Stored on the widget as the "captionKey" property; ApplyLanguage updates only widgets that
    // have one.
    const char16_t* captionKey; // nullptr: no caption
    // ApplySkinCaptions sets this text through Text(id), so a row with a skin caption must be of
    // Kind::Text, or Text returns null.
    const char* skinCaption;    // key of the skin file's caption sections; nullptr: none
    bool alwaysShown;           // visible with the lighting switch off
};

// Table order is creation order, so it is also the order in which the widgets are made children of
// the window and placed.
const PanelControl kPanel[] = {
    {kSwitchCaption, Kind::Text, "CONTROL_DengStatic", u"IDS_KEYBOARD_FUNC_DENG", "Deng", true},
    {kSwitch, Kind::Picture, "CONTROL_DengStaPic", nullptr, nullptr, true},
    {kModeList, Kind::Combo, "CONTROL_XGcombox", nullptr, nullptr, false},
    {kBrightnessCaption, Kind::Text, "CONTROL_LightStatic", u"IDS_KEYBOARD_FUNC_TEXTLIGHT", "Light",
     false},
    {kBrightness, Kind::Slider, "CONTROL_LightSlider", nullptr, nullptr, false},
    {kSpeedCaption, Kind::Text, "CONTROL_SpeedStatic", u"IDS_KEYBOARD_FUNC_SPEED", "Speed", false},
    {kSpeed, Kind::Slider, "CONTROL_SpeedSlider", nullptr, nullptr, false},
    {kDirectionCaption, Kind::Text, "CONTROL_BLFXStatic", u"IDS_KEYBOARD_FUNC_FX", "FX", false},
    {kFirstArrow, Kind::Picture, "CONTROL_BLFXLStaPic", nullptr, nullptr, false},
    {kSecondArrow, Kind::Picture, "CONTROL_BLFXRStaPic", nullptr, nullptr, false},
    {kColourACaption, Kind::Text, "CONTROL_FYYSStatic", u"IDS_KEYBOARD_FUNC_COLOR", "Color", false},
    {kColourA, Kind::Colour, "CONTROL_FYYSButton", nullptr, nullptr, false},
    {kColourfulA, Kind::Picture, "CONTROL_FYSJSStaPic", nullptr, nullptr, false},
    {kColourfulACaption, Kind::Text, "CONTROL_FYSJSStatic", u"IDS_KEYBOARD_FUNC_COLOURFUL", "DC",
     false},
    {kColourBCaption, Kind::Text, "CONTROL_HXysStatic", u"IDS_KEYBOARD_FUNC_COLOR", "Color", false},
    {kColourB, Kind::Colour, "CONTROL_HXysButton", nullptr, nullptr, false},
    {kColourfulB, Kind::Picture, "CONTROL_HXsjsStaPic", nullptr, nullptr, false},
    {kColourfulBCaption, Kind::Text, "CONTROL_HXsjsStatic", u"IDS_KEYBOARD_FUNC_COLOURFUL", "DC",
     false},
    {kHueRed, Kind::Picture, "CONTROL_HONGPIC", nullptr, nullptr, false},
    {kHueYellow, Kind::Picture, "CONTROL_HUANGPIC", nullptr, nullptr, false},
    {kHueGreen, Kind::Picture, "CONTROL_LVPIC", nullptr, nullptr, false},
    {kHueBlue, Kind::Picture, "CONTROL_LANPIC", nullptr, nullptr, false},
    {kPaintCaption, Kind::Text, "CONTROL_USERysStatic", u"IDS_KEYBOARD_FUNC_COLOR", "Color", false},
    {kPaintColour, Kind::Colour, "CONTROL_USERysButton", nullptr, nullptr, false},
    {kBaseCaption, Kind::Text, "CONTROL_USERjsStatic", u"IDS_KEYBOARD_FUNC_JCOLOR", "JColor",
     false},
    {kBaseColour, Kind::Colour, "CONTROL_USERjsButton", nullptr, nullptr, false},
    {kToolCaption, Kind::Text, "CONTROL_USERgjStatic", u"IDS_KEYBOARD_FUNC_TOOL", "Tool", false},
    {kToolPaint, Kind::Picture, "CONTROL_USERgjStaPic1", nullptr, nullptr, false},
    {kToolBase, Kind::Picture, "CONTROL_USERgjStaPic2", nullptr, nullptr, false},
    {kUserModeList, Kind::EditCombo, "CONTROL_umCombo", nullptr, nullptr, false},
    {kReportRateCaption, Kind::Text, "CONTROL_UsbStatic", u"IDS_KEYBOARD_FUNC_USB", "Usb", true},
    {kRgbCaption, Kind::Text, "CONTROL_RGBStatic", nullptr, nullptr, false},
};

// A linear search over the table; null for an id that has no row.
const PanelControl* Find(int id) {
    for (const PanelControl& c : kPanel)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The combo boxes in the skin's colours: dark well, light text, the accent on the selection.
const char kComboStyle[] =
    "QComboBox { background: #1d2026; color: #e4e4e4; border: 1px solid #3c414b;"
    " border-radius: 5px; padding: 1px 8px; }"
    "QComboBox:hover, QComboBox:focus { border-color: #f2a33a; }"
    "QComboBox QAbstractItemView { background: #25282f; color: #e4e4e4;"
    " selection-background-color: #f2a33a; selection-color: #16181c; border: 1px solid #3c414b; }"
    "QComboBox QLineEdit { background: transparent; color: #e4e4e4; border: none; }";

// A combo box in the skin's colours. The style sheet is set when the box is first shown: setting
// it makes Qt build the box's popup list and restyle it at once, which a window that waits in the
// tray never needs.
class SkinComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The empty check sets the sheet on the first show only; later shows find it already set and
    // skip it.
    void showEvent(QShowEvent* event) override {
        if (styleSheet().isEmpty())
            setStyleSheet(QString::fromLatin1(kComboStyle));
        QComboBox::showEvent(event);
    }
};

} // namespace

LightingPanelControls::LightingPanelControls(CBaseDialog& window) {
    for (const PanelControl& c : kPanel) {
        QWidget* control = nullptr;
        switch (c.kind) {
        case Kind::Text:
            control = new CColorStatic(&window);
            break;
        case Kind::Picture:
            control = new CPictureStatic(c.id, &window);
            break;
        case Kind::Combo:
        case Kind::EditCombo: {
            // The editable list is made editable by the lighting panel when first shown.
            control = new SkinComboBox(&window);
            break;
        }
        case Kind::Slider: {
            auto* slider = new CBitmapSlider(c.id, &window);
            // Only two rows are sliders: brightness gets positions 0..5 (six steps), speed 0..4
            // (five steps).
            slider->setRange(0, c.id == kBrightness ? 5 : 4);
            control = slider;
            break;
        }
        case Kind::Colour: {
            auto* button = new CSkinColorBtn(c.id, &window);
            button->EnableOtherButton(true);
            control = button;
            break;
        }
        }
        // Each widget carries its id as its object name, e.g. "1178" for the brightness slider.
        control->setObjectName(QString::number(c.id));
        // An empty property marks a control without a language caption, which ApplyLanguage skips.
        control->setProperty("captionKey",
                             c.captionKey ? QString::fromStdU16String(c.captionKey) : QString());
        window.PlaceControl(control, c.skinKey);
        // Visibility starts from the table: only the switch caption, the switch picture and the
        // report-rate caption are visible; the rest wait for the lighting mode.
        control->setVisible(c.alwaysShown);
        controls_[c.id] = control;
    }
    // The RGB caption has neither caption key, so neither caption pass ever replaces this fixed
    // text.
    Text(kRgbCaption)->setText(QStringLiteral("RGB"));
}

void LightingPanelControls::ApplySkinCaptions(CBaseDialog& window, int skinLanguage) {
    // Any language other than 0 or 1 leaves the captions as they are.
    if (skinLanguage != 0 && skinLanguage != 1)
        return;
    const std::string section = skinLanguage == 0 ? "Control_Name" : "Control_Name1";
    for (const PanelControl& c : kPanel) {
        if (c.skinCaption == nullptr)
            continue;
        // A missing key gives an empty caption.
        const std::string text = window.Layout().Value(section, c.skinCaption, 2047);
        Text(c.id)->setText(QString::fromStdString(text));
    }
}

void LightingPanelControls::ApplyLanguage(const TextLookup& lookup) {
    for (auto& [id, control] : controls_) {
        const QString key = control->property("captionKey").toString();
        if (key.isEmpty())
            continue;
        // qobject_cast yields null for widgets that are not CColorStatic, so a caption key on
        // another kind would be ignored.
        if (auto* label = qobject_cast<CColorStatic*>(control))
            label->setText(QString::fromStdU16String(lookup(key.toStdU16String())));
    }
}

QWidget* LightingPanelControls::Control(int id) const {
    auto it = controls_.find(id);
    // Null for an id the constructor did not create.
    return it == controls_.end() ? nullptr : it->second;
}

const char* LightingPanelControls::SkinKey(int id) {
    const PanelControl* c = Find(id);
    return c ? c->skinKey : nullptr;
}

bool LightingPanelControls::AlwaysShown(int id) {
    const PanelControl* c = Find(id);
    return c && c->alwaysShown;
}

// Each typed accessor returns null when the id is unknown or its widget is of another class, e.g.
// Text(kBrightness) is null because that id is a slider.
CColorStatic* LightingPanelControls::Text(int id) const {
    return qobject_cast<CColorStatic*>(Control(id));
}
CPictureStatic* LightingPanelControls::Picture(int id) const {
    return qobject_cast<CPictureStatic*>(Control(id));
}
CBitmapSlider* LightingPanelControls::Slider(int id) const {
    return qobject_cast<CBitmapSlider*>(Control(id));
}
CSkinColorBtn* LightingPanelControls::Colour(int id) const {
    return qobject_cast<CSkinColorBtn*>(Control(id));
}
QComboBox* LightingPanelControls::Combo(int id) const {
    return qobject_cast<QComboBox*>(Control(id));
}

} // namespace brindle
