/*
 * Builds a key button's tooltip by appending language-file texts to the key's name, chosen by the
 * entry's type. Each assigned type adds the shared "set" prompt and then its own text. Types that
 * carry a target close it with ")" after the target's name.
 */
#include "core/app/KeyTooltipText.h"

#include "core/keys/KeyTables.h"

namespace brindle {

std::u16string ExtraKeyName(int extraKey) {
    // The digit is formed by adding the index to '1', so 0 gives "G1" and 2 gives "G3".
    return u"G" + std::u16string(1, static_cast<char16_t>(u'1' + extraKey));
}

std::u16string KeyTooltipText(std::u16string_view name, const KeyEntry& entry,
                              const MacroList& macros, const TextLookup& lookup) {
    std::u16string text(name);
    // An unassigned key shows only its name, without the "set" prompt.
    if (entry.type == kKeyDefault)
        return text;
    text += lookup(u"IDS_KEY_PROMPT_SET");
    switch (entry.type) {
    case kKeySingleKey:
        text += lookup(u"IDS_KEY_PROMPT_SINGLE");
        // Only the low 16 bits name the key, so a payload of 0x00010005 looks up key code 5.
        text += KeyNameByCode(static_cast<KeyCode>(entry.payload & 0xFFFF), lookup);
        text += u")";
        break;
    case kKeyPlayMacro: {
        text += lookup(u"IDS_KEY_PROMPT_MACRO");
        const uint16_t id = static_cast<uint16_t>(entry.payload & 0xFFFF);
        for (const MacroRecord& macro : macros) {
            if (macro.id != id)
                continue;
            // The name is NUL-terminated inside its field; never read past the field.
            size_t length = 0;
            // Bounded by the field's capacity, so a name that fills the field without a terminator
            // is still cut at the field's end.
            while (length < kMacroNameCapacity && macro.name[length])
                ++length;
            text.append(macro.name, length);
            // Only the first macro with a matching id is named.
            break;
        }
        text += u")";
        break;
    }
    case kKeyMediaKey:
        text += lookup(u"IDS_KEY_PROMPT_MEDIA");
        // An index past the media table adds nothing, leaving the prompt directly followed by ")".
        if (entry.payload < kMediaKeyCodes.size())
            text += KeyNameByCode(kMediaKeyCodes[entry.payload], lookup);
        text += u")";
        break;
    case kKeyFunction:
        text += lookup(u"IDS_KEY_PROMPT_FUNCTION");
        // Only the low byte indexes the function table, so a payload of 0x0103 looks up entry 3.
        if ((entry.payload & 0xFF) < kKeyFunctionTextKeys.size())
            text += lookup(kKeyFunctionTextKeys[entry.payload & 0xFF]);
        text += u")";
        break;
    // The assignments with nothing more to name say what they are, so the text never ends in
    // the separator.
    case kKeyDisabled:
        text += lookup(u"IDS_KEY_PROMPT_DISABLED");
        break;
    case kKeyLaunchProgram:
        text += lookup(u"IDS_KEY_PROMPT_PROGRAM");
        break;
    case kKeyStopMacro:
        text += lookup(u"IDS_KEY_PROMPT_STOP_MACRO");
        break;
    case kKeyTextBlock:
        text += lookup(u"IDS_KEY_PROMPT_TEXT");
        break;
    default:
        break;
    }
    return text;
}

} // namespace brindle
