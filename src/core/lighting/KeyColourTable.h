// The program's copy of the keyboard's per-key colours (3 profiles x 126 slots) and, for every key
// button, extra key and Fn, whether the key follows the base colour (1) or was painted (0), one
// flag per profile. The keyboard's copy is write-only, so this table is what the window shows.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "core/lighting/KeySlotTable.h"
#include "core/lighting/LightingBlock.h"

namespace brindle {

// The whole per-key colour update: eight writes of 18 keys (54 bytes) cover slots 0..143.
constexpr int kColourChunkKeys = 18;
constexpr int kColourChunks = 8;
constexpr int kColourSendKeys = kColourChunkKeys * kColourChunks; // 144

class KeyColourTable {
public:
    KeyColourTable();

    Rgb Colour(int profile, int slot) const;
    void SetColour(int profile, int slot, Rgb colour);

    bool BaseFlag(int profile, int controlId) const;
    void SetBaseFlag(int profile, int controlId, bool follows);

    // The bytes of a whole update of one profile: slots 0..143, red, green, blue each. Slots
    // 126..143 have no key and are sent black.
    std::vector<uint8_t> SendBytes(int profile) const;

    // Every control that carries a colour: the 105 key buttons, the nine extra keys and Fn.
    static const std::vector<uint16_t>& ColourControls();

private:
    std::array<std::array<Rgb, kKeySlotCount>, kProfileCount> colours_{};
    std::map<int, std::array<bool, kProfileCount>> baseFlags_;
};

} // namespace brindle
