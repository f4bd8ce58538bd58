/*
 * Keeps a folder of history entries, one for each keyboard write. Each entry is named by a stem, a
 * UTC stamp with milliseconds followed by the write's operation name. An entry is listed by its
 * profile file (.kwv) or its lighting file (.lighting). Files that share its stem go with it:
 * .keyboard holds the raw tables and macro area, .info holds the profile and a change summary, and
 * .userd holds the user modes. Record and RecordLighting take a free stem from NewStem and write
 * the listed file last. Finish then writes a minimal .info and trims the folder to the newest
 * kHistoryEntriesKept entries. Outside the entries, the same folder holds a per-profile user mode
 * record and the known key-colour record.
 */
#include "core/config/WriteHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/platform/AtomicFile.h"
#include "core/platform/PrivateFolder.h"
#include "core/platform/UserFolders.h"

namespace brindle {

namespace {

// Maps each operation to the name used in stems. ParseStem and StampTaken only know the names
// listed here, so a new write kind must be added here or its entries are never listed.
constexpr std::array<std::pair<KeyboardWrite, std::string_view>, 11> kWriteNames = {{
    {KeyboardWrite::Apply, "apply"},
    {KeyboardWrite::Import, "import"},
    {KeyboardWrite::Defaults, "defaults"},
    {KeyboardWrite::ProfileManager, "profiles"},
    {KeyboardWrite::Assign, "assign"},
    {KeyboardWrite::MacroSet, "macro-set"},
    {KeyboardWrite::MacroDelete, "macro-delete"},
    {KeyboardWrite::Restore, "restore"},
    {KeyboardWrite::Lighting, "lighting"},
    {KeyboardWrite::Colours, "colours"},
    {KeyboardWrite::ReportRate, "report-rate"},
}};

constexpr char kProfileExtension[] = ".kwv";
constexpr char kInfoExtension[] = ".info";
constexpr char kKeyboardExtension[] = ".keyboard";
constexpr char kLightingExtension[] = ".lighting";
constexpr char kKnownColoursFile[] = "key-colours.known";
constexpr char kUserModesExtension[] = ".userd";
// A user mode file is a few hundred short lines.
constexpr std::uint64_t kMaxUserModesBytes = 1 << 20;
constexpr std::size_t kTablesSize = 3 * kDeviceKeyTableSize;
// "20261212-212103-123-": date, time and milliseconds of the write, UTC.
constexpr std::size_t kStampLength = 20;
// The macro area is addressed with 16-bit sizes; its header is 16 bytes.
constexpr std::size_t kMaxMacroAreaBytes = 0xFFFF;
constexpr std::size_t kMacroHeaderBytes = 16;
// An .info file holds four short lines.
constexpr std::uint64_t kMaxInfoSize = 4096;

// A .lighting file: "BRLH", a version byte, a flags byte (1 the blocks follow, 2 the write sent
// colours, 4 the colours it replaced are known), the colour profile, the first key and the count
// of colour bytes (16 bits each, low byte first), the three blocks (zeros when absent), then the
// colour bytes when known.
constexpr std::uint8_t kLightingMagic[4] = {'B', 'R', 'L', 'H'};
constexpr std::uint8_t kLightingVersion = 1;
constexpr std::uint8_t kHasBlocks = 1, kHasColours = 2, kColoursKnown = 4;
// 4 magic bytes, version, flags, profile, then the first key and the count as two bytes each, 11
// in all.
constexpr std::size_t kLightingHeaderBytes = 11;
constexpr std::size_t kLightingBlocksBytes = 3 * kHistoryLightingBlockBytes;
// The largest file: header, all three blocks and a full colour memory of known colours.
constexpr std::size_t kMaxLightingFileBytes =
    kLightingHeaderBytes + kLightingBlocksBytes + kColourMemoryBytes;
// The colour record: every profile's 512 bytes, then a byte each that says whether it is known.
constexpr std::size_t kKnownColoursBytes = 3 * kColourMemoryBytes * 2;

// An empty view passes, but callers only give fixed-length slices.
bool Digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The moment a stem names, or false when the stem is not one of ours.
bool ParseStem(const std::string& stem, std::tm& utc, int& ms, std::string& operation) {
    // The stamp must have '-' at 8, 15 and 19, and the stem must be longer than the stamp so that
    // an operation name follows it.
    if (stem.size() <= kStampLength || stem[8] != '-' || stem[15] != '-' || stem[19] != '-')
        return false;
    const std::string_view s(stem);
    if (!Digits(s.substr(0, 8)) || !Digits(s.substr(9, 6)) || !Digits(s.substr(16, 3)))
        return false;
    operation = stem.substr(kStampLength);
    // Rejects unknown operation names, so other files with stamp-like names in the folder are not
    // listed.
    if (!KeyboardWriteFromName(operation))
        return false;
    // std::stoi cannot fail here, because every slice it reads was checked to be all digits above.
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

// With a four-digit year the stamp is exactly kStampLength characters, and ParseStem depends on
// that.
std::string Stem(const std::tm& utc, int ms, KeyboardWrite write) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d-", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ms);
    return stamp + std::string(KeyboardWriteName(write));
}

// Whether an entry of any operation already has this stamp.
bool StampTaken(const std::string& folder, const std::string& stem) {
    // Only the stamp part is compared, against every operation's .kwv and .lighting. Two entries
    // therefore never share a stamp, even with different operations, so sorting by stem keeps the
    // order of the writes. lstat also counts a dangling link as taken.
    const std::string stamp = stem.substr(0, kStampLength);
    for (const auto& known : kWriteNames) {
        struct stat st {};
        for (const char* extension : {kProfileExtension, kLightingExtension}) {
            const std::string file = folder + "/" + stamp + std::string(known.second) + extension;
            if (::lstat(file.c_str(), &st) == 0)
                return true;
        }
    }
    return false;
}

// A missing or oversized .info leaves the entry as it was. A profile line is accepted only for
// 0-2, and lines matching none of the forms are skipped.
void ReadInfo(const std::string& path, HistoryEntry& entry) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxInfoSize))
        return;
    WriteChange change;
    bool keys = false, macros = false, lighting = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        // Steps past the newline. On a last line without one, this goes past the end and ends the
        // loop.
        at = end + 1;
        int a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str(), "profile=%d", &a) == 1 && a >= 0 && a <= 2)
            entry.profile = a;
        else if (std::sscanf(line.c_str(), "keys=%d,%d,%d", &a, &b, &c) == 3)
            change.keys = {a, b, c}, keys = true;
        else if (std::sscanf(line.c_str(), "macros=%d,%d,%d", &a, &b, &c) == 3)
            change.macrosBefore = a, change.macrosAfter = b, change.macrosChanged = c != 0,
            macros = true;
        else if (line.rfind("lighting=", 0) == 0)
            change.lighting = line.substr(9), lighting = true;
    }
    // A .info that holds only its profile line, as Finish writes it, sets no change, and
    // DescribeChange then shows "not known".
    if ((keys && macros) || lighting)
        entry.change = change;
}

// Named .last, an extension that List and RemoveStrays never look at, so these records are never
// listed as entries or removed as strays.
std::string UserModesRecord(const std::string& folder, int profile) {
    return folder + "/user-modes-" + std::to_string(profile) + ".last";
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string_view KeyboardWriteName(KeyboardWrite write) {
    for (const auto& [value, name] : kWriteNames)
        if (value == write)
            return name;
    // Any value not in the table is named "apply".
    return "apply";
}

std::optional<KeyboardWrite> KeyboardWriteFromName(std::string_view name) {
    for (const auto& [value, known] : kWriteNames)
        if (known == name)
            return value;
    return std::nullopt;
}

// The macro count sits in bytes 4-5, low byte first. An area shorter than 6 bytes or without the
// magic counts as 0 macros.
int MacroCountOf(std::span<const std::uint8_t> area) {
    if (area.size() < 6 || area[0] != 0xAA || area[1] != 0x55)
        return 0;
    return area[4] | (area[5] << 8);
}

// Counts, for each profile, the 3-byte key entries that differ. For example, if only bytes 3-5 of
// table 1 differ, keys becomes {0,1,0}. macrosChanged compares the whole area, so it is set even
// when the macro count stays the same.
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

// Example: keys {2,0,1} with 3 macros before and after, and a changed area, gives "2 keys in
// profile 0, 1 in profile 2; macros changed (3)". Only the first count carries the word key or
// keys.
std::string DescribeChange(const std::optional<WriteChange>& change) {
    if (!change)
        return "not known";
    // A lighting or colour write changes neither key tables nor macros.
    if (!change->lighting.empty())
        return change->lighting;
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

// An empty folder means the default history folder, and an empty clock means the system clock, so
// tests can pass their own of each.
WriteHistory::WriteHistory(std::string folder, HistoryClock clock)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return std::chrono::system_clock::now(); };
}

std::string WriteHistory::DefaultFolder() {
    return DataHome() + "/Brindle/history";
}

// Makes the parent folders, makes the history folder private and checks that it can be written
// before any name is chosen. On failure it returns an empty stem with the reason in problem. On
// success it fills the entry's stem, operation, UTC and local times, and its time point.
std::string WriteHistory::NewStem(KeyboardWrite write, HistoryEntry& entry,
                                  std::string* problem) const {
    auto refuse = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = why;
        return std::string();
    };
    const std::string parent = std::filesystem::path(folder_).parent_path().string();
    if (!parent.empty() && !MakeFolders(parent))
        return refuse(parent + " cannot be created: " + std::strerror(errno));
    std::string why;
    if (!MakePrivateFolder(folder_, &why))
        return refuse(why);
    if (::access(folder_.c_str(), W_OK | X_OK) != 0)
        return refuse(folder_ + " cannot be written: " + std::strerror(errno));

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    // Splits the clock's milliseconds into seconds and a millisecond part. For example, 5123 ms
    // gives tv_sec 5 and ms 123.
    const auto sinceEpoch = duration_cast<milliseconds>(clock_().time_since_epoch()).count();
    timespec now{};
    now.tv_sec = static_cast<std::time_t>(sinceEpoch / 1000);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    int ms = static_cast<int>(sinceEpoch % 1000);
    // Two writes within a millisecond: the later one takes the next free millisecond, so names
    // still sort in the order of the writes.
    std::string stem = Stem(utc, ms, write);
    // The search gives up after 1000 tries and uses the last stem it made.
    for (int tries = 0; StampTaken(folder_, stem) && tries < 1000; ++tries) {
        // A stamp taken at ms 999 moves to ms 0 of the next second, and the UTC fields are worked
        // out again.
        if (++ms == 1000) {
            ms = 0;
            ++now.tv_sec;
            ::gmtime_r(&now.tv_sec, &utc);
        }
        stem = Stem(utc, ms, write);
    }
    entry.stem = stem;
    entry.operation = std::string(KeyboardWriteName(write));
    entry.utc = Format(utc);
    // Built from the adjusted second and millisecond, so it matches the stem and the time List
    // would parse from it.
    entry.when = std::chrono::system_clock::from_time_t(now.tv_sec) + milliseconds(ms);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    entry.local = Format(local);
    return stem;
}

// List returns the newest first, so every index from kHistoryEntriesKept on is one of the oldest
// entries.
void WriteHistory::Trim() const {
    const std::vector<HistoryEntry> entries = List();
    for (std::size_t i = kHistoryEntriesKept; i < entries.size(); ++i)
        Forget(entries[i]);
    RemoveStrays();
}

std::optional<HistoryEntry> WriteHistory::Record(KeyboardWrite write, int profile,
                                                 const KeyboardContents& contents,
                                                 std::span<const std::uint8_t> profileFile,
                                                 std::string* problem) const {
    HistoryEntry entry;
    const std::string stem = NewStem(write, entry, problem);
    if (stem.empty())
        return std::nullopt;
    entry.file = folder_ + "/" + stem + kProfileExtension;
    entry.profile = profile;
    entry.keyboardFile = folder_ + "/" + stem + kKeyboardExtension;
    std::vector<std::uint8_t> raw;
    // The .keyboard layout is the three tables back to back, then the macro area as it is.
    // ReadContents reads this same layout.
    raw.reserve(kTablesSize + contents.macroArea.size());
    for (const DeviceKeyTable& table : contents.tables)
        raw.insert(raw.end(), table.begin(), table.end());
    raw.insert(raw.end(), contents.macroArea.begin(), contents.macroArea.end());
    // The bytes first: an entry is listed by its profile file, which comes last.
    errno = 0;
    if (!WriteFileAtomically(entry.keyboardFile, raw) ||
        !WriteFileAtomically(entry.file, profileFile)) {
        if (problem != nullptr)
            *problem = CannotSave(stem);
        ::unlink(entry.keyboardFile.c_str());
        return std::nullopt;
    }
    return Finish(std::move(entry), stem, profile);
}

std::optional<HistoryEntry> WriteHistory::RecordLighting(KeyboardWrite write, int profile,
                                                         const LightingContents& contents,
                                                         std::string* problem) const {
    // Checked before a stem is taken, so a record that cannot be encoded creates no folders or
    // files.
    const std::vector<std::uint8_t> bytes = LightingBytes(contents);
    if (bytes.empty()) {
        if (problem != nullptr)
            *problem = "nothing to save";
        return std::nullopt;
    }
    HistoryEntry entry;
    const std::string stem = NewStem(write, entry, problem);
    if (stem.empty())
        return std::nullopt;
    entry.lightingFile = folder_ + "/" + stem + kLightingExtension;
    entry.profile = profile;
    errno = 0;
    if (!WriteFileAtomically(entry.lightingFile, bytes)) {
        if (problem != nullptr)
            *problem = CannotSave(stem);
        return std::nullopt;
    }
    return Finish(std::move(entry), stem, profile);
}

// Returns an empty vector when the record cannot be stored. That happens when it has neither
// blocks nor colours, or when the colours are not whole keys. It also happens when they run past
// the colour memory from firstKey * 3; for example, firstKey 10 with 6 bytes needs bytes 30-35 to
// fit.
std::vector<std::uint8_t> WriteHistory::LightingBytes(const LightingContents& contents) {
    const bool colours = contents.colourProfile >= 0;
    if (contents.colourBytes.size() > kColourMemoryBytes || contents.firstKey < 0 ||
        contents.colourProfile > 2 || (!contents.blocks && !colours) ||
        (colours && (contents.colourBytes.size() % 3 != 0 ||
                     static_cast<std::size_t>(contents.firstKey) * 3 + contents.colourBytes.size() >
                         kColourMemoryBytes)))
        return {};
    // The whole file's size up front: one allocation (and no growth of a 4-byte vector, which
    // g++ 12 misreads as a copy out of bounds when it inlines the reallocation).
    std::vector<std::uint8_t> bytes;
    // The reserve covers 4 magic bytes plus 7 more header bytes, which is kLightingHeaderBytes,
    // followed by the blocks and the colours.
    bytes.reserve(std::size(kLightingMagic) + 7 + 3 * kHistoryLightingBlockBytes +
                  contents.colourBytes.size());
    bytes.insert(bytes.end(), std::begin(kLightingMagic), std::end(kLightingMagic));
    bytes.push_back(kLightingVersion);
    bytes.push_back(
        static_cast<std::uint8_t>((contents.blocks ? kHasBlocks : 0) | (colours ? kHasColours : 0) |
                                  (colours && contents.coloursKnown ? kColoursKnown : 0)));
    // 0xFF stands for no colour profile. ReadLighting ignores this byte when the colours flag is
    // clear.
    bytes.push_back(colours ? static_cast<std::uint8_t>(contents.colourProfile) : 0xFF);
    const auto first = static_cast<std::uint16_t>(contents.firstKey);
    const auto count = static_cast<std::uint16_t>(contents.colourBytes.size());
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(first >> 8),
                  static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)});
    for (std::size_t p = 0; p < 3; ++p) {
        if (contents.blocks)
            bytes.insert(bytes.end(), (*contents.blocks)[p].begin(), (*contents.blocks)[p].end());
        else
            bytes.insert(bytes.end(), kHistoryLightingBlockBytes, 0);
    }
    // Unknown colours store only their count. ReadLighting rebuilds them as that many zero bytes.
    if (colours && contents.coloursKnown)
        bytes.insert(bytes.end(), contents.colourBytes.begin(), contents.colourBytes.end());
    return bytes;
}

// Only lighting, colour and report-rate writes can continue a run. The newest entry must then be
// the same operation on the same profile, be a lighting entry, and carry a described lighting
// change.
std::optional<HistoryEntry> WriteHistory::RunToContinue(KeyboardWrite write, int profile) const {
    if (write != KeyboardWrite::Lighting && write != KeyboardWrite::Colours &&
        write != KeyboardWrite::ReportRate)
        return std::nullopt;
    const std::vector<HistoryEntry> entries = List();
    if (entries.empty())
        return std::nullopt;
    const HistoryEntry& newest = entries.front();
    // A write that failed part way, or whose .info never came, ends its run: what it left on the
    // keyboard is not known well enough to describe the run.
    if (newest.operation != KeyboardWriteName(write) || newest.profile != profile ||
        newest.lightingFile.empty() || !newest.change || newest.change->lighting.empty() ||
        newest.change->lighting.ends_with(kFailedPartWay))
        return std::nullopt;
    const auto since = clock_() - newest.when;
    // A negative age, such as after the clock moved back, ends the run just as a gap of
    // kLightingRunGap or more does.
    if (since < std::chrono::milliseconds(0) || since >= kLightingRunGap)
        return std::nullopt;
    return newest;
}

// Rewrites the entry's .lighting in place under the same stem. The .info is left as it is.
bool WriteHistory::ReplaceLighting(const HistoryEntry& entry, const LightingContents& contents,
                                   std::string* problem) const {
    const std::vector<std::uint8_t> bytes = LightingBytes(contents);
    errno = 0;
    if (bytes.empty() || entry.lightingFile.empty() ||
        !WriteFileAtomically(entry.lightingFile, bytes)) {
        if (problem != nullptr)
            *problem = bytes.empty() ? std::string("nothing to save") : CannotSave(entry.stem);
        return false;
    }
    return true;
}

// Gives a lighting entry a fresh stem from the clock, so a continued run sorts as the newest and
// its age starts over. On any failure, or for a non-lighting entry, the entry comes back
// unchanged. The new stem has no .info until one is written for it.
HistoryEntry WriteHistory::Retime(const HistoryEntry& entry) const {
    const std::optional<KeyboardWrite> write = KeyboardWriteFromName(entry.operation);
    if (!write || entry.lightingFile.empty())
        return entry;
    HistoryEntry moved = entry;
    const std::string stem = NewStem(*write, moved, nullptr);
    if (stem.empty())
        return entry;
    moved.lightingFile = folder_ + "/" + stem + kLightingExtension;
    // The file it is listed by moves in one step; the old .info is a stray after it.
    // The user mode file first: until the file it is listed by moves, the old entry is whole.
    if (!entry.userModesFile.empty()) {
        moved.userModesFile = folder_ + "/" + stem + kUserModesExtension;
        // If this first rename fails, nothing has moved yet and the old entry stays whole.
        if (::rename(entry.userModesFile.c_str(), moved.userModesFile.c_str()) != 0)
            return entry;
    }
    if (::rename(entry.lightingFile.c_str(), moved.lightingFile.c_str()) != 0) {
        if (!entry.userModesFile.empty())
            (void)::rename(moved.userModesFile.c_str(), entry.userModesFile.c_str());
        return entry;
    }
    ::unlink((folder_ + "/" + entry.stem + kInfoExtension).c_str());
    return moved;
}

// Folds the next write's before-state into the run's, so the run's entry keeps what the keyboard
// held before the run's first write. The run's blocks win, and next's are taken only when the run
// had none. A next write without colours changes only the blocks.
std::optional<LightingContents> JoinRun(const LightingContents& run, const LightingContents& next,
                                        const KnownColours& known) {
    LightingContents joined = run;
    if (!joined.blocks)
        joined.blocks = next.blocks;
    if (next.colourProfile < 0)
        return joined;
    if (!next.coloursKnown)
        return std::nullopt;
    // The run had no colours yet, so next's range becomes the run's range as it is.
    if (run.colourProfile < 0) {
        joined.colourProfile = next.colourProfile;
        joined.firstKey = next.firstKey;
        joined.coloursKnown = true;
        joined.colourBytes = next.colourBytes;
        return joined;
    }
    // Colours of two profiles cannot share one range, and unknown run colours cannot be joined.
    if (run.colourProfile != next.colourProfile || !run.coloursKnown)
        return std::nullopt;
    const std::size_t runAt = static_cast<std::size_t>(run.firstKey) * 3;
    const std::size_t runEnd = runAt + run.colourBytes.size();
    const std::size_t nextAt = static_cast<std::size_t>(next.firstKey) * 3;
    const std::size_t nextEnd = nextAt + next.colourBytes.size();
    // The union of both ranges. For example, a run at key 2 with 6 bytes covers bytes 6-11 and a
    // next at key 5 with 3 bytes covers 15-17, so the union is 6-17. Bytes 12-14 (key 4) must then
    // come from known.
    const std::size_t at = std::min(runAt, nextAt);
    const std::size_t end = std::max(runEnd, nextEnd);
    if (end > kColourMemoryBytes)
        return std::nullopt;
    // Keys between the two ranges were not touched by the run: what the record says now is what
    // they held before it.
    std::vector<std::uint8_t> bytes(end - at);
    for (std::size_t b = at; b < end; ++b) {
        // Bytes the run already covers keep the run's older values, which hold the state before
        // the whole run.
        if (b >= runAt && b < runEnd) {
            bytes[b - at] = run.colourBytes[b - runAt];
        } else if (b >= nextAt && b < nextEnd) {
            bytes[b - at] = next.colourBytes[b - nextAt];
        } else {
            const std::optional<std::vector<std::uint8_t>> held =
                known.Range(run.colourProfile, b, 1);
            // A single gap byte without a known value makes the whole join fail.
            if (!held)
                return std::nullopt;
            bytes[b - at] = (*held)[0];
        }
    }
    joined.firstKey = static_cast<int>(at / 3);
    joined.colourBytes = std::move(bytes);
    return joined;
}

std::optional<std::string> WriteHistory::ReadUserModesRecord(int profile) const {
    std::string bytes;
    // Gives no value when the record is missing, unreadable or over kMaxUserModesBytes.
    if (!ReadWholeFile(UserModesRecord(folder_, profile), bytes, kMaxUserModesBytes))
        return std::nullopt;
    return bytes;
}

void WriteHistory::SaveUserModesRecord(int profile, const std::optional<std::string>& file) const {
    const std::string path = UserModesRecord(folder_, profile);
    // A record that cannot be brought up to date must not be believed later.
    const std::string parent = std::filesystem::path(folder_).parent_path().string();
    // A missing or oversized file, or any failure to make the folders or write, deletes the record
    // instead of leaving an old one behind.
    if (!file || file->size() > kMaxUserModesBytes || (!parent.empty() && !MakeFolders(parent)) ||
        !MakePrivateFolder(folder_, nullptr) || !WriteFileAtomically(path, BytesOf(*file)))
        ::unlink(path.c_str());
}

bool WriteHistory::KeepUserModes(HistoryEntry& entry, std::string_view file) const {
    const std::string path = folder_ + "/" + entry.stem + kUserModesExtension;
    // Only lighting entries get a user mode file. List also only attaches one to lighting entries.
    if (entry.lightingFile.empty() || !WriteFileAtomically(path, BytesOf(file)))
        return false;
    entry.userModesFile = path;
    return true;
}

bool WriteHistory::ReadUserModes(const HistoryEntry& entry, std::string& out) {
    return !entry.userModesFile.empty() &&
           ReadWholeFile(entry.userModesFile, out, kMaxUserModesBytes);
}

HistoryEntry WriteHistory::Finish(HistoryEntry entry, const std::string& stem, int profile) const {
    // The minimal .info lets a listed entry know its profile even if no later Describe call comes.
    // Its write result is ignored, so the entry is still returned without it.
    const std::string info = "profile=" + std::to_string(profile) + "\n";
    (void)WriteFileAtomically(folder_ + "/" + stem + kInfoExtension,
                              {reinterpret_cast<const std::uint8_t*>(info.data()), info.size()});
    // Trimming follows every new entry, so the folder never grows past kHistoryEntriesKept entries
    // for long.
    Trim();
    return entry;
}

std::string WriteHistory::CannotSave(const std::string& stem) const {
    // Relies on errno from the failed write, which callers clear beforehand.
    const std::string why = errno != 0 ? std::strerror(errno) : "write error";
    return folder_ + "/" + stem + " cannot be saved: " + why;
}

// Fails without touching out when the file is missing, too big or malformed.
bool WriteHistory::ReadLighting(const HistoryEntry& entry, LightingContents& out) {
    std::string text;
    if (entry.lightingFile.empty() ||
        !ReadWholeFile(entry.lightingFile, text, kMaxLightingFileBytes))
        return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    if (size < kLightingHeaderBytes + kLightingBlocksBytes ||
        !std::equal(std::begin(kLightingMagic), std::end(kLightingMagic), data) ||
        data[4] != kLightingVersion)
        return false;
    const std::uint8_t flags = data[5];
    const int profile = data[6];
    const std::size_t first = data[7] | (data[8] << 8);
    const std::size_t count = data[9] | (data[10] << 8);
    const bool colours = (flags & kHasColours) != 0;
    const bool known = colours && (flags & kColoursKnown) != 0;
    // A file with colours needs a profile of 0-2 and whole keys within the colour memory. A file
    // without colours must have blocks and a count of 0.
    if ((colours && (profile > 2 || count % 3 != 0 || first * 3 + count > kColourMemoryBytes)) ||
        (!colours && count != 0) || (!colours && (flags & kHasBlocks) == 0))
        return false;
    // The size must match exactly: the header, the blocks, and the colour bytes only when they are
    // known.
    if (size != kLightingHeaderBytes + kLightingBlocksBytes + (known ? count : 0))
        return false;
    LightingContents read;
    if ((flags & kHasBlocks) != 0) {
        HistoryLightingBlocks blocks{};
        for (std::size_t p = 0; p < 3; ++p)
            std::copy_n(data + kLightingHeaderBytes + p * kHistoryLightingBlockBytes,
                        kHistoryLightingBlockBytes, blocks[p].begin());
        read.blocks = blocks;
    }
    if (colours) {
        read.colourProfile = profile;
        read.firstKey = static_cast<int>(first);
        read.coloursKnown = known;
        if (known)
            read.colourBytes.assign(data + kLightingHeaderBytes + kLightingBlocksBytes,
                                    data + size);
        else
            read.colourBytes.assign(count, 0);
    }
    out = std::move(read);
    return true;
}

// Returns the bytes only when every byte in the range is marked known (flag 1). Otherwise it
// returns nothing.
std::optional<std::vector<std::uint8_t>> KnownColours::Range(int profile, std::size_t at,
                                                             std::size_t count) const {
    if (profile < 0 || profile > 2 || at + count > kColourMemoryBytes)
        return std::nullopt;
    const auto p = static_cast<std::size_t>(profile);
    if (!std::all_of(known[p].begin() + at, known[p].begin() + at + count,
                     [](std::uint8_t k) { return k == 1; }))
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes[p].begin() + at, bytes[p].begin() + at + count);
}

void KnownColours::Set(int profile, std::size_t at, std::span<const std::uint8_t> values) {
    // A range past the colour memory is ignored entirely, not clipped.
    if (profile < 0 || profile > 2 || at + values.size() > kColourMemoryBytes)
        return;
    const auto p = static_cast<std::size_t>(profile);
    std::copy(values.begin(), values.end(), bytes[p].begin() + at);
    std::fill_n(known[p].begin() + at, values.size(), 1);
}

void KnownColours::Forget(int profile, std::size_t at, std::size_t count) {
    if (profile < 0 || profile > 2 || at >= kColourMemoryBytes)
        return;
    const auto p = static_cast<std::size_t>(profile);
    // Unlike Set, a range past the end is clipped. For example, at 500 with count 40 forgets 12
    // bytes.
    count = std::min(count, kColourMemoryBytes - at);
    std::fill_n(bytes[p].begin() + at, count, 0);
    std::fill_n(known[p].begin() + at, count, 0);
}

KnownColours WriteHistory::ReadKnownColours() const {
    KnownColours colours;
    std::string text;
    // The file must be exactly kKnownColoursBytes long: all three profiles' bytes first, then all
    // three profiles' flags. Any other size means nothing is known.
    if (!ReadWholeFile(folder_ + "/" + kKnownColoursFile, text, kKnownColoursBytes) ||
        text.size() != kKnownColoursBytes)
        return colours;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t p = 0; p < 3; ++p) {
        std::copy_n(data + p * kColourMemoryBytes, kColourMemoryBytes, colours.bytes[p].begin());
        std::copy_n(data + (3 + p) * kColourMemoryBytes, kColourMemoryBytes,
                    colours.known[p].begin());
    }
    // A flag other than 0 or 1 means the file is not ours: nothing is known.
    for (const auto& flags : colours.known)
        if (std::any_of(flags.begin(), flags.end(), [](std::uint8_t k) { return k > 1; }))
            return KnownColours{};
    return colours;
}

bool WriteHistory::SaveKnownColours(const KnownColours& colours) const {
    const std::string parent = std::filesystem::path(folder_).parent_path().string();
    if ((!parent.empty() && !MakeFolders(parent)) || !MakePrivateFolder(folder_, nullptr))
        return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kKnownColoursBytes);
    // Writes the same layout that ReadKnownColours expects: bytes for profiles 0-2, then their
    // flags.
    for (const auto& profile : colours.bytes)
        bytes.insert(bytes.end(), profile.begin(), profile.end());
    for (const auto& profile : colours.known)
        bytes.insert(bytes.end(), profile.begin(), profile.end());
    const std::string path = folder_ + "/" + kKnownColoursFile;
    if (WriteFileAtomically(path, bytes))
        return true;
    // A record that cannot be brought up to date must not be believed later.
    ::unlink(path.c_str());
    return false;
}

// Rewrites the .info in the form ReadInfo parses. A lighting change writes only profile and
// lighting lines. Any other change writes the keys and macros lines.
bool WriteHistory::Describe(const HistoryEntry& entry, const WriteChange& change) const {
    if (!change.lighting.empty()) {
        std::string lines = "profile=" + std::to_string(entry.profile) + "\nlighting=";
        // One line: what it says is shown as it stands.
        for (char c : change.lighting)
            lines += c == '\n' ? ' ' : c;
        lines += "\n";
        return WriteFileAtomically(
            folder_ + "/" + entry.stem + kInfoExtension,
            {reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()});
    }
    char text[256];
    std::snprintf(text, sizeof text, "profile=%d\nkeys=%d,%d,%d\nmacros=%d,%d,%d\n", entry.profile,
                  change.keys[0], change.keys[1], change.keys[2], change.macrosBefore,
                  change.macrosAfter, change.macrosChanged ? 1 : 0);
    const std::string_view bytes(text);
    return WriteFileAtomically(folder_ + "/" + entry.stem + kInfoExtension,
                               {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Reads the .keyboard layout written by Record, which must hold at least the tables and a macro
// header.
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
    // A block's area is accepted when its length equals the size in its header, or when it is
    // shorter, as a read cut to the keyboard's capacity is. For example, with a header size of
    // 512, lengths 512 and 300 pass but 600 fails. An area without the magic must be exactly the
    // header.
    return area.size() == std::max(size, kMacroHeaderBytes) || (block && area.size() < size);
}

// Deletes by the stored paths and by the stem's own paths, so files the entry never recorded are
// removed too.
void WriteHistory::Forget(const HistoryEntry& entry) const {
    // The file it is listed by first: without it the entry is no longer listed.
    if (!entry.file.empty())
        ::unlink(entry.file.c_str());
    if (!entry.lightingFile.empty())
        ::unlink(entry.lightingFile.c_str());
    ::unlink((folder_ + "/" + entry.stem + kInfoExtension).c_str());
    ::unlink((folder_ + "/" + entry.stem + kKeyboardExtension).c_str());
    ::unlink((folder_ + "/" + entry.stem + kLightingExtension).c_str());
    ::unlink((folder_ + "/" + entry.stem + kUserModesExtension).c_str());
}

// Only .info, .keyboard and .userd files are candidates. One is kept while its stem still has a
// .kwv or .lighting file, or while it is no older than kStaleTempAgeSeconds.
void WriteHistory::RemoveStrays() const {
    // Files of an entry whose profile file (or lighting file) is gone (a removal or a save that
    // was killed), once they are old enough that no save of another process can still be making
    // them.
    std::error_code error;
    const std::time_t now = std::time(nullptr);
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        const std::filesystem::path& path = item.path();
        if (path.extension() != kInfoExtension && path.extension() != kKeyboardExtension &&
            path.extension() != kUserModesExtension)
            continue;
        std::filesystem::path profile = path;
        profile.replace_extension(kProfileExtension);
        std::filesystem::path lighting = path;
        lighting.replace_extension(kLightingExtension);
        struct stat st {};
        if (::lstat(profile.c_str(), &st) == 0 || ::lstat(lighting.c_str(), &st) == 0 ||
            ::lstat(path.c_str(), &st) != 0 || now - st.st_mtime <= kStaleTempAgeSeconds)
            continue;
        ::unlink(path.c_str());
    }
}

// An entry is made only from a regular .kwv or .lighting file whose stem parses. Its .info,
// .keyboard and (for lighting) .userd are attached when present.
std::vector<HistoryEntry> WriteHistory::List() const {
    std::vector<HistoryEntry> entries;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        const std::filesystem::path& path = item.path();
        const bool lighting = path.extension() == kLightingExtension;
        if ((path.extension() != kProfileExtension && !lighting) || !item.is_regular_file(error))
            continue;
        HistoryEntry entry;
        std::tm utc{};
        int ms = 0;
        entry.stem = path.stem().string();
        if (!ParseStem(entry.stem, utc, ms, entry.operation))
            continue;
        (lighting ? entry.lightingFile : entry.file) = path.string();
        entry.utc = Format(utc);
        // timegm turns the UTC fields back into a time, from which the local time and the time
        // point are made.
        const std::time_t when = ::timegm(&utc);
        entry.when = std::chrono::system_clock::from_time_t(when) + std::chrono::milliseconds(ms);
        std::tm local{};
        ::localtime_r(&when, &local);
        entry.local = Format(local);
        ReadInfo(folder_ + "/" + entry.stem + kInfoExtension, entry);
        const std::string keyboardFile = folder_ + "/" + entry.stem + kKeyboardExtension;
        if (std::filesystem::is_regular_file(keyboardFile, error))
            entry.keyboardFile = keyboardFile;
        const std::string userModesFile = folder_ + "/" + entry.stem + kUserModesExtension;
        if (lighting && std::filesystem::is_regular_file(userModesFile, error))
            entry.userModesFile = userModesFile;
        entries.push_back(std::move(entry));
    }
    // Stamps are fixed width and come first in the stem, so sorting stems downwards puts the
    // newest entry first. Trim and RunToContinue rely on this order.
    std::sort(entries.begin(), entries.end(),
              [](const HistoryEntry& a, const HistoryEntry& b) { return a.stem > b.stem; });
    return entries;
}

} // namespace brindle
