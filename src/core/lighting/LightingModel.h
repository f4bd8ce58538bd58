// The lighting model: the keyboard's three lighting blocks as last read, the fields of the shown
// profile's block, the supported effects, the lighting switch, the user mode state and the per-key
// colour table. It decides what each change of the lighting panel writes; the writes themselves
// go to the keyboard through the session (one transfer per change, in the order given).
//
// One instance belongs to the window and is used on its thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/lighting/KeyColourTable.h"
#include "core/lighting/LightingBlock.h"
#include "core/lighting/ModeCatalogue.h"
#include "core/lighting/UserModeFiles.h"

namespace brindle {

// Who loads the lighting: after the keyboard arrived the switch follows the settings file both
// ways; after a profile change only "on" is taken from it.
enum class LoadCaller { KeyboardAttached, Other };

constexpr int kMaxBrightness = 5;
constexpr int kMaxSpeed = 4;
constexpr int kRestoreBlockSize = 35;

// A key that took a colour, for the key view's overlay and the user mode file.
struct ColouredKey {
    int controlId;
    int slot;
    Rgb colour;
    bool followsBase;
};

class LightingModel {
public:
    // ---- the shown profile's lighting ----
    int shownProfile = 0;
    std::array<LightingBlock, kProfileCount> blocks{};
    int modeCode = 0;
    int brightness = 0;
    int speed = 0; // the keyboard's value; the slider shows 4 - speed
    uint8_t direction = kDirectionSecond;
    int reportRate = 0;
    int hue = 0;
    bool colourful = false;
    Rgb colour;
    int triggerFlag = 0;
    int triggerKind = 0;
    Rgb rippleColour;
    bool rippleColourful = false;
    Rgb ribbonColour;
    bool ribbonColourful = false;

    SupportedModes supported{};
    ModeSlots modeSlots;
    bool lightingSwitch = false;

    UserModeState user;
    KeyColourTable keyColours;

    // The supported list and the three blocks read from the keyboard; the shown profile's fields
    // are taken from its block.
    void Load(const SupportedModes& modes, const std::array<LightingBlock, kProfileCount>& read);
    // Takes the settings file's switch value.
    void TakeSwitchSetting(bool fileSaysOn, LoadCaller caller);
    bool SupportsUserModes() const { return modeSlots.Contains(kUserModeCode); }

    // What the panel shows.
    int BrightnessPosition() const;
    int SpeedPosition() const;

    // ---- the panel's changes: each returns what to write ----
    // The effect at a list position. Nothing (and no change) for a position whose code the
    // program does not know: the keyboard must not be given an effect nobody can set up.
    std::optional<LightingWrites> SelectMode(int position);
    // The writes that select `code`: the code, and the multicolour flag for the effects that take
    // it with them.
    LightingWrites ModeWrites(int code) const;
    // Slider positions; nothing when the value does not change.
    LightingWrites MoveBrightness(int position);
    LightingWrites MoveSpeed(int position);
    // Written on every click, changed or not.
    LightingWrites ClickArrow(bool first);
    // The effect colour; also turns multicolour off.
    LightingWrites ChooseColour(Rgb chosen);
    LightingWrites SetColourful(bool on);
    LightingWrites ToggleColourful() { return SetColourful(!colourful); }
    LightingWrites ChooseHue(int index);
    LightingWrites ChooseReportRate(int index);
    // The factory lighting for the shown profile: effect 1, brightness 4, speed 2, second
    // direction, multicolour, white, report rate index 0, red hue and zeros up to byte 34. The
    // model takes the same values, so the panel and the next change agree with the keyboard.
    LightingWrites RestoreDefaults();

    // ---- per-key colours of the shown profile ----
    // Colours the key (a key button, Fn or an extra key) in the table and sets its flag; nothing
    // for a control without a slot.
    std::optional<ColouredKey> PaintKey(int controlId, Rgb paint, bool followsBase);
    // The click of the current tool: the paint colour (painted) or the base colour (follows it).
    std::optional<ColouredKey> PaintKeyWithTool(int controlId);
    // Every key that follows the base colour takes `base`.
    std::vector<ColouredKey> ApplyBaseColour(Rgb base);
    // For every profile: a key follows the base colour when its colour equals the base colour in
    // bytes 9..11 of that profile's block.
    void MarkBaseKeys();
    // The current user mode of the shown profile from its file into the state and the table (the
    // 105 keys and Fn; the extra keys are not in the file).
    void LoadUserMode(const UserModeFiles& files);
    // The whole update of the shown profile (modeSlots 0..143).
    std::vector<uint8_t> KeyColourBytes() const { return keyColours.SendBytes(shownProfile); }
};

} // namespace brindle
