// Where the keyboard keeps each key's colour: slot = row x 21 + column of a 6 x 21 matrix, slots
// 0..125. The table gives the slot of each of the window's 105 key buttons by control id; Fn has
// slot 110 and the nine extra keys share slot 125.
#pragma once

#include <array>
#include <cstdint>

namespace brindle {

struct KeySlot {
    uint16_t controlId;
    uint8_t slot;
};

constexpr int kKeySlotCount = 126;
constexpr int kFnSlot = 110;
constexpr int kExtraKeySlot = 125;
constexpr uint16_t kFnControlId = 1174;

extern const std::array<KeySlot, 105> kKeySlotTable;

// The nine extra keys' control ids.
extern const std::array<uint16_t, 9> kExtraKeyControlIdsForColour;

// The slot of a key button, Fn or an extra key; -1 for any other control.
int KeySlotOf(int controlId);

} // namespace brindle
