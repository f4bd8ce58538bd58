#include "core/config/WriteHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/AtomicFile.h"
#include "core/platform/PrivateFolder.h"
#include "core/platform/UserFolders.h"

namespace brindle {

namespace {

constexpr std::array<std::pair<KeyboardWrite, std::string_view>, 8> kWriteNames = {{
    {KeyboardWrite::Apply, "apply"},
    {KeyboardWrite::Import, "import"},
    {KeyboardWrite::Defaults, "defaults"},
    {KeyboardWrite::ProfileManager, "profiles"},
    {KeyboardWrite::Assign, "assign"},
    {KeyboardWrite::MacroSet, "macro-set"},
    {KeyboardWrite::MacroDelete, "macro-delete"},
    {KeyboardWrite::Restore, "restore"},
}};

constexpr char kProfileExtension[] = ".kwv";
constexpr char kInfoExtension[] = ".info";
constexpr char kKeyboardExtension[] = ".keyboard";
constexpr std::size_t kTablesSize = 3 * kDeviceKeyTableSize;
// "20261212-212103-123-": date, time and milliseconds of the write, UTC.
constexpr std::size_t kStampLength = 20;
// The macro area is addressed with 16-bit sizes; its header is 16 bytes.
constexpr std::size_t kMaxMacroAreaBytes = 0xFFFF;
constexpr std::size_t kMacroHeaderBytes = 16;
// An .info file holds three short lines.
constexpr std::uint64_t kMaxInfoSize = 4096;

bool Digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The moment a stem names, or false when the stem is not one of ours.
bool ParseStem(const std::string& stem, std::tm& utc, int& ms, std::string& operation) {
    if (stem.size() <= kStampLength || stem[8] != '-' || stem[15] != '-' || stem[19] != '-')
        return false;
    const std::string_view s(stem);
    if (!Digits(s.substr(0, 8)) || !Digits(s.substr(9, 6)) || !Digits(s.substr(16, 3)))
        return false;
    operation = stem.substr(kStampLength);
    if (!KeyboardWriteFromName(operation))
        return false;
    auto number = [&](std::size_t at, std::size_t n) { return std::stoi(stem.substr(at, n)); };
    utc = {};
    utc.tm_year = number(0, 4) - 1900;
    utc.tm_mon = number(4, 2) - 1;
    utc.tm_mday = number(6, 2);
    utc.tm_hour = number(9, 2);
    utc.tm_min = number(11, 2);
    utc.tm_sec = number(13, 2);
    ms = number(16, 3);
    return true;
}

std::string Format(const std::tm& t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

std::string Stem(const std::tm& utc, int ms, KeyboardWrite write) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d-", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return stamp + std::string(KeyboardWriteName(write));
}

// Whether an entry of any operation already has this stamp.
bool StampTaken(const std::string& folder, const std::string& stem) {
    const std::string stamp = stem.substr(0, kStampLength);
    for (const auto& known : kWriteNames) {
        struct stat st {};
        const std::string file =
            folder + "/" + stamp + std::string(known.second) + kProfileExtension;
        if (::lstat(file.c_str(), &st) == 0)
            return true;
    }
    return false;
}

void ReadInfo(const std::string& path, HistoryEntry& entry) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxInfoSize))
        return;
    WriteChange change;
    bool keys = false, macros = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        int a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str(), "profile=%d", &a) == 1 && a >= 0 && a <= 2)
            entry.profile = a;
        else if (std::sscanf(line.c_str(), "keys=%d,%d,%d", &a, &b, &c) == 3)
            change.keys = {a, b, c}, keys = true;
        else if (std::sscanf(line.c_str(), "macros=%d,%d,%d", &a, &b, &c) == 3)
            change.macrosBefore = a, change.macrosAfter = b, change.macrosChanged = c != 0,
            macros = true;
    }
    if (keys && macros)
        entry.change = change;
}

} // namespace

std::string_view KeyboardWriteName(KeyboardWrite write) {
    for (const auto& [value, name] : kWriteNames)
        if (value == write)
            return name;
    return "apply";
}

std::optional<KeyboardWrite> KeyboardWriteFromName(std::string_view name) {
    for (const auto& [value, known] : kWriteNames)
        if (known == name)
            return value;
    return std::nullopt;
}

int MacroCountOf(std::span<const std::uint8_t> area) {
    if (area.size() < 6 || area[0] != 0xAA || area[1] != 0x55)
        return 0;
    return area[4] | (area[5] << 8);
}

WriteChange CompareContents(const KeyboardContents& before, const KeyboardContents& after) {
    WriteChange change;
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t e = 0; e + 3 <= kDeviceKeyTableSize; e += 3)
            if (!std::equal(before.tables[p].begin() + e, before.tables[p].begin() + e + 3,
                            after.tables[p].begin() + e))
                ++change.keys[p];
    change.macrosBefore = MacroCountOf(before.macroArea);
    change.macrosAfter = MacroCountOf(after.macroArea);
    change.macrosChanged = before.macroArea != after.macroArea;
    return change;
}

std::string DescribeChange(const std::optional<WriteChange>& change) {
    if (!change)
        return "not known";
    std::string text;
    for (int p = 0; p < 3; ++p) {
        const int n = change->keys[static_cast<std::size_t>(p)];
        if (n == 0)
            continue;
        text += text.empty() ? std::to_string(n) + (n == 1 ? " key" : " keys")
                             : ", " + std::to_string(n);
        text += " in profile " + std::to_string(p);
    }
    if (change->macrosChanged) {
        text += text.empty() ? "" : "; ";
        if (change->macrosBefore != change->macrosAfter)
            text += "macros " + std::to_string(change->macrosBefore) + " -> " +
                    std::to_string(change->macrosAfter);
        else
            text += "macros changed (" + std::to_string(change->macrosAfter) + ")";
    }
    return text.empty() ? "nothing changed" : text;
}

WriteHistory::WriteHistory(std::string folder)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder)) {}

std::string WriteHistory::DefaultFolder() {
    return DataHome() + "/Brindle/history";
}

std::optional<HistoryEntry> WriteHistory::Record(KeyboardWrite write, int profile,
                                                 const KeyboardContents& contents,
                                                 std::span<const std::uint8_t> profileFile,
                                                 std::string* problem) const {
    auto refuse = [&](const std::string& why) -> std::optional<HistoryEntry> {
        if (problem != nullptr)
            *problem = why;
        return std::nullopt;
    };
    const std::string parent = std::filesystem::path(folder_).parent_path().string();
    if (!parent.empty() && !MakeFolders(parent))
        return refuse(parent + " cannot be created: " + std::strerror(errno));
    std::string why;
    if (!MakePrivateFolder(folder_, &why))
        return refuse(why);
    if (::access(folder_.c_str(), W_OK | X_OK) != 0)
        return refuse(folder_ + " cannot be written: " + std::strerror(errno));

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    int ms = static_cast<int>(now.tv_nsec / 1000000);
    // Two writes within a millisecond: the later one takes the next free millisecond, so names
    // still sort in the order of the writes.
    std::string stem = Stem(utc, ms, write);
    for (int tries = 0; StampTaken(folder_, stem) && tries < 1000; ++tries) {
        if (++ms == 1000) {
            ms = 0;
            ++now.tv_sec;
            ::gmtime_r(&now.tv_sec, &utc);
        }
        stem = Stem(utc, ms, write);
    }
    HistoryEntry entry;
    entry.stem = stem;
    entry.file = folder_ + "/" + stem + kProfileExtension;
    entry.operation = std::string(KeyboardWriteName(write));
    entry.profile = profile;
    entry.utc = Format(utc);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    entry.local = Format(local);
    entry.keyboardFile = folder_ + "/" + stem + kKeyboardExtension;
    std::vector<std::uint8_t> raw;
    raw.reserve(kTablesSize + contents.macroArea.size());
    for (const DeviceKeyTable& table : contents.tables)
        raw.insert(raw.end(), table.begin(), table.end());
    raw.insert(raw.end(), contents.macroArea.begin(), contents.macroArea.end());
    // The bytes first: an entry is listed by its profile file, which comes last.
    errno = 0;
    if (!WriteFileAtomically(entry.keyboardFile, raw) ||
        !WriteFileAtomically(entry.file, profileFile)) {
        const std::string why = errno != 0 ? std::strerror(errno) : "write error";
        ::unlink(entry.keyboardFile.c_str());
        return refuse(folder_ + "/" + stem + " cannot be saved: " + why);
    }
    // The profile alone, until the write has ended and Describe adds what it changed.
    const std::string info = "profile=" + std::to_string(profile) + "\n";
    (void)WriteFileAtomically(folder_ + "/" + stem + kInfoExtension,
                              {reinterpret_cast<const std::uint8_t*>(info.data()), info.size()});

    const std::vector<HistoryEntry> entries = List();
    for (std::size_t i = kHistoryEntriesKept; i < entries.size(); ++i)
        Forget(entries[i]);
    RemoveStrays();
    return entry;
}

bool WriteHistory::Describe(const HistoryEntry& entry, const WriteChange& change) const {
    char text[256];
    std::snprintf(text, sizeof text, "profile=%d\nkeys=%d,%d,%d\nmacros=%d,%d,%d\n", entry.profile,
                  change.keys[0], change.keys[1], change.keys[2], change.macrosBefore,
                  change.macrosAfter, change.macrosChanged ? 1 : 0);
    const std::string_view bytes(text);
    return WriteFileAtomically(folder_ + "/" + entry.stem + kInfoExtension,
                               {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

bool WriteHistory::ReadContents(const HistoryEntry& entry, KeyboardContents& out) {
    std::string bytes;
    if (entry.keyboardFile.empty() ||
        !ReadWholeFile(entry.keyboardFile, bytes, kTablesSize + kMaxMacroAreaBytes))
        return false;
    if (bytes.size() < kTablesSize + kMacroHeaderBytes)
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t p = 0; p < 3; ++p)
        std::copy_n(data + p * kDeviceKeyTableSize, kDeviceKeyTableSize, out.tables[p].begin());
    out.macroArea.assign(data + kTablesSize, data + bytes.size());
    // The area as it was read: its header's size, or the header alone without the magic.
    const std::vector<std::uint8_t>& area = out.macroArea;
    const bool block = area[0] == 0xAA && area[1] == 0x55;
    const std::size_t size = block ? std::size_t(area[2] | (area[3] << 8)) : kMacroHeaderBytes;
    return area.size() == std::max(size, kMacroHeaderBytes) || (block && area.size() < size);
}

void WriteHistory::Forget(const HistoryEntry& entry) const {
    // The profile file first: without it the entry is no longer listed.
    ::unlink(entry.file.c_str());
    ::unlink((folder_ + "/" + entry.stem + kInfoExtension).c_str());
    ::unlink((folder_ + "/" + entry.stem + kKeyboardExtension).c_str());
}

void WriteHistory::RemoveStrays() const {
    // Files of an entry whose profile file is gone (a removal or a save that was killed), once
    // they are old enough that no save of another process can still be making them.
    std::error_code error;
    const std::time_t now = std::time(nullptr);
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        const std::filesystem::path& path = item.path();
        if (path.extension() != kInfoExtension && path.extension() != kKeyboardExtension)
            continue;
        std::filesystem::path profile = path;
        profile.replace_extension(kProfileExtension);
        struct stat st {};
        if (::lstat(profile.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) != 0 ||
            now - st.st_mtime <= kStaleTempAgeSeconds)
            continue;
        ::unlink(path.c_str());
    }
}

std::vector<HistoryEntry> WriteHistory::List() const {
    std::vector<HistoryEntry> entries;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        const std::filesystem::path& path = item.path();
        if (path.extension() != kProfileExtension || !item.is_regular_file(error))
            continue;
        HistoryEntry entry;
        std::tm utc{};
        int ms = 0;
        entry.stem = path.stem().string();
        if (!ParseStem(entry.stem, utc, ms, entry.operation))
            continue;
        entry.file = path.string();
        entry.utc = Format(utc);
        const std::time_t when = ::timegm(&utc);
        std::tm local{};
        ::localtime_r(&when, &local);
        entry.local = Format(local);
        ReadInfo(folder_ + "/" + entry.stem + kInfoExtension, entry);
        const std::string keyboardFile = folder_ + "/" + entry.stem + kKeyboardExtension;
        if (std::filesystem::is_regular_file(keyboardFile, error))
            entry.keyboardFile = keyboardFile;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const HistoryEntry& a, const HistoryEntry& b) { return a.stem > b.stem; });
    return entries;
}

} // namespace brindle
