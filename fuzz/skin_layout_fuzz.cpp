// Skin layout files: rectangles ("x,y,w,h") and layout lookups on any bytes. A rectangle that
// parses formats back to text that parses to the same rectangle; lookups never fail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/skin/SkinLayout.h"
#include "core/skin/SkinRect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const brindle::SkinRect rect = brindle::ParseSkinRect(text);
    if (brindle::ParseSkinRect(brindle::FormatSkinRect(rect)) != rect)
        __builtin_trap();

    const brindle::SkinLayout layout = brindle::SkinLayout::FromBytes(text, "fuzz.ini");
    for (std::string_view key : {"CONTROL_OK", "KEY_001", "FUNC_G1", "", "a"}) {
        const brindle::SkinRect r = layout.Rect(key);
        if (brindle::ParseSkinRect(brindle::FormatSkinRect(r)) != r)
            __builtin_trap();
        (void)layout.Rect("SCREEN", key);
    }
    if (layout.Screen("Main").size() > 4 * 2047 || layout.Link("x").empty())
        __builtin_trap();
    (void)layout.MainPicture();
    (void)layout.MaskPicture();
    (void)layout.Value("Control_Name", "1", 259);
    return 0;
}
