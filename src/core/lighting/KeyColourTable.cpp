/*
 * Holds each profile's per-key colours in a fixed array and the base flags of each control in a
 * map whose keys are fixed at construction from ColourControls. A profile or slot out of range
 * reads as black or false, and a write to one changes nothing. SendBytes flattens one profile into
 * the 144-key transfer layout.
 */
#include "core/lighting/KeyColourTable.h"

namespace brindle {

namespace {

bool ValidProfile(int profile) {
    return profile >= 0 && profile < kProfileCount;
}

bool ValidSlot(int slot) {
    return slot >= 0 && slot < kKeySlotCount;
}

} // namespace

KeyColourTable::KeyColourTable() {
    // Only these controls get an entry, so SetBaseFlag changes nothing for any other id and
    // BaseFlag reports false for it.
    for (uint16_t id : ColourControls())
        baseFlags_[id] = {false, false, false};
}

Rgb KeyColourTable::Colour(int profile, int slot) const {
    if (!ValidProfile(profile) || !ValidSlot(slot))
        return kBlack;
    return colours_[size_t(profile)][size_t(slot)];
}

void KeyColourTable::SetColour(int profile, int slot, Rgb colour) {
    if (ValidProfile(profile) && ValidSlot(slot))
        colours_[size_t(profile)][size_t(slot)] = colour;
}

bool KeyColourTable::BaseFlag(int profile, int controlId) const {
    auto it = baseFlags_.find(controlId);
    return ValidProfile(profile) && it != baseFlags_.end() && it->second[size_t(profile)];
}

void KeyColourTable::SetBaseFlag(int profile, int controlId, bool follows) {
    auto it = baseFlags_.find(controlId);
    if (ValidProfile(profile) && it != baseFlags_.end())
        it->second[size_t(profile)] = follows;
}

std::vector<uint8_t> KeyColourTable::SendBytes(int profile) const {
    // Sized for 144 keys, 432 bytes. Slot s lands at bytes 3s..3s+2, so Fn's slot 110 fills bytes
    // 330..332, and slots 126..143 stay zero.
    std::vector<uint8_t> bytes(size_t(kColourSendKeys) * 3, 0);
    // An invalid profile still gets the full-size buffer, all zero.
    if (!ValidProfile(profile))
        return bytes;
    for (size_t slot = 0; slot < size_t(kKeySlotCount); ++slot) {
        const Rgb c = colours_[size_t(profile)][slot];
        bytes[slot * 3] = c.red;
        bytes[slot * 3 + 1] = c.green;
        bytes[slot * 3 + 2] = c.blue;
    }
    return bytes;
}

const std::vector<uint16_t>& KeyColourTable::ColourControls() {
    // Built once, on first use, in this order: the 105 table buttons, the nine extra keys, then
    // Fn, 115 ids in all. The extra keys share one slot, but each gets its own flag.
    static const std::vector<uint16_t> controls = [] {
        std::vector<uint16_t> ids;
        for (const KeySlot& k : kKeySlotTable)
            ids.push_back(k.controlId);
        for (uint16_t id : kExtraKeyControlIdsForColour)
            ids.push_back(id);
        ids.push_back(kFnControlId);
        return ids;
    }();
    return controls;
}

} // namespace brindle
