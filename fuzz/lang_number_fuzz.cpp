// Numbers in language files ("language" of Skins/language.ini, the lighting effect numbers):
// read the way _wtoi reads them, on any text, and the same through a whole file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/platform/IniDocument.h"
#include "core/platform/Utf.h"

namespace {

// The reference: blanks, a sign, digits, wrapping modulo 2^32.
int Reference(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' ||
                               text[i] == u'\n' || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = (value * 10 + static_cast<uint64_t>(text[i] - u'0')) & 0xFFFFFFFFu;
    if (negative)
        value = (0x100000000u - value) & 0xFFFFFFFFu;
    return static_cast<int>(static_cast<uint32_t>(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = brindle::Utf8ToUtf16(bytes);
    if (brindle::IniTextToInt(text) != Reference(text))
        __builtin_trap();

    // As the value of "language": what the file holds on that line, trimmed and unquoted.
    std::string value = bytes;
    for (char& c : value)
        if (c == '\n' || c == '\r')
            c = ' ';
    const brindle::IniDocument doc =
        brindle::IniDocument::FromBytes("[LANGUAGE]\nlanguage=" + value + "\n[Mode]\n1=" + value);
    const auto stored = doc.Find(u"LANGUAGE", u"language");
    if (!stored)
        __builtin_trap();
    const int number = doc.ReadInt(u"LANGUAGE", u"language", 0);
    if (!stored->empty() && number != brindle::IniTextToInt(*stored))
        __builtin_trap();
    (void)doc.ReadInt(u"Mode", u"1", -1);
    return 0;
}
