// What each lighting effect code takes: brightness, speed, a direction and its arrow style, a
// colour group, the four hue pictures or the user lighting modes. Codes without an entry (19 and
// everything above 20) take nothing and show nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/lighting/LightingBlock.h"

namespace brindle {

enum class DirectionStyle { None, LeftRight, UpDown, SpreadGather };
// A: one colour and the multicolour toggle in their own group (static effects); B: the same for the
// moving effects. Both write the same fields.
enum class ColourGroup { None, A, B };

struct ModeInfo {
    int code;
    bool speed;
    DirectionStyle direction;
    ColourGroup colours;
    bool colourfulWithMode; // selecting the effect also writes the multicolour flag
    bool hues;              // the four hue pictures
    bool userModes;         // user lighting modes and per-key colours
};

constexpr int kUserModeCode = 20;
constexpr int kHueModeCode = 17;

// The catalogue entry of `code`, or nothing for a code the program does not know.
std::optional<ModeInfo> FindMode(int code);

// The groups of panel controls, shown or hidden together.
enum PanelGroup : unsigned {
    kGroupModeList = 1u << 0, // the effect list, the brightness caption and slider
    kGroupSpeed = 1u << 1,
    kGroupDirection = 1u << 2,
    kGroupColourA = 1u << 3,
    kGroupColourB = 1u << 4,
    kGroupHues = 1u << 5,
    kGroupUserModes = 1u << 6,
};

// Which groups show for `code`; nothing with the lighting switch off (no code) or with a code
// outside the catalogue, the effect list included.
unsigned VisibleGroups(std::optional<int> code);

// The arrow pictures' style for a code: up/down for 12, spread/gather for 18, left/right for every
// other code.
DirectionStyle ArrowStyle(int code);

// The picture files of the first and second arrow for a style and direction byte.
struct ArrowPictures {
    const char* first;
    const char* second;
};
ArrowPictures ArrowPictureNames(DirectionStyle style, uint8_t direction);

// The suffix of the skin keys that place the direction caption and arrows for a code:
// "2" for 1, 2 and 3, "3" for 12, "" otherwise.
const char* DirectionPlacementSuffix(int code);

// The effect list: the non-zero codes of the supported list in order (position -> code).
class ModeSlots {
public:
    ModeSlots() = default;
    explicit ModeSlots(const SupportedModes& supported);

    int Count() const { return static_cast<int>(codes_.size()); }
    // The code at a list position, 0 for a position outside the list.
    int CodeAt(int position) const;
    // The first position whose code matches, or -1.
    int PositionOf(int code) const;
    bool Contains(int code) const { return PositionOf(code) >= 0; }
    const std::vector<uint8_t>& Codes() const { return codes_; }

private:
    std::vector<uint8_t> codes_;
};

} // namespace brindle
