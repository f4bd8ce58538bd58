// The names of the lighting block's fields, for messages that tell which settings a write reached
// (in the user's language) and for the history list (the words brindlectl takes).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace brindle {

struct LightingFieldName {
    int offset;              // first byte in the block
    int length;              // bytes
    std::string_view word;   // "brightness": the setting's word on brindlectl's command line
    std::u16string_view key; // the language key of its name
};

// The fields a write of `length` bytes at `offset` of a block touches, in block order. Bytes of no
// named field add one entry for the other settings (word "other", its own key).
std::vector<LightingFieldName> LightingFieldsOf(int offset, std::size_t length);

// "Lighting of profile %s": a whole block written back.
inline constexpr std::u16string_view kLightingBlockTextKey = u"IDS_LIGHTING_SETTING_BLOCK";
// "Colors of %s keys".
inline constexpr std::u16string_view kKeyColoursTextKey = u"IDS_LIGHTING_SETTING_KEY_COLOURS";
// "nothing": no setting on one side of the message.
inline constexpr std::u16string_view kNoSettingTextKey = u"IDS_LIGHTING_SETTING_NOTHING";

} // namespace brindle
