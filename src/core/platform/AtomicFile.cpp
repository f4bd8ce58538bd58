#include "core/platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/platform/UserFolders.h"

namespace brindle {

namespace {

constexpr std::size_t kTempRandomChars = 6; // mkstemp's XXXXXX

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Follows a symbolic link so that the rename replaces the file, not the link.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool IsTempLetters(const char* letters) {
    if (std::strlen(letters) != kTempRandomChars)
        return false;
    for (std::size_t i = 0; i < kTempRandomChars; ++i) {
        const char c = letters[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// A name of ours: the prefix, then the owner's process id and '-' (0 when the name has none, as
// older builds wrote them), then mkstemp's letters. -1 for any other name.
pid_t TempFileOwner(const char* name) {
    const std::size_t prefix = sizeof kTempFilePrefix - 1;
    if (std::strncmp(name, kTempFilePrefix, prefix) != 0)
        return -1;
    const char* rest = name + prefix;
    if (IsTempLetters(rest))
        return 0;
    long long pid = 0;
    std::size_t digits = 0;
    for (; rest[digits] >= '0' && rest[digits] <= '9' && digits < 10; ++digits)
        pid = pid * 10 + (rest[digits] - '0');
    if (digits == 0 || rest[digits] != '-' || pid <= 0 || pid > INT_MAX ||
        !IsTempLetters(rest + digits + 1))
        return -1;
    return static_cast<pid_t>(pid);
}

bool ProcessExists(pid_t pid) {
    return kill(pid, 0) == 0 || errno == EPERM;
}

// True when some process holds a lock on the file: a save writing it right now.
bool LockedByASave(int dirFd, const char* name) {
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return true; // cannot look: leave it
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

} // namespace

int RemoveStaleTempFiles(const std::string& folder, std::time_t ageSeconds) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return 0;
    }
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const pid_t owner = TempFileOwner(entry->d_name);
        if (owner < 0)
            continue;
        struct stat st {};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != getuid())
            continue;
        // The owner's id may have been given to another process since; a file that old without a
        // lock is no save's any more.
        const bool old = now - st.st_mtime > ageSeconds;
        if ((owner == 0 || ProcessExists(owner)) && !old)
            continue;
        if (LockedByASave(dirFd, entry->d_name))
            continue;
        if (unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    // Every failure leaves errno saying why, for the caller's message.
    const auto fail = [](int error) {
        errno = error;
        return false;
    };
    if (path.empty() || path.back() == '/')
        return fail(path.empty() ? ENOENT : EISDIR);
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    if (!MakeFolders(folder)) {
        // mkdir's own EEXIST would hide the cause: a file stands where a folder should be.
        const int error = errno;
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0)
            return fail(errno);
        return fail(S_ISDIR(st.st_mode) ? error : ENOTDIR);
    }

    // New files are private; the umask is not consulted, so no other thread sees it changed.
    mode_t mode = 0600;
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        mode = st.st_mode & 07777;
    }

    RemoveStaleTempFiles(folder);
    std::string tempName = (folder == "/" ? std::string() : folder) + "/" + kTempFilePrefix +
                           std::to_string(getpid()) + "-" + std::string(kTempRandomChars, 'X');
    std::vector<char> buffer(tempName.begin(), tempName.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    tempName = buffer.data();
    // Held until the file is renamed or removed: another process cleaning the folder leaves it.
    // The lock goes with the process, so a killed save's file is free for the next one to remove.
    (void)flock(fd, LOCK_EX | LOCK_NB);

    int error = 0;
    if (!WriteAll(fd, bytes) || fchmod(fd, mode) != 0 || fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(tempName.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(tempName.c_str());
        return fail(error);
    }
    // Make the rename itself durable; a failure here does not undo the write.
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

OpenedFile OpenFileForReading(const std::string& path, std::uint64_t limit) {
    OpenedFile file;
    auto fail = [&](FileReadStatus status, std::string problem) {
        if (file.fd >= 0)
            close(file.fd);
        file.fd = -1;
        file.status = status;
        file.problem = std::move(problem);
        return file;
    };
    // Look before opening: opening a FIFO for reading waits for a writer, and opening some
    // devices has effects of its own.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return fail(FileReadStatus::Missing, "file not found");
        return fail(FileReadStatus::Failed, "cannot be opened: " + ErrorText(error));
    }
    if (!S_ISREG(st.st_mode))
        return fail(FileReadStatus::NotRegular, "not a regular file");
    // O_NONBLOCK: should the name be swapped for a FIFO after the look, the open still returns.
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0)
        return fail(FileReadStatus::Failed, "cannot be opened: " + ErrorText(errno));
    if (fstat(file.fd, &st) != 0)
        return fail(FileReadStatus::Failed, "cannot be opened: " + ErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(FileReadStatus::NotRegular, "not a regular file");
    file.size = static_cast<std::uint64_t>(st.st_size);
    if (file.size > limit)
        return fail(FileReadStatus::TooLarge,
                    "larger than " + std::to_string(limit) + " bytes, the most this file can be");
    // Regular files never block; reads go on as usual.
    const int flags = fcntl(file.fd, F_GETFL);
    if (flags >= 0)
        fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    file.status = FileReadStatus::Ok;
    return file;
}

FileReadStatus ReadWholeFileStatus(const std::string& path, std::string& bytes, std::uint64_t limit,
                                   std::string* problem) {
    bytes.clear();
    OpenedFile file = OpenFileForReading(path, limit);
    if (file.status != FileReadStatus::Ok) {
        if (problem != nullptr)
            *problem = file.problem;
        return file.status;
    }
    bytes.reserve(static_cast<std::size_t>(file.size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(file.fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            close(file.fd);
            bytes.clear();
            if (problem != nullptr)
                *problem = "cannot be read: " + ErrorText(error);
            return FileReadStatus::Failed;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) {
            close(file.fd);
            bytes.clear();
            if (problem != nullptr)
                *problem =
                    "larger than " + std::to_string(limit) + " bytes, the most this file can be";
            return FileReadStatus::TooLarge;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(file.fd);
    return FileReadStatus::Ok;
}

FileReadStatus ReadStreamBounded(int fd, std::string& bytes, std::uint64_t limit,
                                 std::string* problem) {
    bytes.clear();
    auto fail = [&](FileReadStatus status, std::string why) {
        bytes.clear();
        bytes.shrink_to_fit();
        if (problem != nullptr)
            *problem = std::move(why);
        return status;
    };
    char chunk[65536];
    for (;;) {
        // One byte beyond the limit is asked for, to tell "exactly the limit" from "more".
        const std::uint64_t room = limit - bytes.size() + 1;
        const ssize_t n =
            read(fd, chunk, static_cast<size_t>(std::min<std::uint64_t>(room, sizeof chunk)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileReadStatus::Failed, "cannot be read: " + ErrorText(errno));
        }
        if (n == 0)
            return FileReadStatus::Ok;
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return fail(FileReadStatus::TooLarge,
                        "longer than " + std::to_string(limit) + " bytes, the most it can be");
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t limit,
                   std::string* problem) {
    return ReadWholeFileStatus(path, bytes, limit, problem) == FileReadStatus::Ok;
}

} // namespace brindle
