// What a keyboard write changes, as one list of bytes to compare before and after: the three key
// tables, then the macro area up to the size in its header (the bytes after it mean nothing to
// the keyboard).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle::testing {

// `dump(area)` gives the bytes of the virtual keyboard's `dump AREA` ("keytable 0", "macros").
template <typename Dump>
std::vector<uint8_t> WrittenKeyboardBytes(Dump dump) {
    std::vector<uint8_t> bytes;
    for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> table = dump("keytable " + std::to_string(p));
        bytes.insert(bytes.end(), table.begin(), table.end());
    }
    std::vector<uint8_t> area = dump("macros");
    std::size_t used = 16;
    if (area.size() >= 4 && area[0] == 0xAA && area[1] == 0x55)
        used = std::max<std::size_t>(used, area[2] | (area[3] << 8));
    area.resize(std::min(used, area.size()));
    bytes.insert(bytes.end(), area.begin(), area.end());
    return bytes;
}

} // namespace brindle::testing
