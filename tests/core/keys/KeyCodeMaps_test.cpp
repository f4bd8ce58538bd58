#include "core/keys/KeyCodeMaps.h"

#include <gtest/gtest.h>

#include <climits>

namespace brindle {
namespace {

TEST(EvdevToKeyCode, ClassicBlockExceptionsAndEdges) {
    struct Case {
        unsigned evdev;
        KeyCode key;
    };
    const Case cases[] = {
        {0, kNoKey},        // reserved
        {1, 0x001},         // Esc: the classic block starts
        {42, 0x02A},        // left Shift
        {68, 0x044},        // F10
        {69, 0x145},        // Num Lock: not its make code, which is Pause in the key table
        {70, 0x046},        // Scroll Lock
        {83, 0x053},        // keypad '.': the classic block ends
        {84, kNoKey},       // no key
        {85, kNoKey},       // Zenkaku/Hankaku: no code in the key table
        {86, 0x056},        // 102nd key
        {96, 0x11C},        // keypad Enter
        {99, 0x137},        // Print Screen
        {113, 0x120},       // Mute
        {115, 0x130},       // Volume up
        {119, 0x045},       // Pause
        {125, 0x15B},       // left Super
        {127, 0x15D},       // Menu
        {183, 0x064},       // F13
        {226, 0x16D},       // Media player: the last code with a key
        {227, kNoKey},      //
        {0x10045, kNoKey},  // never cut to 16 bits (would be Num Lock)
        {0x10001, kNoKey},  // nor to the classic block
        {UINT_MAX, kNoKey}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvdevToKeyCode(c.evdev), c.key) << "evdev " << c.evdev;
}

TEST(EvdevToKeyCode, EveryKeyItGivesIsInTheKeyTable) {
    for (unsigned evdev = 0; evdev < 0x300; ++evdev) {
        const KeyCode key = EvdevToKeyCode(evdev);
        if (key != kNoKey) {
            EXPECT_NE(FindKeyInfo(key), nullptr)
                << "evdev " << evdev << " gives " << std::hex << key;
        }
    }
}

TEST(QtKeyToVirtualKey, EveryRowHasAKeyInTheKeyTable) {
    // A virtual key the key table does not know would make the hook fall back to the scan code
    // without saying so: every virtual key of the tables belongs to a key.
    for (const QtKeyVirtualKey& row : kQtKeyVirtualKeys)
        EXPECT_NE(kVkToKeyIndex[row.virtualKey], 0) << std::hex << row.qtKey;
    for (const QtKeyVirtualKey& row : kQtKeypadVirtualKeys)
        EXPECT_NE(kVkToKeyIndex[row.virtualKey], 0) << std::hex << row.qtKey;
}

} // namespace
} // namespace brindle
