// Finds a running copy of the program by its executable's file name, the way the instance logic
// needs it: only processes of this user, names compared without regard to letter case.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace brindle {

struct ProcessSearchOptions {
    std::string procRoot = "/proc";
    uid_t uid = static_cast<uid_t>(-1); // -1: the calling user
    pid_t excludePid = -1;              // -1: the calling process
};

// Every process id, lowest first, whose executable file name (the last component of the
// /proc/<pid>/exe link) equals `fileName` without regard to ASCII case. The calling process itself
// never matches: a second copy that found itself would wake nobody. A name says nothing about
// what a process is: any program may be called "brindle", so callers try the candidates in turn.
std::vector<pid_t> FindProcessesByFileName(std::string_view fileName,
                                           const ProcessSearchOptions& options = {});

// The first of FindProcessesByFileName, or 0 when there is none.
pid_t FindProcessByFileName(std::string_view fileName, const ProcessSearchOptions& options = {});

} // namespace brindle
