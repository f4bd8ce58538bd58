/*
 * Tests whether a key code has a place in the factory key table, and the text that explains a
 * refusal in the user's language, with English when the lookup has none.
 */
#include "core/config/KeyAssignment.h"

#include <gtest/gtest.h>

#include "core/config/ConfigImage.h"
#include "core/config/FactoryKeyTable.h"

namespace brindle {
namespace {

// What the window and brindlectl both ask before a key is assigned.
TEST(KeyAssignment, KeyboardCanHold_keysOfTheKeyTableOnly) {
    const DeviceKeyTable& factory = kBuiltInFactoryKeyTable;
    EXPECT_EQ(KeyboardCanHold(0x01E, factory), KeyHold::OnKeyboard); // A
    EXPECT_EQ(KeyboardCanHold(0x03A, factory), KeyHold::OnKeyboard); // Caps Lock
    // The extra G keys of both banks, and F13, have no bytes in the key table, so the keyboard
    // cannot store their assignments.
    EXPECT_EQ(KeyboardCanHold(kExtraKeyBank0Entry, factory), KeyHold::NoPlaceInKeyTable); // G1
    EXPECT_EQ(KeyboardCanHold(kExtraKeyBank1Entry + 8, factory), KeyHold::NoPlaceInKeyTable);
    EXPECT_EQ(KeyboardCanHold(0x064, factory), KeyHold::NoPlaceInKeyTable); // F13
}

TEST(KeyAssignment, KeyHoldReason_namesTheKeyInTheLanguageOrInEnglish) {
    // A key the keyboard can hold needs no reason, so the text is empty; with an empty lookup the
    // English sentence is built around the key's name.
    EXPECT_EQ(KeyHoldReason(KeyHold::OnKeyboard, u"A", {}), u"");
    EXPECT_EQ(KeyHoldReason(KeyHold::NoPlaceInKeyTable, u"G1", {}),
              u"G1 has no place in the keyboard's key table, so the keyboard cannot hold its "
              u"assignment; nothing was changed.");
    // The lookup knows only the no-place key; its %s is replaced by the key's name.
    const TextLookup dutch = [](std::u16string_view key) -> std::u16string {
        return key == kNoPlaceTextKey ? u"%s heeft geen plaats" : u"";
    };
    EXPECT_EQ(KeyHoldReason(KeyHold::NoPlaceInKeyTable, u"G3", dutch), u"G3 heeft geen plaats");
}

} // namespace
} // namespace brindle
