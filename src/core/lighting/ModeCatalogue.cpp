/*
 * Holds a fixed table of what each effect code supports and answers lookups against it.
 * VisibleGroups turns an entry into a bitmask of panel groups, and ArrowStyle, ArrowPictureNames
 * and DirectionPlacementSuffix pick the direction pictures and placement per code. ModeSlots maps
 * effect list positions to the keyboard's supported codes, skipping empty entries.
 */
#include "core/lighting/ModeCatalogue.h"

namespace brindle {

namespace {

using D = DirectionStyle;
using C = ColourGroup;

// code, speed, direction, colour group, colourful with the mode, hues, user modes
constexpr ModeInfo kCatalogue[] = {
    {1, true, D::LeftRight, C::B, true, false, false},
    {2, true, D::LeftRight, C::B, true, false, false},
    {3, true, D::LeftRight, C::B, true, false, false},
    {4, true, D::None, C::None, false, false, false},
    {5, true, D::None, C::B, true, false, false},
    {6, false, D::None, C::A, false, false, false},
    {7, true, D::None, C::B, true, false, false},
    {8, true, D::None, C::B, true, false, false},
    {9, true, D::None, C::B, true, false, false},
    {10, true, D::None, C::None, false, false, false},
    {11, true, D::None, C::None, false, false, false},
    {12, true, D::UpDown, C::None, false, false, false},
    {13, true, D::None, C::B, true, false, false},
    {14, true, D::None, C::B, true, false, false},
    {15, true, D::None, C::B, true, false, false},
    {16, false, D::None, C::A, false, false, false},
    {17, false, D::None, C::None, false, true, false},
    {18, false, D::SpreadGather, C::None, false, false, false},
    {20, false, D::None, C::None, false, false, true},
};

} // namespace

// This is a linear search, and codes without an entry, such as 19, return nothing.
std::optional<ModeInfo> FindMode(int code) {
    for (const ModeInfo& m : kCatalogue)
        if (m.code == code)
            return m;
    return std::nullopt;
}

unsigned VisibleGroups(std::optional<int> code) {
    if (!code)
        return 0;
    const std::optional<ModeInfo> mode = FindMode(*code);
    if (!mode)
        return 0;
    // As worked examples, code 6 gives the mode list and colour group A, 1|8 = 9, and code 1 gives
    // 1|2|4|16 = 23.
    unsigned groups = kGroupModeList; // every known effect has a brightness
    if (mode->speed)
        groups |= kGroupSpeed;
    if (mode->direction != DirectionStyle::None)
        groups |= kGroupDirection;
    if (mode->colours == ColourGroup::A)
        groups |= kGroupColourA;
    if (mode->colours == ColourGroup::B)
        groups |= kGroupColourB;
    if (mode->hues)
        groups |= kGroupHues;
    if (mode->userModes)
        groups |= kGroupUserModes;
    return groups;
}

// This depends only on the code, not on the catalogue, so code 4, whose entry has no direction,
// still gets LeftRight.
DirectionStyle ArrowStyle(int code) {
    if (code == 12)
        return DirectionStyle::UpDown;
    if (code == 18)
        return DirectionStyle::SpreadGather;
    return DirectionStyle::LeftRight;
}

ArrowPictures ArrowPictureNames(DirectionStyle style, uint8_t direction) {
    // Any byte other than kDirectionFirst is drawn as the second direction.
    const bool first = direction == kDirectionFirst;
    switch (style) {
    case DirectionStyle::UpDown:
        return first ? ArrowPictures{"updown.bmp", "downup.bmp"}
                     : ArrowPictures{"upup.bmp", "downdown.bmp"};
    case DirectionStyle::SpreadGather:
        return first ? ArrowPictures{"kuosandown.bmp", "julong.bmp"}
                     : ArrowPictures{"kuosan.bmp", "julongdown.bmp"};
    case DirectionStyle::LeftRight:
    case DirectionStyle::None:
        break;
    }
    return first ? ArrowPictures{"leftdown.bmp", "rightup.bmp"}
                 : ArrowPictures{"leftup.bmp", "rightdown.bmp"};
}

const char* DirectionPlacementSuffix(int code) {
    if (code >= 1 && code <= 3)
        return "2";
    if (code == 12)
        return "3";
    return "";
}

ModeSlots::ModeSlots(const SupportedModes& supported) {
    // Zero codes are dropped, so positions stay contiguous: the list {3,0,7} puts 3 at position 0
    // and 7 at position 1.
    for (uint8_t code : supported)
        if (code != 0)
            codes_.push_back(code);
}

int ModeSlots::CodeAt(int position) const {
    if (position < 0 || position >= Count())
        return 0;
    return codes_[static_cast<size_t>(position)];
}

int ModeSlots::PositionOf(int code) const {
    // With duplicate codes, the earlier position is returned.
    for (size_t i = 0; i < codes_.size(); ++i)
        if (codes_[i] == code)
            return static_cast<int>(i);
    return -1;
}

} // namespace brindle
