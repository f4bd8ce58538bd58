#include "core/app/InstanceMutex.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace brindle {

InstanceMutex::InstanceMutex(std::string folder) : folder_(std::move(folder)) {}

InstanceMutex::~InstanceMutex() {
    Close();
}

std::string InstanceMutex::Path() const {
    return folder_ + "/" + kName;
}

InstanceMutex::OpenResult InstanceMutex::OpenOrCreate() {
    if (fd_ >= 0)
        return OpenResult::Created;
    if (folder_.empty())
        return OpenResult::Failed;
    const std::string path = Path();
    // The holder removes the file when it lets go. A lock won on a file that was removed between
    // our open and our flock guards nothing, so the lock is taken again on the file now there.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // O_NOFOLLOW: a link planted in a shared fallback folder must not make us open another
        // file.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return OpenResult::Failed;
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            const bool held = errno == EWOULDBLOCK;
            close(fd);
            return held ? OpenResult::Existed : OpenResult::Failed;
        }
        struct stat locked {};
        struct stat named {};
        if (fstat(fd, &locked) == 0 && lstat(path.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            fd_ = fd;
            return OpenResult::Created;
        }
        close(fd);
    }
    return OpenResult::Failed;
}

bool InstanceMutex::HeldElsewhere(const std::string& folder) {
    if (folder.empty())
        return false;
    const std::string path = folder + "/" + kName;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // its holder removes the file when it lets go
    int locked;
    while ((locked = flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool held = locked != 0 && errno == EWOULDBLOCK;
    close(fd); // also lets go of the shared lock
    return held;
}

void InstanceMutex::Close() {
    if (fd_ < 0)
        return;
    // Removed while still held, so nobody can win a lock on the file after it has gone.
    unlink(Path().c_str());
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

} // namespace brindle
