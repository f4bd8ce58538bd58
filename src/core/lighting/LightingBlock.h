// The keyboard's lighting block: 42 bytes per profile in its lighting area, at profile x 42. The
// keyboard runs the effect itself; the program only writes the fields below, one at a time, the
// moment they change.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/wire/Report.h"

namespace brindle {

using LightingBlock = std::array<uint8_t, kLightingBlockSize>;
// Bytes 12..43 of the settings block: the effect codes the keyboard supports, in the order the
// effect list shows them; 0 is an empty slot.
using SupportedModes = std::array<uint8_t, 32>;

// Offsets of the fields the program reads or writes. Every field is one unsigned byte unless it is
// a colour (red, green, blue in that order).
namespace lighting_field {
constexpr int kMode = 0;
constexpr int kBrightness = 1; // 0..5
constexpr int kSpeed = 2;      // 0..4, fastest at 0: the slider shows 4 - value
constexpr int kDirection = 3;  // 0xFF first arrow, anything else the second
constexpr int kColourful = 4;  // 0 single colour, non-zero multicolour
constexpr int kColour = 5;     // effect colour
constexpr int kBaseColour = 9; // only read: marks the keys that carry the base colour
constexpr int kReportRate = 15;
constexpr int kHue = 17; // 0 red, 1 yellow, 2 green, 3 blue
constexpr int kTriggerFlag = 18;
constexpr int kTriggerKind = 19;
constexpr int kRippleColour = 25;
constexpr int kRippleColourful = 28;
constexpr int kRibbonColour = 30;
constexpr int kRibbonColourful = 33;
} // namespace lighting_field

constexpr uint8_t kDirectionFirst = 0xFF;
constexpr uint8_t kDirectionSecond = 0;

// A colour as the keyboard and the files store it. As one number (the colour buttons, the user
// mode state) red is the low byte.
struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    constexpr uint32_t ToValue() const {
        return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16;
    }
    static constexpr Rgb FromValue(uint32_t value) {
        return {uint8_t(value & 0xFF), uint8_t(value >> 8 & 0xFF), uint8_t(value >> 16 & 0xFF)};
    }
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Bytes written at a profile's block + offset.
struct LightingWrite {
    int offset;
    std::vector<uint8_t> bytes;
    friend bool operator==(const LightingWrite&, const LightingWrite&) = default;
};
// The writes of one transfer (begin transfer, the writes in order, end transfer); empty: nothing
// to write.
using LightingWrites = std::vector<LightingWrite>;

inline Rgb ColourAt(const LightingBlock& block, int offset) {
    return {block[offset], block[offset + 1], block[offset + 2]};
}

} // namespace brindle
