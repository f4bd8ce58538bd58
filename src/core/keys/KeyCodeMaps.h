// The window system's key identities, translated to the keyboard's: Linux evdev key codes to key
// codes, and Qt key values to Windows virtual keys (what a keyboard hook would have been given).
//
// Qt's key values (Qt::Key) are plain integers that Qt keeps stable across versions: the tables
// hold them as numbers, so this stays free of Qt; the name of each is beside it.
#pragma once

#include <array>
#include <cstdint>

#include "core/keys/KeyTables.h"

namespace brindle {

// An evdev key code and its key code.
struct EvdevKeyCode {
    std::uint16_t evdev;
    KeyCode key;
};

// Evdev codes 1-83 are the set-1 make codes of the classic keys and stand for themselves; this
// table holds every other evdev code that has a key, and Num Lock (69), which the key table keeps
// at 0x145 because its 0x045 is Pause there. Sorted by evdev code.
extern const std::array<EvdevKeyCode, 53> kEvdevKeyCodes;

// The key code of an evdev key code; 0 when the key has no code in the key table.
KeyCode EvdevToKeyCode(unsigned evdevCode);

// A Qt key value and its virtual key.
struct QtKeyVirtualKey {
    std::int32_t qtKey;
    std::uint8_t virtualKey;
};

// Qt's key values for letters, digits and function keys, which map as ranges.
inline constexpr std::int32_t kQtKeyA = 0x41;
inline constexpr std::int32_t kQtKeyZ = 0x5A;
inline constexpr std::int32_t kQtKey0 = 0x30;
inline constexpr std::int32_t kQtKey9 = 0x39;
inline constexpr std::int32_t kQtKeyF1 = 0x01000030;
inline constexpr std::int32_t kQtKeyF24 = 0x01000047;

// Every other Qt key with a virtual key, sorted by Qt key value.
extern const std::array<QtKeyVirtualKey, 63> kQtKeyVirtualKeys;
// Keys of the numeric pad (Qt's keypad modifier set) whose virtual key differs from the main
// block's. Sorted by Qt key value.
extern const std::array<QtKeyVirtualKey, 6> kQtKeypadVirtualKeys;

// The Windows virtual key of a Qt key; 0xFF (kNoVirtualKey) when there is none, so that the scan
// code decides. `keypad`: the key is on the numeric pad (digits become VK_NUMPAD0-9).
std::uint32_t QtKeyToVirtualKey(std::int32_t qtKey, bool keypad);

} // namespace brindle
