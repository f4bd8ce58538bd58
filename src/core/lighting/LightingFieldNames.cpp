/*
 * Maps a byte range of the lighting block to the named fields it overlaps. kNamedFields is in
 * offset order, so the result comes out in block order. The catch-all kOtherFields is appended
 * last when the named overlaps add up to less than the range's length.
 */
#include "core/lighting/LightingFieldNames.h"

#include <algorithm>
#include <array>

#include "core/lighting/LightingBlock.h"

namespace brindle {

namespace {

namespace lf = lighting_field;

// The fields the lighting panel and brindlectl change; their names are the panel's captions.
constexpr std::array<LightingFieldName, 8> kNamedFields = {{
    {lf::kMode, 1, "mode", u"IDS_LIGHTING_SETTING_EFFECT"},
    {lf::kBrightness, 1, "brightness", u"IDS_KEYBOARD_FUNC_TEXTLIGHT"},
    {lf::kSpeed, 1, "speed", u"IDS_KEYBOARD_FUNC_SPEED"},
    {lf::kDirection, 1, "direction", u"IDS_KEYBOARD_FUNC_FX"},
    {lf::kColourful, 1, "colourful", u"IDS_KEYBOARD_FUNC_COLOURFUL"},
    {lf::kColour, 3, "colour", u"IDS_KEYBOARD_FUNC_COLOR"},
    {lf::kReportRate, 1, "rate", u"IDS_KEYBOARD_FUNC_USB"},
    {lf::kHue, 1, "hue", u"IDS_LIGHTING_SETTING_HUE"},
}};
// Its offset and length of 0 are never compared; it stands for any bytes that no named field
// covers.
constexpr LightingFieldName kOtherFields{0, 0, "other", u"IDS_LIGHTING_SETTING_OTHER"};

} // namespace

std::vector<LightingFieldName> LightingFieldsOf(int offset, std::size_t length) {
    std::vector<LightingFieldName> fields;
    const int end = offset + static_cast<int>(length);
    int covered = 0;
    for (const LightingFieldName& f : kNamedFields) {
        const int from = std::max(offset, f.offset);
        const int to = std::min(end, f.offset + f.length);
        // Overlap of [offset, end) with the field. Example: offset 4 with length 4 covers
        // colourful (1 byte) and colour (3 bytes), 4 bytes in all, so no "other".
        if (from < to) {
            fields.push_back(f);
            covered += to - from;
        }
    }
    // Offset 15 with length 3 covers rate and hue, but byte 16 is unnamed, so 2 < 3 adds "other".
    // A write only at byte 9, the base colour, gives "other" alone.
    if (covered < static_cast<int>(length))
        fields.push_back(kOtherFields);
    return fields;
}

} // namespace brindle
