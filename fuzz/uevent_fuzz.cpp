// sysfs uevent files of hidraw nodes: the HID_ID line is found whatever surrounds it, and a
// line written from a vendor and product reads back as them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "hidserv/HidrawScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    uint16_t vendor = 0, product = 0;
    (void)brindle::ParseHidId(text, vendor, product);

    if (size >= 4) {
        const uint16_t v = static_cast<uint16_t>(data[0] | data[1] << 8);
        const uint16_t p = static_cast<uint16_t>(data[2] | data[3] << 8);
        char line[64];
        std::snprintf(line, sizeof line, "HID_ID=0003:%08X:%08X\n", v, p);
        // Lines of other names around it do not matter; a broken HID_ID line before it neither.
        std::string uevent = "DRIVER=hid-generic\nHID_ID=zz\n";
        for (size_t i = 4; i < size && i < 64; ++i)
            if (data[i] != '\n')
                uevent.push_back(static_cast<char>(data[i]));
        uevent += "\n";
        uevent += line;
        uevent += "HID_NAME=x\n";
        if (uevent.find("HID_ID=", 28) != uevent.rfind("HID_ID="))
            return 0; // the fuzzer's own bytes hold another HID_ID line
        uint16_t gotV = 0, gotP = 0;
        if (!brindle::ParseHidId(uevent, gotV, gotP) || gotV != v || gotP != p)
            __builtin_trap();
    }
    return 0;
}
