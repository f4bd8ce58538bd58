/*
 * Finds the keyboard's hidraw nodes by walking <sysfs>/class/hidraw without opening any device.
 * Each entry's device/uevent must hold an HID_ID line whose vendor and product match the options,
 * and its device/report_descriptor must parse. ReadFile caps every sysfs read, ReadHexField and
 * ParseHidId pick the IDs out of the uevent text, and NodeNumber turns the entry name into a node
 * number. Each match becomes a candidate whose device path is the entry name under the dev root.
 */
#include "hidserv/HidrawScan.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>

#include "hidserv/ReportDescriptor.h"

namespace brindle {

namespace {

// sysfs attributes are at most a page (uevent) or the largest report descriptor; more is not
// one of them.
constexpr std::streamsize kMaxSysfsFile = 65536;

bool ReadFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // One byte more than the cap is asked for, so a file that fills the whole buffer is known to
    // be too long; a file of exactly 65536 bytes still passes.
    out.resize(static_cast<size_t>(kMaxSysfsFile) + 1);
    in.read(out.data(), kMaxSysfsFile + 1);
    const std::streamsize got = in.gcount();
    // A short read sets only failbit and eofbit, which is the normal end of a sysfs file; only
    // badbit or an overlong file fails.
    if (in.bad() || got > kMaxSysfsFile)
        return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

// Every decimal digit in the name counts, in order: "hidraw12" gives 12, and a name with no digits
// gives 0.
uint32_t NodeNumber(const std::string& name) {
    uint32_t n = 0;
    for (char c : name)
        if (c >= '0' && c <= '9')
            n = n * 10 + static_cast<uint32_t>(c - '0');
    return n;
}

// One field of HID_ID: 1 to 8 hexadecimal digits.
bool ReadHexField(std::string_view line, size_t& at, uint32_t& value) {
    value = 0;
    size_t digits = 0;
    // A ninth digit is still consumed so that an overlong field fails the check below rather than
    // ending early and looking valid.
    while (at < line.size() && digits < 9) {
        const char c = line[at];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        // Bits shifted out by a ninth digit are lost, but such a field is rejected anyway.
        value = value << 4 | digit;
        ++digits;
        ++at;
    }
    return digits >= 1 && digits <= 8;
}

} // namespace

bool ParseHidId(std::string_view uevent, uint16_t& vendor, uint16_t& product) {
    constexpr std::string_view kName = "HID_ID=";
    size_t at = 0;
    while (at < uevent.size()) {
        // The last line may lack a newline; find then returns npos, the line runs to the end, and
        // at moves past the size, which ends the loop.
        const size_t end = std::min(uevent.find('\n', at), uevent.size());
        const std::string_view line = uevent.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kName.size()) != kName)
            continue;
        size_t pos = kName.size();
        uint32_t bus = 0, v = 0, p = 0;
        // Each field must be followed by a colon except the last; "HID_ID=3:1:2" gives bus 3,
        // vendor 1, product 2. A malformed line is skipped and later lines are still tried.
        if (!ReadHexField(line, pos, bus) || pos >= line.size() || line[pos++] != ':' ||
            !ReadHexField(line, pos, v) || pos >= line.size() || line[pos++] != ':' ||
            !ReadHexField(line, pos, p) || v > 0xFFFF || p > 0xFFFF)
            continue;
        vendor = static_cast<uint16_t>(v);
        product = static_cast<uint16_t>(p);
        return true;
    }
    return false;
}

std::vector<HidrawCandidate> ScanHidrawNodes(const HidrawScanOptions& options,
                                             std::string& problem) {
    namespace fs = std::filesystem;
    std::vector<HidrawCandidate> found;
    const fs::path classDir = fs::path(options.sysfsRoot) / "class" / "hidraw";
    std::error_code error;
    // Any directory error, including a missing class folder, ends the scan quietly with whatever
    // was found so far and leaves problem untouched.
    for (fs::directory_iterator it(classDir, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string uevent;
        uint16_t vendor = 0, product = 0;
        // Nodes of other devices, and nodes whose uevent cannot be read or parsed, are skipped
        // without a problem.
        if (!ReadFile(it->path() / "device" / "uevent", uevent) ||
            !ParseHidId(uevent, vendor, product) || vendor != options.vendorId ||
            product != options.productId)
            continue;
        std::string raw;
        ReportDescriptor descriptor;
        std::string why;
        if (!ReadFile(it->path() / "device" / "report_descriptor", raw) ||
            !ReportDescriptor::Parse(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()),
                descriptor, &why)) {
            // Only the first bad descriptor is reported, so a problem already set by the caller is
            // kept.
            if (problem.empty())
                problem =
                    "unreadable report descriptor of " + name + (why.empty() ? "" : ": ") + why;
            continue;
        }
        HidrawCandidate c;
        c.name = name;
        c.info.node = NodeNumber(name);
        c.info.vendorId = vendor;
        c.info.productId = product;
        c.info.collections = descriptor.collections;
        c.info.reportIds = descriptor.reportIds;
        c.info.path = (fs::path(options.devRoot) / name).string();
        found.push_back(std::move(c));
    }
    return found;
}

} // namespace brindle
