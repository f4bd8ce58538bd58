/*
 * Reads, checks, decodes and writes profile files. ReadFile opens a regular file through the
 * platform helper and reads at most a given number of bytes. CheckProfileFile reads only one
 * image's worth and runs the header rules through CheckProfileBytes and FirstBrokenHeaderRule,
 * while LoadProfileFile reads the whole file and hands it to DecodeProfileFile. EncodeProfileFile
 * lays the image, the macro records and the packed text pool end to end, and SaveProfileFile
 * passes those bytes to an atomic replace, under the context's lock when asked. A failed load or
 * decode leaves a default image in the context.
 */
#include "core/config/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config/TextPool.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

// Byte counts at or above this are refused by CheckProfileBytes before any header field is looked
// at.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// The result starts as Invalid, so an early return that sets only a reason reports an invalid
// file.
struct ReadResult {
    ProfileFileResult result = ProfileFileResult::Invalid;
    std::vector<std::uint8_t> bytes;
    std::string reason;
};

// Reads at most `limit` bytes of a regular file. Anything but a regular file (a FIFO would block
// the open for ever) and files larger than the largest profile file are refused before reading.
ReadResult ReadFile(const std::string& path, std::uint64_t limit) {
    ReadResult r;
    OpenedFile file = OpenFileForReading(path, kMaxProfileFileSize);
    switch (file.status) {
    case FileReadStatus::Ok:
        break;
    // Missing and too-large files count as Invalid rather than Unreadable, so ValidateProfileFile
    // treats them as an ordinary bad file.
    case FileReadStatus::Missing:
    case FileReadStatus::TooLarge:
        r.reason = file.problem;
        return r;
    case FileReadStatus::NotRegular:
    case FileReadStatus::Failed:
        r.result = ProfileFileResult::Unreadable;
        r.reason = file.problem;
        return r;
    }
    const int fd = file.fd;
    // A file shorter than one image cannot hold a header; from here on the descriptor is closed on
    // every return path.
    if (file.size < kConfigImageSize) {
        ::close(fd);
        r.reason = "shorter than a configuration image (32832 bytes)";
        return r;
    }
    // CheckProfileFile passes kConfigImageSize as the limit, so a 100000-byte file yields only its
    // first 32832 bytes, which is enough for the header.
    const std::uint64_t want = std::min<std::uint64_t>(file.size, limit);
    try {
        r.bytes.resize(static_cast<std::size_t>(want));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        r.result = ProfileFileResult::NoMemory;
        r.reason = "no memory to read it";
        return r;
    }
    std::size_t got = 0;
    // Short reads are continued and EINTR is retried; end of file or any other error stops the
    // loop with what was read so far.
    while (got < r.bytes.size()) {
        const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    r.bytes.resize(got); // a file that shrank meanwhile: what is there
    r.result = ProfileFileResult::Valid;
    return r;
}

} // namespace

// The rules are checked in a fixed order and only the first failure's text is returned, so a file
// that breaks several rules names just the earliest one.
std::string FirstBrokenHeaderRule(const ProfileFileHeader& h) {
    if (h.magic != kProfileFileMagic)
        return "magic 0x4446";
    if (h.headerSize != kProfileHeaderSize)
        return "header size 32";
    if (h.profileCount != kImageProfileCount)
        return "profile count 3";
    if (h.version != kProfileFormatVersion)
        return "format version 1";
    if (h.totalSize < kConfigImageSize)
        return "total size at least 32832";
    if (h.slotCount != kKeyStringSlots)
        return "string slot count 2048";
    if (h.macroCount > kMaxMacros)
        return "macro count at most 100";
    if (h.flag > 1)
        return "flag 0 or 1";
    // 64-bit sum: a huge pool size must not wrap around to a matching total.
    const std::uint64_t total = std::uint64_t{h.macroCount} * sizeof(MacroRecord) +
                                std::uint64_t{h.poolSize} + kConfigImageSize;
    // For example, a macro count of 2 and a pool of 100 bytes need a total of 32832 + 2 x 16512 +
    // 100 = 65956.
    if (total != h.totalSize)
        return "total size = 32832 + macro count x 16512 + pool size";
    if (h.checksum != HeaderChecksum(h))
        return "checksum byte 31 = sum of bytes 0-30";
    return {};
}

ProfileCheck CheckProfileBytes(std::span<const std::uint8_t> bytes) {
    ProfileCheck check;
    if (bytes.size() >= kFourGiB) {
        check.reason = "4 GiB or longer";
        return check;
    }
    if (bytes.size() < kConfigImageSize) {
        check.reason = "shorter than a configuration image (32832 bytes)";
        return check;
    }
    // The header is copied into a local struct rather than read in place, because a byte span has
    // no alignment guarantee for it.
    ProfileFileHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    check.failedRule = FirstBrokenHeaderRule(header);
    if (!check.failedRule.empty()) {
        check.headerFault = true;
        check.reason = "header rule broken: " + check.failedRule;
        return check;
    }
    check.result = ProfileFileResult::Valid;
    return check;
}

ProfileCheck CheckProfileFile(const std::string& path) {
    // The header is all a check needs; the rest of the file is read when it is loaded.
    ReadResult read = ReadFile(path, kConfigImageSize);
    if (read.result != ProfileFileResult::Valid) {
        ProfileCheck check;
        check.result = read.result;
        check.reason = read.reason;
        return check;
    }
    // ReadFile keeps only the bytes it got when the file shrank after opening, so the length is
    // checked again here.
    if (read.bytes.size() < kConfigImageSize) {
        ProfileCheck check;
        check.reason = "shorter than a configuration image (32832 bytes)";
        return check;
    }
    return CheckProfileBytes(read.bytes);
}

ProfileFileResult ValidateProfileFile(const std::string& path, UserMessages* messages) {
    const ProfileCheck check = CheckProfileFile(path);
    // Only header faults show the message; missing, short or unreadable files return their result
    // without one.
    if (check.headerFault && messages != nullptr) {
        std::u16string text = kWrongFileFormatText;
        // The first "%s" in the message text is replaced by the path, converted to UTF-16.
        text.replace(text.find(u"%s"), 2, Utf8ToUtf16(path));
        messages->ShowInfo(text);
    }
    return check.result;
}

std::vector<std::uint8_t> EncodeProfileFile(ConfigContext& context) {
    // A context without an image is given a default one, so encoding always has an image to write.
    if (!context.image)
        context.image = CreateDefaultImage();
    ConfigImage& image = *context.image;
    // Refreshing the header and packing the pool both change the image, so it is copied into the
    // bytes only after both steps.
    RefreshHeader(image, context.MacroCount(), context.TotalTextSize(), 0);
    const std::vector<std::uint8_t> pool = PackTextPool(image, context.texts);
    const std::size_t macroBytes = context.macros.size() * sizeof(MacroRecord);
    std::vector<std::uint8_t> bytes(kConfigImageSize + macroBytes + pool.size());
    std::memcpy(bytes.data(), &image, kConfigImageSize);
    if (macroBytes != 0)
        std::memcpy(bytes.data() + kConfigImageSize, context.macros.data(), macroBytes);
    if (!pool.empty())
        std::memcpy(bytes.data() + kConfigImageSize + macroBytes, pool.data(), pool.size());
    return bytes;
}

bool DecodeProfileFile(std::span<const std::uint8_t> bytes, ConfigContext& context) {
    // The context is emptied first, so every return path leaves either the decoded contents or a
    // default image, never a mix.
    ReleaseContents(context);
    if (bytes.size() < kConfigImageSize) {
        context.image = CreateDefaultImage();
        return false;
    }
    try {
        auto image = std::make_unique<ConfigImage>();
        std::memcpy(image.get(), bytes.data(), kConfigImageSize);
        const std::size_t declared = image->header.macroCount;
        // Example: 3 records declared in 65866 bytes gives present = 33034 / 16512 = 2, so count
        // is 2 and the 10 spare bytes are not a record.
        const std::size_t present = (bytes.size() - kConfigImageSize) / sizeof(MacroRecord);
        const std::size_t count = std::min({declared, present, kMaxMacros});
        MacroList macros(count);
        if (count != 0)
            std::memcpy(macros.data(), bytes.data() + kConfigImageSize,
                        count * sizeof(MacroRecord));
        // The pool starts after the declared records, not the ones present; in that example it
        // starts at 65866, the end of the bytes, so poolSize is 0 and every text is empty.
        const std::size_t poolStart =
            std::min(bytes.size(), kConfigImageSize + declared * sizeof(MacroRecord));
        const std::size_t poolSize =
            std::min<std::size_t>(image->header.poolSize, bytes.size() - poolStart);
        UnpackTextPool(*image, bytes.subspan(poolStart, poolSize), context.texts);
        context.image = std::move(image);
        context.macros = std::move(macros);
        return true;
    } catch (const std::bad_alloc&) {
        ReleaseContents(context);
        context.image = CreateDefaultImage();
        return false;
    }
}

int LoadProfileFile(const std::string& path, ConfigContext& context) {
    ReadResult read = ReadFile(path, kMaxProfileFileSize);
    // Any read failure installs a default image and returns 0 without trying to decode.
    if (read.result != ProfileFileResult::Valid) {
        InstallDefaultImage(context);
        return 0;
    }
    return DecodeProfileFile(read.bytes, context) ? 1 : 0;
}

bool WriteProfileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    return WriteFileAtomically(path, bytes);
}

bool SaveProfileFile(ConfigContext& context, const std::string& path, ContextLock lock) {
    std::vector<std::uint8_t> bytes;
    // The lock is held only while encoding; the file itself is written after the lock is released.
    if (lock == ContextLock::Take) {
        std::lock_guard<std::mutex> guard(context.lock);
        bytes = EncodeProfileFile(context);
    } else {
        bytes = EncodeProfileFile(context);
    }
    return WriteProfileBytes(path, bytes);
}

} // namespace brindle
