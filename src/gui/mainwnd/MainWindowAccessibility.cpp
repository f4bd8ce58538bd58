#include "gui/mainwnd/MainWindowAccessibility.h"

#include <QComboBox>
#include <QString>
#include <QWidget>

#include "core/app/MainWindowControls.h"
#include "gui/lighting/LightingPanelControls.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"

namespace brindle {

namespace {

// What the report-rate indices 0..3 mean to the keyboard, as brindlectl names them.
constexpr int kReportRatesHz[] = {1000, 500, 250, 125};

QString Text(const TextLookup& lookup, std::u16string_view key) {
    return QString::fromStdU16String(lookup(key));
}

void NamePanel(LightingPanelControls& panel, const TextLookup& lookup) {
    using namespace lighting_ids;
    auto name = [&panel](int id, const QString& text) {
        SetAccessibleTexts(panel.Control(id), text);
    };
    const QString lighting = Text(lookup, u"IDS_KEYBOARD_FUNC_DENG");
    const QString colour = Text(lookup, u"IDS_KEYBOARD_FUNC_COLOR");
    const QString colourful = Text(lookup, u"IDS_KEYBOARD_FUNC_COLOURFUL");
    const QString base = Text(lookup, u"IDS_KEYBOARD_FUNC_JCOLOR");
    const QString direction = Text(lookup, u"IDS_KEYBOARD_FUNC_FX");
    const QString tool = Text(lookup, u"IDS_KEYBOARD_FUNC_TOOL");
    name(kSwitch, lighting);
    SetAccessibleRole(panel.Control(kSwitch), QAccessible::CheckBox);
    name(kBrightness, Text(lookup, u"IDS_KEYBOARD_FUNC_TEXTLIGHT"));
    name(kSpeed, Text(lookup, u"IDS_KEYBOARD_FUNC_SPEED"));
    name(kFirstArrow, direction + QStringLiteral(" 1"));
    name(kSecondArrow, direction + QStringLiteral(" 2"));
    name(kColourA, colour);
    name(kColourB, colour);
    name(kPaintColour, colour);
    name(kBaseColour, base);
    name(kColourfulA, colourful);
    name(kColourfulB, colourful);
    // The hue pictures show a colour and no word: the colour as text.
    name(kHueRed, QStringLiteral("#ff0000"));
    name(kHueYellow, QStringLiteral("#ffff00"));
    name(kHueGreen, QStringLiteral("#00ff00"));
    name(kHueBlue, QStringLiteral("#0000ff"));
    name(kToolPaint, tool + QStringLiteral(": ") + colour);
    name(kToolBase, tool + QStringLiteral(": ") + base);
    // The effect list reads its chosen effect as its value, under the panel's name.
    name(kModeList, lighting);
}

} // namespace

void NameMainWindowControls(const std::function<CPngButton*(int)>& button,
                            LightingPanelControls* panel, const TextLookup& lookup) {
    auto name = [&button](int id, const QString& text) {
        if (CPngButton* b = button(id))
            SetAccessibleTexts(b, text);
    };
    const QString rate = Text(lookup, u"IDS_KEYBOARD_FUNC_USB");
    for (size_t n = 0; n < KeyboardView::kReportRateButtons.size(); ++n) {
        const int id = KeyboardView::kReportRateButtons[n];
        name(id, rate + QStringLiteral(" %1 Hz").arg(kReportRatesHz[n]));
        if (CPngButton* b = button(id))
            SetAccessibleRole(b, QAccessible::RadioButton);
    }
    name(ids::kLockCaps, Text(lookup, u"IDS_KEYBOARD_CAPS"));
    name(ids::kLockNum, Text(lookup, u"IDS_KEYBOARD_NUM"));
    name(ids::kLockScroll, Text(lookup, u"IDS_KEYBOARD_SCROLL"));
    name(ids::kBankIndicator, QStringLiteral("A/B"));
    name(ids::kFn, QStringLiteral("Fn"));
    // The keyboard has a key called Menu too: the button that opens the program's menu goes by
    // a name of its own (its tooltip stays the short word).
    name(ids::kButtonMenu, Text(lookup, u"IDS_MAIN_MENU_NAME"));
    name(ids::kVersion, Text(lookup, u"IDS_ABOUT_VERSION"));
    // The arrows beside the flip buttons only show which way the flip goes: pictures, not
    // controls.
    for (int id : {ids::kArrowLeft, ids::kArrowRight}) {
        if (CPngButton* arrow = button(id)) {
            arrow->setFocusPolicy(Qt::NoFocus);
            SetAccessibleRole(arrow, QAccessible::Graphic);
        }
    }
    if (panel)
        NamePanel(*panel, lookup);
}

} // namespace brindle
