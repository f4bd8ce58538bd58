// The lighting panel's controls of the main window, created and placed from the main skin file:
// one table names each control once (id, kind, skin key, caption key). Which of them show follows
// the lighting mode; with the lighting switch off (the start state) only the switch, its caption
// and the report-rate caption are visible.
#pragma once

#include <map>
#include <string>

#include "core/lang/TextLookup.h"

class QComboBox;
class QWidget;

namespace brindle {

class CBaseDialog;
class CBitmapSlider;
class CColorStatic;
class CPictureStatic;
class CSkinColorBtn;

namespace lighting_ids {
constexpr int kSwitchCaption = 1171, kSwitch = 1167, kModeList = 1146;
constexpr int kBrightnessCaption = 1172, kBrightness = 1178, kSpeedCaption = 1166, kSpeed = 1179;
constexpr int kDirectionCaption = 1148, kFirstArrow = 1149, kSecondArrow = 1150;
constexpr int kColourACaption = 1151, kColourA = 1152, kColourfulA = 1175,
              kColourfulACaption = 1176;
constexpr int kColourBCaption = 1154, kColourB = 1155, kColourfulB = 1156,
              kColourfulBCaption = 1173;
constexpr int kHueRed = 1194, kHueYellow = 1195, kHueGreen = 1196, kHueBlue = 1197;
constexpr int kPaintCaption = 1159, kPaintColour = 1160, kBaseCaption = 1161, kBaseColour = 1162,
              kToolCaption = 1163, kToolPaint = 1164, kToolBase = 1165, kUserModeList = 1198;
constexpr int kReportRateCaption = 1204, kRgbCaption = 1207;
} // namespace lighting_ids

class LightingPanelControls {
public:
    // Creates every control as a child of `window`, placed by its skin key, mode controls hidden.
    explicit LightingPanelControls(CBaseDialog& window);

    // The captions the skin file gives before the language texts arrive: section "Control_Name"
    // for skin language 0, "Control_Name1" for 1, none for any other value.
    void ApplySkinCaptions(CBaseDialog& window, int skinLanguage);
    // The language message: the captions of the panel.
    void ApplyLanguage(const TextLookup& lookup);

    QWidget* Control(int id) const;
    const std::map<int, QWidget*>& Controls() const { return controls_; }
    // The skin key a control is placed by.
    static const char* SkinKey(int id);
    // Whether the control stays visible with the lighting switch off.
    static bool AlwaysShown(int id);

    CColorStatic* Text(int id) const;
    CPictureStatic* Picture(int id) const;
    CBitmapSlider* Slider(int id) const;
    CSkinColorBtn* Colour(int id) const;
    QComboBox* Combo(int id) const;

private:
    std::map<int, QWidget*> controls_;
};

} // namespace brindle
