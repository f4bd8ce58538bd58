/*
 * Holds the keyboard's memory areas (settings, lighting, colours, key tables, bank status, macro
 * area) as byte vectors and answers configuration reports against them. HandleReport takes the
 * mutex, logs the report, then either stores bank status bytes or passes a control report to
 * HandleControl. HandleControl applies the injected faults, checks the checksum and hands valid
 * requests to Carry, which reads or writes one area. Any accepted write sets changed_, which
 * SaveIfChanged reads. Load and Save move all areas through one state file in a fixed order, and
 * the accessors return copies taken under the mutex.
 */
#include "kbdsim/VirtualKeyboard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/config/FactoryKeyTable.h"

namespace brindle {

namespace {

// Status 0 means the request was carried out.
constexpr uint8_t kEmptyStatus = 0;
// Offsets into the settings block: byte 10 is the active profile, byte 11 the macro capacity, and
// the effect codes start at byte 12, at most 32 of them.
constexpr size_t kActiveProfileByte = 10;
constexpr size_t kCapacityByte = 11;
constexpr size_t kModesOffset = 12;
constexpr size_t kModesCount = 32;
// The macro area grows in units of this many bytes, so a capacity of 64 gives 8192 bytes.
constexpr size_t kMacroUnit = 128;

// State file: magic, version, capacity units, two reserved bytes, then every area in this order:
// settings, lighting, colours, key tables, bank status, macro area (capacity x 128 bytes).
constexpr char kStateMagic[8] = {'B', 'R', 'K', 'B', 'D', 'S', 'I', 'M'};
constexpr uint8_t kStateVersion = 1;
// Must equal the bytes Save writes before the first area: 8 magic, version, capacity and two
// reserved.
constexpr size_t kStateHeaderSize = 12;

// Names the interface at the start of each log line; kNone and any value outside the enum both
// come out as "none".
const char* InterfaceName(SimInterface iface) {
    switch (iface) {
    case SimInterface::kControl:
        return "control";
    case SimInterface::kConsumer:
        return "consumer";
    case SimInterface::kLocks:
        return "locks";
    case SimInterface::kNone:
        break;
    }
    return "none";
}

// Loops because write may take only part of the buffer. EINTR retries, and any other zero or
// negative count ends with false and errno as write left it.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Lets every caller pass a null problem pointer when it does not want the reason.
void SetProblem(std::string* problem, const std::string& text) {
    if (problem != nullptr)
        *problem = text;
}

} // namespace

// Normalises the options before Fresh builds memory from them. A capacity of 0 becomes 1 so the
// macro area has room for its header, an empty mode list becomes the 19 codes 1 to 18 and 20, and
// more than 32 modes are cut so the copy into settings ends by byte 43.
VirtualKeyboard::VirtualKeyboard(VirtualKeyboardOptions options) : options_(std::move(options)) {
    if (options_.capacityUnits == 0)
        options_.capacityUnits = 1;
    if (options_.modes.empty()) {
        for (uint8_t code = 1; code <= 18; ++code)
            options_.modes.push_back(code);
        options_.modes.push_back(20);
    }
    if (options_.modes.size() > kModesCount)
        options_.modes.resize(kModesCount);
    Fresh();
}

// Builds factory memory from options_. It runs only in the constructor, so Load starts from this
// state and a rejected file leaves it as it is.
void VirtualKeyboard::Fresh() {
    settings_.assign(kSettingsBlockSize, 0);
    settings_[kCapacityByte] = options_.capacityUnits;
    std::copy(options_.modes.begin(), options_.modes.end(), settings_.begin() + kModesOffset);

    // Every profile starts with a plain effect: mode 1, full brightness, middle speed, first
    // direction, multicolour, red, report rate index 3.
    lighting_.assign(kLightingAreaSize, 0);
    // Profile p's lighting block starts at p * kLightingBlockSize; every byte not set below stays
    // zero.
    for (int p = 0; p < kProfileCount; ++p) {
        uint8_t* block = lighting_.data() + p * kLightingBlockSize;
        block[0] = 1;
        block[1] = 5;
        block[2] = 2;
        block[3] = 0xFF;
        block[4] = 1;
        block[5] = 0xFF;
        block[15] = 3;
    }
    colours_.assign(kColoursAreaSize, 0);
    keyTables_.clear();
    // Each profile gets a copy of the built-in factory table, laid end to end, so profile p's
    // table starts at p * kKeyTableSize as KeyTable expects.
    for (int p = 0; p < kProfileCount; ++p)
        keyTables_.insert(keyTables_.end(), kBuiltInFactoryKeyTable.begin(),
                          kBuiltInFactoryKeyTable.end());
    // An empty macro area: magic 0x55AA, size 16, no macros, no names.
    macros_.assign(static_cast<size_t>(options_.capacityUnits) * kMacroUnit, 0);
    // The magic is stored low byte first.
    macros_[0] = 0xAA;
    macros_[1] = 0x55;
    macros_[2] = 16;
    bank_ = {5, 2};
}

// Holds the mutex for the whole load, so no report sees half-loaded memory.
bool VirtualKeyboard::Load(std::string* problem) {
    std::lock_guard lock(mutex_);
    if (options_.stateFile.empty())
        return true;
    FILE* file = std::fopen(options_.stateFile.c_str(), "rb");
    if (file == nullptr) {
        // A missing file is the normal first run, not an error.
        if (errno == ENOENT)
            return true;
        SetProblem(problem, "cannot read " + options_.stateFile + ": " + std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    // Reads in 4096-byte chunks until fread returns 0; a read error shows up as a short file,
    // which the size check below refuses.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);

    // Every area except the macro area has a fixed size; the macro area's length comes from the
    // capacity byte stored at offset 9.
    const size_t fixed = kStateHeaderSize + kSettingsBlockSize + kLightingAreaSize +
                         kColoursAreaSize + kKeyTablesAreaSize + kBankStatusSize;
    // The size must match exactly: with 64 in byte 9 the file is fixed + 8192 bytes. A truncated
    // or padded file is refused before any area is touched.
    if (bytes.size() < fixed || std::memcmp(bytes.data(), kStateMagic, 8) != 0 ||
        bytes[8] != kStateVersion ||
        bytes.size() != fixed + static_cast<size_t>(bytes[9]) * kMacroUnit) {
        SetProblem(problem, options_.stateFile + " is not a virtual keyboard state file");
        return false;
    }
    const uint8_t* p = bytes.data() + kStateHeaderSize;
    // Copies the next size bytes from the file, then fits them to the area's current size. A
    // 2-unit macro area loaded into a 4-unit keyboard gets 256 bytes from the file and 256 zeros,
    // and a larger one is cut.
    auto take = [&p](std::vector<uint8_t>& area, size_t size) {
        std::vector<uint8_t> saved(p, p + size);
        p += size;
        // The macro area keeps the size the keyboard was started with.
        saved.resize(area.size(), 0);
        area = std::move(saved);
    };
    // The order must match the order Save writes.
    take(settings_, kSettingsBlockSize);
    take(lighting_, kLightingAreaSize);
    take(colours_, kColoursAreaSize);
    take(keyTables_, kKeyTablesAreaSize);
    take(bank_, kBankStatusSize);
    take(macros_, static_cast<size_t>(bytes[9]) * kMacroUnit);
    // Capacity and supported effects are the keyboard's own, whatever the file says.
    settings_[kCapacityByte] = options_.capacityUnits;
    // The saved modes are cleared to the end of the block first, so a file with more modes than
    // options_ leaves no old codes behind.
    std::fill(settings_.begin() + kModesOffset, settings_.end(), 0);
    std::copy(options_.modes.begin(), options_.modes.end(), settings_.begin() + kModesOffset);
    // An active profile out of range falls back to 0.
    if (settings_[kActiveProfileByte] >= kProfileCount)
        settings_[kActiveProfileByte] = 0;
    // Memory now equals the file, so SaveIfChanged has nothing to write.
    changed_ = false;
    return true;
}

// Holds the mutex while building and writing the bytes, so the file shows one consistent state.
bool VirtualKeyboard::Save(std::string* problem) {
    std::lock_guard lock(mutex_);
    if (options_.stateFile.empty())
        return true;
    std::vector<uint8_t> bytes(kStateMagic, kStateMagic + 8);
    bytes.push_back(kStateVersion);
    // Load reads this byte to size the macro area. It matches macros_.size() / 128 because Fresh
    // and Load both keep macros_ at capacityUnits units.
    bytes.push_back(options_.capacityUnits);
    bytes.push_back(0);
    bytes.push_back(0);
    for (const auto* area : {&settings_, &lighting_, &colours_, &keyTables_, &bank_, &macros_})
        bytes.insert(bytes.end(), area->begin(), area->end());

    // The bytes go to a sibling .tmp file that is then renamed over the real one, so a crash
    // leaves either the old or the new file whole.
    const std::string temp = options_.stateFile + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetProblem(problem, "cannot write " + temp + ": " + std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // errno is taken before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    // A failed rename reports its own errno and a failed write reports the one saved above. The
    // temporary file is removed in both cases.
    if (!written || std::rename(temp.c_str(), options_.stateFile.c_str()) != 0) {
        SetProblem(problem, "cannot write " + options_.stateFile + ": " +
                                std::strerror(written ? errno : error));
        ::unlink(temp.c_str());
        return false;
    }
    changed_ = false;
    return true;
}

// Checks changed_ under the lock, then releases it before Save, which takes the same non-recursive
// mutex again. A write landing in between is saved as well.
bool VirtualKeyboard::SaveIfChanged(std::string* problem) {
    {
        std::lock_guard lock(mutex_);
        if (!changed_)
            return true;
    }
    return Save(problem);
}

// Called with the mutex held. Each line is the interface name followed by each byte as two hex
// digits: control with 0x04 0xAB gives "control 04 ab".
void VirtualKeyboard::AddLog(SimInterface iface, std::span<const uint8_t> bytes) {
    std::string line = InterfaceName(iface);
    char hex[4];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof(hex), " %02x", b);
        line += hex;
    }
    // At the limit the oldest tenth, 10000 lines, goes in one erase, so a large erase happens only
    // once per 10000 reports instead of on every report.
    if (log_.size() >= kLogLimit)
        log_.erase(log_.begin(), log_.begin() + kLogLimit / 10);
    log_.push_back(std::move(line));
}

// Every report is logged, including ones on interfaces that have no effect.
KeyboardReaction VirtualKeyboard::HandleReport(SimInterface iface, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    AddLog(iface, bytes);
    if (iface == SimInterface::kLocks) {
        // The program sends the two bank status bytes; a shorter write changes what it covers.
        for (size_t i = 0; i < kBankStatusSize && i < bytes.size(); ++i)
            bank_[i] = bytes[i];
        changed_ = true;
        return {};
    }
    // Consumer reports and reports on kNone get no reaction.
    if (iface != SimInterface::kControl)
        return {};
    return HandleControl(bytes);
}

// Builds the answer frame: report id, the request's command echoed in byte 3 and the status in
// byte 7. The payload stays zero until Carry fills it.
Report VirtualKeyboard::Answer(const Report& request, uint8_t status) const {
    Report answer{};
    answer[0] = kReportId;
    answer[3] = request[3];
    // This keyboard copies the request's length and address into its answers; a keyboard that
    // leaves them zero is modelled by the plain-answers fault.
    if (!faults_.plainAnswers) {
        answer[4] = request[4];
        answer[5] = request[5];
        answer[6] = request[6];
    }
    answer[7] = status;
    return answer;
}

// A short report is zero-padded to kReportSize and a longer one is cut, so the checks below always
// read a full report.
KeyboardReaction VirtualKeyboard::HandleControl(std::span<const uint8_t> bytes) {
    Report request{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), kReportSize), request.begin());

    KeyboardReaction reaction;
    // Checked before any fault and before unplugAfter, so boot mode is never dropped and is not
    // counted.
    if (request[3] == cmd::kBootMode) {
        // The boot-mode report carries no checksum; the keyboard restarts into its loader and is
        // gone from the bus until it is plugged in again.
        reaction.leave = true;
        return reaction;
    }
    // Only one of drop and bad-status applies per request, drop first. Either way Carry is not
    // called, so memory stays as it was.
    if (faults_.dropAnswers > 0) {
        --faults_.dropAnswers;
    } else if (faults_.badStatus > 0) {
        --faults_.badStatus;
        reaction.answer = Answer(request, faults_.statusValue);
    } else {
        // The request's checksum is bytes 1-2, low byte first: 0x34 then 0x12 gives 0x1234.
        const uint16_t sum = static_cast<uint16_t>(request[1] | (request[2] << 8));
        Report answer = Answer(request, kEmptyStatus);
        // Carry runs only when the checksum matches; otherwise the answer carries
        // kStatusBadRequest.
        answer[7] = sum == ReportChecksum(request) ? Carry(answer, request) : kStatusBadRequest;
        reaction.answer = answer;
    }
    // The echoed code gets its top bit flipped, so 0x10 becomes 0x90. This happens before
    // SealReport, so the answer is sealed with the altered byte.
    if (reaction.answer && faults_.wrongEcho > 0) {
        --faults_.wrongEcho;
        (*reaction.answer)[3] = static_cast<uint8_t>(request[3] ^ 0x80);
    }
    if (reaction.answer) {
        SealReport(*reaction.answer);
        // With delayEvery 3 the phase runs 0, 1, 2, 0, so the first, fourth and seventh answers
        // are late. A delayCount of -1 never counts down, so every late answer is delayed, and 0
        // delays none.
        const bool late = faults_.delayEvery <= 1 || faults_.delayPhase == 0;
        if (faults_.delayEvery > 1)
            faults_.delayPhase = (faults_.delayPhase + 1) % faults_.delayEvery;
        if (faults_.delayCount != 0 && late) {
            reaction.delayMs = faults_.delayMs;
            if (faults_.delayCount > 0)
                --faults_.delayCount;
        }
    }
    // Counts every control request except boot mode, dropped ones included. On reaching zero it is
    // set to -1, so the keyboard leaves only once.
    if (faults_.unplugAfter > 0 && --faults_.unplugAfter == 0) {
        faults_.unplugAfter = -1;
        reaction.leave = true;
    }
    return reaction;
}

// Carries out a request whose checksum is right; returns the answer's status.
uint8_t VirtualKeyboard::Carry(Report& answer, const Report& request) {
    // The length is byte 4 and the address comes from ReportAddress, both read from the request.
    const uint8_t command = request[3];
    const size_t length = request[4];
    const size_t address = ReportAddress(request);
    // Transfer brackets change no memory and always succeed.
    if (command == cmd::kBeginTransfer || command == cmd::kEndTransfer)
        return kEmptyStatus;

    std::vector<uint8_t>* area = nullptr;
    // The default-table read works on a fresh copy, so it has no write case and never changes
    // memory.
    std::vector<uint8_t> factory;
    bool write = false;
    switch (command) {
    case cmd::kReadSettings:
    case cmd::kWriteSettings:
        area = &settings_;
        write = command == cmd::kWriteSettings;
        break;
    case cmd::kReadLighting:
    case cmd::kWriteLighting:
        area = &lighting_;
        write = command == cmd::kWriteLighting;
        break;
    case cmd::kReadKeyTable:
    case cmd::kWriteKeyTable:
        area = &keyTables_;
        write = command == cmd::kWriteKeyTable;
        break;
    case cmd::kReadMacroArea:
    case cmd::kWriteMacroArea:
        area = &macros_;
        write = command == cmd::kWriteMacroArea;
        break;
    case cmd::kReadDefaultKeyTable:
        factory.assign(kBuiltInFactoryKeyTable.begin(), kBuiltInFactoryKeyTable.end());
        area = &factory;
        break;
    case cmd::kWriteKeyColours:
        area = &colours_;
        write = true;
        break;
    default:
        return kStatusBadRequest;
    }

    // A length larger than one report's payload is refused before any area check.
    if (length > kReportPayloadSize)
        return kStatusOutOfRange;
    if (command == cmd::kReadLighting) {
        // A lighting read always answers 56 bytes from the address; past the third block the
        // keyboard sends zeros.
        if (address >= area->size())
            return kStatusOutOfRange;
        // The read stops at the area's end: n is the smaller of the full payload and what is left,
        // and the requested length is not used.
        const size_t n = std::min(kReportPayloadSize, area->size() - address);
        std::copy_n(area->begin() + address, n, answer.begin() + kReportPayloadOffset);
        return kEmptyStatus;
    }
    // Reads and writes must lie wholly inside the area; address + length equal to the size is
    // still allowed.
    if (address + length > area->size())
        return kStatusOutOfRange;
    if (!write) {
        std::copy_n(area->begin() + address, length, answer.begin() + kReportPayloadOffset);
        return kEmptyStatus;
    }
    const auto payload = request.begin() + kReportPayloadOffset;
    if (area == &settings_) {
        // Byte 10 is the active profile; bytes 11-43 describe the keyboard itself and stay.
        for (size_t i = 0; i < length; ++i) {
            const size_t at = address + i;
            if (at == kActiveProfileByte && payload[i] >= kProfileCount)
                return kStatusOutOfRange;
        }
        // Only bytes below the capacity byte are stored. The rest of the payload is accepted but
        // dropped, and the status still reports success.
        for (size_t i = 0; i < length; ++i)
            if (address + i < kCapacityByte)
                settings_[address + i] = payload[i];
    } else {
        std::copy_n(payload, length, area->begin() + address);
    }
    // Any accepted write marks memory for SaveIfChanged, even when it stored the same bytes.
    changed_ = true;
    return kEmptyStatus;
}

void VirtualKeyboard::SetFaults(const KeyboardFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

KeyboardFaults VirtualKeyboard::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// Acts as the profile key on the keyboard: the change is local and produces no report.
bool VirtualKeyboard::SwitchProfile(uint8_t profile) {
    std::lock_guard lock(mutex_);
    if (profile >= kProfileCount)
        return false;
    settings_[kActiveProfileByte] = profile;
    changed_ = true;
    return true;
}

std::vector<uint8_t> VirtualKeyboard::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::vector<uint8_t> VirtualKeyboard::Lighting() const {
    std::lock_guard lock(mutex_);
    return lighting_;
}

std::vector<uint8_t> VirtualKeyboard::Colours() const {
    std::lock_guard lock(mutex_);
    return colours_;
}

// Returns a copy of one profile's slice of keyTables_.
std::vector<uint8_t> VirtualKeyboard::KeyTable(int profile) const {
    std::lock_guard lock(mutex_);
    if (profile < 0 || profile >= kProfileCount)
        return {};
    const auto begin = keyTables_.begin() + profile * kKeyTableSize;
    return std::vector<uint8_t>(begin, begin + kKeyTableSize);
}

// No lock: it reads only the constant built-in table.
std::vector<uint8_t> VirtualKeyboard::FactoryTable() const {
    return std::vector<uint8_t>(kBuiltInFactoryKeyTable.begin(), kBuiltInFactoryKeyTable.end());
}

std::vector<uint8_t> VirtualKeyboard::Macros() const {
    std::lock_guard lock(mutex_);
    return macros_;
}

std::vector<uint8_t> VirtualKeyboard::BankStatus() const {
    std::lock_guard lock(mutex_);
    return bank_;
}

std::vector<std::string> VirtualKeyboard::Log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void VirtualKeyboard::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

} // namespace brindle
