/*
 * Lists the processes of one user whose executable file name matches a given name. It reads /proc,
 * or another root given in the options, and keeps numeric folder names as process ids. For each,
 * it checks the folder's owner and the last component of its exe link. The options' -1 defaults
 * resolve to the calling user and process, and both are taken as given when tests pass their own
 * values.
 */
#include "core/app/ProcessSearch.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brindle {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the ids in ascending order, which is what makes "lowest first" hold for every caller. An
// unreadable root yields an empty list.
std::vector<pid_t> ListProcessIds(const std::string& procRoot) {
    std::vector<pid_t> ids;
    DIR* dir = opendir(procRoot.c_str());
    if (!dir)
        return ids;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Entries such as "self", "." or "net" are skipped because every character of a process
        // folder's name must be a digit.
        if (!*name || !std::all_of(name, name + std::char_traits<char>::length(name),
                                   [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        long value = std::strtol(name, nullptr, 10);
        // Zero, and digit strings too large for a pid_t, are dropped. This is also why
        // FindProcessByFileName can use 0 to mean "none".
        if (value > 0 && value <= INT_MAX)
            ids.push_back(static_cast<pid_t>(value));
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The file name of the process's executable. A process that exec'd a file later deleted shows
// " (deleted)" after the name; it is still the same program.
std::string ExecutableFileName(const std::string& processFolder) {
    char target[PATH_MAX];
    // readlink does not terminate the buffer, so the string is built from the returned length. A
    // failure, such as another user's process or one that has ended, gives an empty name that
    // matches nothing.
    ssize_t length = readlink((processFolder + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    std::string path(target, static_cast<size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    // The size test leaves a real name in front of the suffix, so a path that is only " (deleted)"
    // is kept as it is.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<pid_t> FindProcessesByFileName(std::string_view fileName,
                                           const ProcessSearchOptions& options) {
    std::vector<pid_t> found;
    if (fileName.empty())
        return found;
    const uid_t uid = options.uid == static_cast<uid_t>(-1) ? getuid() : options.uid;
    const pid_t self = options.excludePid == -1 ? getpid() : options.excludePid;
    for (pid_t pid : ListProcessIds(options.procRoot)) {
        if (pid == self)
            continue;
        const std::string folder = options.procRoot + "/" + std::to_string(pid);
        struct stat st {};
        // The folder's owner stands for the process's user. A process that ended since the listing
        // fails stat and is skipped.
        if (stat(folder.c_str(), &st) != 0 || st.st_uid != uid)
            continue;
        if (EqualsNoCase(ExecutableFileName(folder), fileName))
            found.push_back(pid);
    }
    return found;
}

pid_t FindProcessByFileName(std::string_view fileName, const ProcessSearchOptions& options) {
    const std::vector<pid_t> found = FindProcessesByFileName(fileName, options);
    // Passes the same options through, so the lowest matching id is returned.
    return found.empty() ? 0 : found.front();
}

} // namespace brindle
