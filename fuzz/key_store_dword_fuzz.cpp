// DWORD values of the per-user key store ("dword:00000409"): any text reads as a value or as
// nothing, and a value read formats back to a text that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/platform/KeyStore.h"
#include "core/platform/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string raw;
    for (size_t i = 0; i + 1 < size; i += 2)
        raw.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const auto value = brindle::ParseDwordValue(raw);
    if (value) {
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", *value);
        if (brindle::ParseDwordValue(brindle::Utf8ToUtf16(text)) != value)
            __builtin_trap();
    }
    if (size >= 4) {
        const uint32_t v = static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                           static_cast<uint32_t>(data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "DWORD:%X", v);
        if (brindle::ParseDwordValue(brindle::Utf8ToUtf16(text)) != v)
            __builtin_trap();
    }
    return 0;
}
