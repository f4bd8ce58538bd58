/*
 * Converts between a key page of the image and the keyboard's key table, where each position holds
 * a three-byte descriptor and the factory table tells which key the position belongs to.
 * DeviceTableToPage reads a keyboard table into a page, and PageToDeviceTable writes a page out
 * over a copy of the factory table. EntryHasDevicePosition tells whether an entry has any position
 * at all. In both directions, a position equal to its factory descriptor means the key's default
 * function.
 */
#include "core/config/KeyTableConversion.h"

#include "core/keys/KeyTables.h"
#include "core/keys/MacroList.h"

namespace brindle {

namespace {

DeviceKeyDescriptor At(const DeviceKeyTable& table, std::size_t position) {
    return {table[position * 3], table[position * 3 + 1], table[position * 3 + 2]};
}

void Put(DeviceKeyTable& table, std::size_t position, DeviceKeyDescriptor d) {
    table[position * 3] = d.kind;
    table[position * 3 + 1] = d.byte1;
    table[position * 3 + 2] = d.byte2;
}

} // namespace

void DeviceTableToPage(KeyPage& page, const DeviceKeyTable& deviceTable,
                       const DeviceKeyTable& factory) {
    // The page starts empty with the extra keys' ids, so every entry without a changed position,
    // the extra keys included, reads as default.
    ClearKeyPage(page, true);
    for (std::size_t k = 0; k < kDeviceKeyPositions; ++k) {
        const DeviceKeyDescriptor f = At(factory, k);
        const DeviceKeyDescriptor d = At(deviceTable, k);
        // A descriptor equal to the factory one is the key's own function and leaves the entry
        // zero, that is default.
        if (d == f)
            continue;
        const KeyCode key = DescriptorToKeyCode(f);
        if (key == kNoKey)
            continue;
        KeyEntry& e = page.entries[KeyCodeToIndex(key)];
        // Disabled is the fallback: an all-zero descriptor, an unknown kind, or a usage found in
        // neither list all end as a disabled key.
        e.type = kKeyDisabled;
        e.payload = 0;
        if (d.kind == kDescriptorMacro) {
            if (d.byte1 == kMacroPlay) {
                e.type = kKeyPlayMacro;
                // Example: byte2 0, the first macro of the area, gives id 1.
                e.payload = d.byte2 + 1u; // macro ids are list positions plus one
            } else if (d.byte1 == kMacroStop) {
                e.type = kKeyStopMacro;
            } else if (d.byte1 == kMacroFunction) {
                e.type = kKeyFunction;
                e.payload = d.byte2;
            }
        } else if (d.kind == kDescriptorConsumer) {
            // Consumer usages are stored low byte first, so the bytes 0xE2 0x00 give usage 0x00E2.
            const std::uint16_t usage = static_cast<std::uint16_t>(d.byte1 | (d.byte2 << 8));
            for (std::size_t i = 0; i < kMediaUsages.size(); ++i) {
                if (kMediaUsages[i] == usage) {
                    e.type = kKeyMediaKey;
                    e.payload = static_cast<std::uint32_t>(i);
                    break;
                }
            }
        } else if (d.kind == kDescriptorKeyboard && d.byte1 == kKeyboardUsage) {
            const KeyCode code = UsageToKeyCode(kUsagePageKeyboard, d.byte2);
            if (code != kNoKey) {
                e.type = kKeySingleKey;
                e.payload = code;
            }
        } else if (d.kind == kDescriptorKeyboard && d.byte1 == kKeyboardModifier) {
            e.type = kKeySingleKey;
            e.payload = ModifierBitToKeyCode(d.byte2);
        }
    }
}

// This is a linear scan of every factory position; positions whose descriptor names no key are
// ignored.
bool EntryHasDevicePosition(std::size_t entry, const DeviceKeyTable& factory) {
    for (std::size_t k = 0; k < kDeviceKeyPositions; ++k) {
        const KeyCode key = DescriptorToKeyCode(At(factory, k));
        if (key != kNoKey && KeyCodeToIndex(key) == entry)
            return true;
    }
    return false;
}

void PageToDeviceTable(const KeyPage& page, DeviceKeyTable& deviceTable,
                       const DeviceKeyTable& factory, const MacroList& macros) {
    // Starting from the factory table keeps the factory bytes at positions that name no key, and
    // for entries whose type falls to the default case.
    deviceTable = factory;
    for (std::size_t k = 0; k < kDeviceKeyPositions; ++k) {
        const DeviceKeyDescriptor f = At(factory, k);
        const KeyCode key = DescriptorToKeyCode(f);
        if (key == kNoKey)
            continue;
        const KeyEntry& e = page.entries[KeyCodeToIndex(key)];
        DeviceKeyDescriptor d = f;
        switch (e.type) {
        case kKeyDisabled:
        case kKeyTextBlock: // the text stays in the image and in files; the key sends nothing
            d = {};
            break;
        case kKeySingleKey: {
            const KeyCode code = static_cast<KeyCode>(e.payload);
            // Modifier keys use their own descriptor form carrying the modifier bit. Every other
            // key sends its keyboard-page usage, or byte 0 when its usage lies on another page.
            if (const std::uint8_t bit = KeyCodeToModifierBit(code); bit != 0) {
                d = {kDescriptorKeyboard, kKeyboardModifier, bit};
            } else {
                const HidUsage usage = KeyCodeToUsage(code);
                const std::uint8_t byte =
                    usage.page == kUsagePageKeyboard ? static_cast<std::uint8_t>(usage.usage) : 0;
                d = {kDescriptorKeyboard, kKeyboardUsage, byte};
            }
            break;
        }
        case kKeyPlayMacro:
            // The id is turned back into a list position and cut to one byte. This undoes the +1
            // of DeviceTableToPage when the list is the one the area was built from.
            d = {kDescriptorMacro, kMacroPlay,
                 static_cast<std::uint8_t>(
                     MacroPositionOfId(macros, static_cast<std::uint16_t>(e.payload & 0xFFFF)))};
            break;
        case kKeyStopMacro:
            d = {kDescriptorMacro, kMacroStop, 0};
            break;
        case kKeyMediaKey:
            if (e.payload < kMediaUsages.size()) {
                const std::uint16_t usage = kMediaUsages[e.payload];
                // The usage is written low byte first, matching how DeviceTableToPage reads
                // consumer usages back.
                d = {kDescriptorConsumer, static_cast<std::uint8_t>(usage & 0xFF),
                     static_cast<std::uint8_t>(usage >> 8)};
            } else {
                d = {}; // a damaged file: an index past the media list sends nothing
            }
            break;
        case kKeyFunction:
            // Only the low byte of the function number fits into the descriptor.
            d = {kDescriptorMacro, kMacroFunction, static_cast<std::uint8_t>(e.payload & 0xFF)};
            break;
        default: // 0 default and 3 launch program keep the factory function
            break;
        }
        Put(deviceTable, k, d);
    }
}

} // namespace brindle
