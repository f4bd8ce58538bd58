// Replacing a file so that readers see either the old contents or the new, never a mix; and
// reading files that may be hostile (a FIFO, a device, a huge sparse file) without hanging or
// filling memory.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

namespace brindle {

// Largest file ReadWholeFile reads unless the caller gives its own limit.
inline constexpr std::uint64_t kDefaultReadLimit = std::uint64_t{64} << 20;
// Largest INI file (settings, key store, skin layouts, language files) that is read. The biggest
// of them, a language file, is well below 100 KiB.
inline constexpr std::uint64_t kMaxIniFileSize = std::uint64_t{4} << 20;

// Temporary files of saves are named kTempFilePrefix + the saving process's id + '-' + 6 letters
// or digits, in the folder of the file being saved; the dot hides them from file lists. The
// saving process holds an exclusive flock on the file while it writes, so a temporary file that
// nobody holds a lock on and whose process is gone was left by a save that was killed.
inline constexpr char kTempFilePrefix[] = ".brindle-tmp-";
// A temporary file nobody locks is taken for left over once this old even when a process of its
// id runs (the id may have been given to another process since), and so is one of an older build,
// whose name carries no process id (kTempFilePrefix + 6 letters or digits).
inline constexpr std::time_t kStaleTempAgeSeconds = 60;

// Writes `bytes` to a temporary file in the folder of `path`, flushes it to disk and renames it
// over `path`. Missing folders are created with mode 0700. A path that is a symbolic link is
// written through to the file it points at. A new file gets the mode 0600 whatever the umask (the
// files hold macros, which may hold typed passwords); an existing file keeps its mode. Before
// writing, stale temporary files of ours in that folder are removed. On any error the old file
// stays as it was, the temporary file is removed and false is returned with errno saying why
// (ENOTDIR when a file stands where a folder should be, EISDIR when `path` is a folder).
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// Removes from `folder` the regular files of this user named by the temporary-file pattern above
// that no live save owns: nobody holds a lock on them, and their process is gone or they were
// last changed more than `ageSeconds` ago. Returns how many were removed.
int RemoveStaleTempFiles(const std::string& folder, std::time_t ageSeconds = kStaleTempAgeSeconds);

// Why a file could not be opened for reading.
enum class FileReadStatus {
    Ok,
    Missing,    // no such file
    NotRegular, // a folder, FIFO, socket or device: refused without reading it
    TooLarge,   // larger than the caller's limit: refused without reading it
    Failed,     // no permission, an I/O error, ...
};

// A regular file opened for reading (O_NONBLOCK, so a FIFO cannot block the open), or why not.
struct OpenedFile {
    int fd = -1; // owned by the caller when status is Ok
    std::uint64_t size = 0;
    FileReadStatus status = FileReadStatus::Failed;
    std::string problem; // for a person: "not a regular file", "larger than 4194304 bytes", ...
};
OpenedFile OpenFileForReading(const std::string& path, std::uint64_t limit);

// Reads a whole regular file of at most `limit` bytes. False, with the reason in `problem`, when
// it is missing, not a regular file, too large, or cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes,
                   std::uint64_t limit = kDefaultReadLimit, std::string* problem = nullptr);
FileReadStatus ReadWholeFileStatus(const std::string& path, std::string& bytes, std::uint64_t limit,
                                   std::string* problem = nullptr);

// Reads an open stream (standard input, a pipe) to its end, but never more than `limit` bytes:
// TooLarge, with nothing kept, as soon as the stream goes beyond it, so an endless writer is
// refused after `limit` + 1 bytes instead of filling memory. The descriptor stays open.
FileReadStatus ReadStreamBounded(int fd, std::string& bytes, std::uint64_t limit,
                                 std::string* problem = nullptr);

} // namespace brindle
