// Folders that only this user can enter, for the instance lock, the message sockets and the
// virtual keyboard's socket. Header-only, so the device service library and the virtual keyboard,
// which do not link the core, find the same folder as the program.
//
// Anyone may create names in /tmp. A folder there is ours only when we created it, or when it is
// a real folder (not a link) owned by this user that nobody else can write into; a folder of
// another owner, or one that others could write into while it was open, may hold sockets or links
// planted by a stranger and is refused.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brindle {

// Creates `path` with mode 0700 when missing, and checks with lstat that what is there is a real
// folder owned by this user. An existing folder of ours that others can read but not write is
// narrowed to 0700. False, with a reason in `problem`, otherwise.
inline bool MakePrivateFolder(const std::string& path, std::string* problem = nullptr) {
    auto refuse = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = path + " " + why;
        return false;
    };
    if (path.empty())
        return refuse("is no folder name");
    const bool created = mkdir(path.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return refuse(std::string("cannot be created: ") + std::strerror(errno));
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return refuse(std::string("cannot be checked: ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return refuse("is not a folder");
    if (st.st_uid != getuid())
        return refuse("belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    if (!created && (st.st_mode & 022) != 0)
        return refuse("could be written by other users; remove it so that it can be made anew");
    // A new folder gets exactly 0700 whatever the umask; an old one of ours loses read access
    // for others.
    if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return refuse(std::string("cannot be made private: ") + std::strerror(errno));
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0777) != 0700)
        return refuse("changed while it was checked");
    return true;
}

// The shared folder for temporary files: $TMPDIR when it is an absolute path, else /tmp.
inline std::string SharedTempFolder() {
    const char* value = std::getenv("TMPDIR");
    if (value == nullptr || value[0] != '/')
        return "/tmp";
    std::string result = value;
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// $XDG_RUNTIME_DIR when it is an absolute path (the session's own private folder); else
// SharedTempFolder()/brindle-<uid>, made and checked by MakePrivateFolder. Empty, with the reason
// in `problem`, when no private folder can be had.
inline std::string PrivateRuntimeFolder(std::string* problem = nullptr) {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value != nullptr && value[0] == '/') {
        std::string result = value;
        while (result.size() > 1 && result.back() == '/')
            result.pop_back();
        return result;
    }
    const std::string fallback =
        SharedTempFolder() + "/brindle-" + std::to_string(static_cast<unsigned long>(getuid()));
    std::string why;
    if (!MakePrivateFolder(fallback, &why)) {
        // Only its owner can remove another user's folder: a runtime folder of one's own is
        // the way out that always works.
        if (problem != nullptr)
            *problem = "no private runtime folder: XDG_RUNTIME_DIR is not set and " + why +
                       "; set XDG_RUNTIME_DIR to a folder of your own with mode 0700 (for "
                       "example /run/user/" +
                       std::to_string(static_cast<unsigned long>(getuid())) + ")";
        return {};
    }
    return fallback;
}

} // namespace brindle
