// Finding the keyboard's hidraw nodes in sysfs without opening any of them: the one scan that
// both the hidraw backend and the program's set-up check use, so the two never disagree on which
// nodes are the keyboard's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hidserv/HidInterfaceInfo.h"

namespace brindle {

// The vendor and product of a sysfs uevent's line "HID_ID=0003:00000C45:00005204" (bus, vendor,
// product: 1 to 8 hexadecimal digits each). False when no line of that form names a 16-bit
// vendor and product.
bool ParseHidId(std::string_view uevent, uint16_t& vendor, uint16_t& product);

// Where to look and what to look for; the roots are injectable so tests scan a fake tree.
struct HidrawScanOptions {
    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    uint16_t vendorId = HID_VENDOR_ID;
    uint16_t productId = HID_PRODUCT_ID;
};

// One hidraw node of the keyboard found under <sysfs>/class/hidraw ("hidraw3" and what its
// report descriptor says).
struct HidrawCandidate {
    std::string name;
    HidInterfaceInfo info;
};

// The keyboard's hidraw nodes as sysfs lists them. `problem` gets the first reason a node of the
// keyboard was passed over (an unreadable report descriptor).
std::vector<HidrawCandidate> ScanHidrawNodes(const HidrawScanOptions& options,
                                             std::string& problem);

} // namespace brindle
