#include "core/keys/KeyCodeMaps.h"

#include <algorithm>

namespace brindle {

constexpr std::array<EvdevKeyCode, 53> kEvdevKeyCodes = {{
    {69, 0x145},  // Num Lock (its make code 0x45 is Pause in the key table)
    {86, 0x056},  // 102nd key (K45)
    {87, 0x057},  // F11
    {88, 0x058},  // F12
    {89, 0x073},  // RO (K56)
    {92, 0x079},  // Henkan (CHG)
    {93, 0x070},  // Katakana/Hiragana (ROMA)
    {94, 0x07B},  // Muhenkan (N-CHG)
    {96, 0x11C},  // Num Enter
    {97, 0x11D},  // Right Ctrl
    {98, 0x135},  // Num /
    {99, 0x137},  // Print Screen (SysRq)
    {100, 0x138}, // Right Alt
    {102, 0x147}, // Home
    {103, 0x148}, // Up
    {104, 0x149}, // Page Up
    {105, 0x14B}, // Left
    {106, 0x14D}, // Right
    {107, 0x14F}, // End
    {108, 0x150}, // Down
    {109, 0x151}, // Page Down
    {110, 0x152}, // Insert
    {111, 0x153}, // Delete
    {113, 0x120}, // Mute
    {114, 0x12E}, // Volume down
    {115, 0x130}, // Volume up
    {116, 0x15E}, // Power
    {119, 0x045}, // Pause
    {121, 0x07E}, // keypad comma (K107)
    {122, 0x072}, // Hangeul (KR)
    {123, 0x071}, // Hanja (KL)
    {124, 0x07D}, // Yen (K14)
    {125, 0x15B}, // left Super
    {126, 0x15C}, // right Super
    {127, 0x15D}, // Menu (App)
    {128, 0x168}, // browser Stop
    {140, 0x121}, // Calculator
    {142, 0x15F}, // Sleep
    {143, 0x163}, // Wake
    {155, 0x16C}, // Mail
    {156, 0x166}, // Favorites
    {157, 0x16B}, // My Computer
    {158, 0x16A}, // browser Back
    {159, 0x169}, // browser Forward
    {163, 0x119}, // Next track
    {164, 0x122}, // Play/Pause
    {165, 0x110}, // Previous track
    {166, 0x124}, // Stop
    {172, 0x132}, // browser Home
    {173, 0x167}, // browser Refresh
    {183, 0x064}, // F13
    {217, 0x165}, // Search
    {226, 0x16D}, // Media player
}};

constexpr std::array<QtKeyVirtualKey, 63> kQtKeyVirtualKeys = {{
    {0x00000020, 0x20}, // Space
    {0x00000027, 0xDE}, // Apostrophe
    {0x0000002C, 0xBC}, // Comma
    {0x0000002D, 0xBD}, // Minus
    {0x0000002E, 0xBE}, // Period
    {0x0000002F, 0xBF}, // Slash
    {0x0000003B, 0xBA}, // Semicolon
    {0x0000003D, 0xBB}, // Equal
    {0x0000005B, 0xDB}, // BracketLeft
    {0x0000005C, 0xDC}, // Backslash
    {0x0000005D, 0xDD}, // BracketRight
    {0x00000060, 0xC0}, // QuoteLeft
    {0x01000000, 0x1B}, // Escape
    {0x01000001, 0x09}, // Tab
    {0x01000002, 0x09}, // Backtab
    {0x01000003, 0x08}, // Backspace
    {0x01000004, 0x0D}, // Return
    {0x01000005, 0x0D}, // Enter
    {0x01000006, 0x2D}, // Insert
    {0x01000007, 0x2E}, // Delete
    {0x01000008, 0x13}, // Pause
    {0x01000009, 0x2C}, // Print
    {0x0100000A, 0x2C}, // SysReq
    {0x01000010, 0x24}, // Home
    {0x01000011, 0x23}, // End
    {0x01000012, 0x25}, // Left
    {0x01000013, 0x26}, // Up
    {0x01000014, 0x27}, // Right
    {0x01000015, 0x28}, // Down
    {0x01000016, 0x21}, // PageUp
    {0x01000017, 0x22}, // PageDown
    {0x01000020, 0x10}, // Shift
    {0x01000021, 0x11}, // Control
    {0x01000022, 0x5B}, // Meta
    {0x01000023, 0x12}, // Alt
    {0x01000024, 0x14}, // CapsLock
    {0x01000025, 0x90}, // NumLock
    {0x01000026, 0x91}, // ScrollLock
    {0x01000053, 0x5B}, // Super_L
    {0x01000054, 0x5C}, // Super_R
    {0x01000055, 0x5D}, // Menu
    {0x01000061, 0xA6}, // Back
    {0x01000062, 0xA7}, // Forward
    {0x01000063, 0xA9}, // Stop
    {0x01000064, 0xA8}, // Refresh
    {0x01000070, 0xAE}, // VolumeDown
    {0x01000071, 0xAD}, // VolumeMute
    {0x01000072, 0xAF}, // VolumeUp
    {0x01000080, 0xB3}, // MediaPlay
    {0x01000081, 0xB2}, // MediaStop
    {0x01000082, 0xB1}, // MediaPrevious
    {0x01000083, 0xB0}, // MediaNext
    {0x01000086, 0xB3}, // MediaTogglePlayPause
    {0x01000090, 0xAC}, // HomePage
    {0x01000091, 0xAB}, // Favorites
    {0x01000092, 0xAA}, // Search
    {0x010000A0, 0xB4}, // LaunchMail
    {0x010000A1, 0xB5}, // LaunchMedia
    {0x010000A2, 0xB6}, // Launch0
    {0x010000A3, 0xB7}, // Launch1
    {0x010000CB, 0xB7}, // Calculator
    {0x01001103, 0xA5}, // AltGr
    {0x01020004, 0x5F}, // Sleep
}};

constexpr std::array<QtKeyVirtualKey, 6> kQtKeypadVirtualKeys = {{
    {0x0000002A, 0x6A}, // Asterisk
    {0x0000002B, 0x6B}, // Plus
    {0x0000002C, 0x6E}, // Comma
    {0x0000002D, 0x6D}, // Minus
    {0x0000002E, 0x6E}, // Period
    {0x0000002F, 0x6F}, // Slash
}};

// Every lookup below is a binary search.
static_assert(std::ranges::is_sorted(kEvdevKeyCodes, {}, &EvdevKeyCode::evdev));
static_assert(std::ranges::is_sorted(kQtKeyVirtualKeys, {}, &QtKeyVirtualKey::qtKey));
static_assert(std::ranges::is_sorted(kQtKeypadVirtualKeys, {}, &QtKeyVirtualKey::qtKey));

namespace {

// The classic keys, whose evdev code is their make code.
constexpr unsigned kFirstClassicEvdev = 1;
constexpr unsigned kLastClassicEvdev = 83;

template <typename Table, typename Key>
auto FindSorted(const Table& table, Key key, auto member) {
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [&](const auto& row, Key k) { return row.*member < k; });
    return it != table.end() && (*it).*member == key ? it : table.end();
}

} // namespace

KeyCode EvdevToKeyCode(unsigned code) {
    if (code <= 0xFFFF) {
        const auto it =
            FindSorted(kEvdevKeyCodes, static_cast<std::uint16_t>(code), &EvdevKeyCode::evdev);
        if (it != kEvdevKeyCodes.end())
            return it->key;
    }
    if (code >= kFirstClassicEvdev && code <= kLastClassicEvdev)
        return static_cast<KeyCode>(code);
    return kNoKey;
}

std::uint32_t QtKeyToVirtualKey(std::int32_t key, bool keypad) {
    if (key >= kQtKeyA && key <= kQtKeyZ)
        return 0x41 + static_cast<std::uint32_t>(key - kQtKeyA);
    if (key >= kQtKey0 && key <= kQtKey9)
        return (keypad ? 0x60u : 0x30u) + static_cast<std::uint32_t>(key - kQtKey0);
    if (key >= kQtKeyF1 && key <= kQtKeyF24)
        return 0x70 + static_cast<std::uint32_t>(key - kQtKeyF1);
    if (keypad) {
        const auto it = FindSorted(kQtKeypadVirtualKeys, key, &QtKeyVirtualKey::qtKey);
        if (it != kQtKeypadVirtualKeys.end())
            return it->virtualKey;
    }
    const auto it = FindSorted(kQtKeyVirtualKeys, key, &QtKeyVirtualKey::qtKey);
    return it != kQtKeyVirtualKeys.end() ? it->virtualKey : kNoVirtualKey;
}

} // namespace brindle
