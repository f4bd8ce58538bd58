/*
 * Keeps the shown profile's lighting fields, the supported effect list and the per-key colour
 * table, and turns each panel change into a list of field writes for the caller to send. Load
 * builds the effect list and takes the fields from the shown profile's block, so it must run
 * before SelectMode, which looks codes up in that list. The change methods update the matching
 * field first and then return its writes, so the model and the keyboard stay in step. The per-key
 * methods edit keyColours for shownProfile only, and LoadUserMode fills the table and the tool
 * state from the user mode files.
 */
#include "core/lighting/LightingModel.h"

#include <algorithm>

namespace brindle {

namespace lf = lighting_field;

void LightingModel::Load(const SupportedModes& modes,
                         const std::array<LightingBlock, kProfileCount>& read) {
    supported = modes;
    modeSlots = ModeSlots(supported);
    blocks = read;
    // An index past either end takes the nearest block: with kProfileCount 3, a shownProfile of 5
    // reads block 2.
    const LightingBlock& b = blocks[size_t(std::clamp(shownProfile, 0, kProfileCount - 1))];
    modeCode = b[lf::kMode];
    brightness = b[lf::kBrightness];
    speed = b[lf::kSpeed];
    direction = b[lf::kDirection];
    // A hue byte above 3 falls back to 0, not to 3, so it stays in the 0..3 range that ChooseHue
    // keeps.
    hue = b[lf::kHue] > 3 ? 0 : b[lf::kHue];
    // Unlike the hue, the report rate is capped rather than reset: a stored 7 shows as 3.
    reportRate = std::min<int>(b[lf::kReportRate], 3);
    colour = ColourAt(b, lf::kColour);
    colourful = b[lf::kColourful] != 0;
    // The trigger flag means something only to effect 7.
    if (modeCode == 7 && b[lf::kTriggerFlag] <= 1)
        triggerFlag = b[lf::kTriggerFlag];
    // A trigger kind above 1 is ignored, and the value from the previous load stays.
    if (b[lf::kTriggerKind] <= 1)
        triggerKind = b[lf::kTriggerKind];
    rippleColour = ColourAt(b, lf::kRippleColour);
    rippleColourful = b[lf::kRippleColourful] != 0;
    ribbonColour = ColourAt(b, lf::kRibbonColour);
    ribbonColourful = b[lf::kRibbonColourful] != 0;
}

void LightingModel::TakeSwitchSetting(bool fileSaysOn, LoadCaller caller) {
    // An "on" in the file always wins. An "off" applies only after the keyboard arrived; any other
    // caller keeps the current switch.
    if (fileSaysOn)
        lightingSwitch = true;
    else if (caller == LoadCaller::KeyboardAttached)
        lightingSwitch = false;
}

int LightingModel::BrightnessPosition() const {
    return std::clamp(brightness, 0, kMaxBrightness);
}

int LightingModel::SpeedPosition() const {
    // The slider runs opposite to the keyboard's value: speed 1 shows at position 3, and an
    // out-of-range speed 7 shows at 0.
    return kMaxSpeed - std::clamp(speed, 0, kMaxSpeed);
}

std::optional<LightingWrites> LightingModel::SelectMode(int position) {
    // CodeAt returns 0 outside the list, and 0 has no catalogue entry, so a bad position leaves
    // modeCode unchanged.
    const int code = modeSlots.CodeAt(position);
    if (!FindMode(code))
        return std::nullopt;
    modeCode = code;
    return ModeWrites(code);
}

LightingWrites LightingModel::ModeWrites(int code) const {
    // The mode byte comes first. Effects marked colourfulWithMode add the current multicolour
    // flag, so code 4 yields one write and code 5 yields two.
    LightingWrites writes{{lf::kMode, {uint8_t(code)}}};
    const std::optional<ModeInfo> mode = FindMode(code);
    if (mode && mode->colourfulWithMode)
        writes.push_back({lf::kColourful, {uint8_t(colourful ? 1 : 0)}});
    return writes;
}

LightingWrites LightingModel::MoveBrightness(int position) {
    const int p = std::clamp(position, 0, kMaxBrightness);
    // An unchanged value returns an empty list, so nothing is sent: with brightness 5, position 8
    // clamps to 5 and writes nothing.
    if (p == brightness)
        return {};
    brightness = p;
    return {{lf::kBrightness, {uint8_t(p)}}};
}

LightingWrites LightingModel::MoveSpeed(int position) {
    // This is the inverse of SpeedPosition: position 1 gives speed 3.
    const int value = kMaxSpeed - std::clamp(position, 0, kMaxSpeed);
    if (value == speed)
        return {};
    speed = value;
    return {{lf::kSpeed, {uint8_t(value)}}};
}

LightingWrites LightingModel::ClickArrow(bool first) {
    direction = first ? kDirectionFirst : kDirectionSecond;
    return {{lf::kDirection, {direction}}};
}

LightingWrites LightingModel::ChooseColour(Rgb chosen) {
    colourful = false;
    colour = chosen;
    // The flag goes first, then the three colour bytes starting at kColour.
    return {{lf::kColourful, {0}}, {lf::kColour, {chosen.red, chosen.green, chosen.blue}}};
}

LightingWrites LightingModel::SetColourful(bool on) {
    colourful = on;
    return {{lf::kColourful, {uint8_t(on ? 1 : 0)}}};
}

LightingWrites LightingModel::ChooseHue(int index) {
    hue = std::clamp(index, 0, 3);
    return {{lf::kHue, {uint8_t(hue)}}};
}

LightingWrites LightingModel::ChooseReportRate(int index) {
    reportRate = std::clamp(index, 0, 3);
    return {{lf::kReportRate, {uint8_t(reportRate)}}};
}

LightingWrites LightingModel::RestoreDefaults() {
    // A single write at offset 0 replaces the whole 35-byte block. Bytes not set below, including
    // hue and report rate, stay 0, which matches the model values set afterwards.
    std::vector<uint8_t> block(kRestoreBlockSize, 0);
    block[lf::kMode] = 1;
    block[lf::kBrightness] = 4;
    block[lf::kSpeed] = 2;
    block[lf::kDirection] = kDirectionSecond;
    // Load reads any non-zero multicolour byte as on, so 0xFF matches colourful = true.
    block[lf::kColourful] = 0xFF;
    block[lf::kColour] = 0xFF;
    block[lf::kColour + 1] = 0xFF;
    block[lf::kColour + 2] = 0xFF;
    modeCode = 1;
    brightness = 4;
    speed = 2;
    direction = kDirectionSecond;
    colourful = true;
    colour = kWhite;
    reportRate = 0;
    hue = 0;
    return {{0, std::move(block)}};
}

std::optional<ColouredKey> LightingModel::PaintKey(int controlId, Rgb paint, bool followsBase) {
    const int slot = KeySlotOf(controlId);
    // A control without a slot leaves the table untouched.
    if (slot < 0)
        return std::nullopt;
    // The colour is stored by slot, while the base flag is stored by control id.
    keyColours.SetColour(shownProfile, slot, paint);
    keyColours.SetBaseFlag(shownProfile, controlId, followsBase);
    return ColouredKey{controlId, slot, paint, followsBase};
}

std::optional<ColouredKey> LightingModel::PaintKeyWithTool(int controlId) {
    if (user.tool == UserTool::BaseColour)
        return PaintKey(controlId, user.baseColour, true);
    return PaintKey(controlId, user.paintColour, false);
}

std::vector<ColouredKey> LightingModel::ApplyBaseColour(Rgb base) {
    std::vector<ColouredKey> changed;
    // Key buttons, then the extra keys, then Fn: the order the key view overlays them.
    for (uint16_t id : KeyColourTable::ColourControls()) {
        // Painted keys keep their own colour. Only keys flagged as following the base are
        // recoloured, and they are returned in ColourControls order.
        if (!keyColours.BaseFlag(shownProfile, id))
            continue;
        const int slot = KeySlotOf(id);
        keyColours.SetColour(shownProfile, slot, base);
        changed.push_back({id, slot, base, true});
    }
    return changed;
}

void LightingModel::MarkBaseKeys() {
    // This recomputes every flag of every profile. A key's flag is set only on an exact colour
    // match, so flags left from earlier calls are overwritten either way.
    for (int p = 0; p < kProfileCount; ++p) {
        const Rgb base = ColourAt(blocks[size_t(p)], lf::kBaseColour);
        for (uint16_t id : KeyColourTable::ColourControls())
            keyColours.SetBaseFlag(p, id, keyColours.Colour(p, KeySlotOf(id)) == base);
    }
}

void LightingModel::LoadUserMode(const UserModeFiles& files) {
    // The current mode has to be read first, because the tools and the slots come from that mode's
    // section.
    user.current = files.ReadCurrentUserMode(shownProfile);
    files.ReadUserModeTools(shownProfile, user.current, user);
    const std::array<KeySlotColour, kKeySlotCount> slotsRead =
        files.ReadKeySlots(shownProfile, user.current);
    auto take = [&](int controlId, int slot) {
        const KeySlotColour& v = slotsRead[size_t(slot)];
        keyColours.SetColour(shownProfile, slot, v.colour);
        keyColours.SetBaseFlag(shownProfile, controlId, v.followsBase);
    };
    // The table keys come first, then Fn. Controls outside these two keep their current colour and
    // flag.
    for (const KeySlot& k : kKeySlotTable)
        take(k.controlId, k.slot);
    take(kFnControlId, kFnSlot);
}

} // namespace brindle
