// Starting a helper program from a test (a virtual keyboard, an X server, a window manager,
// brindlectl). Whatever way the test program ends (its last line, a failed check that exits, a
// crash, a kill, Qt Test's -functions which exits at once), the kernel sends the helper SIGTERM,
// so no server outlives the test that started it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brindle::testing {

// Arranges, in a freshly forked child, that it gets SIGTERM when the thread that forked it ends;
// false when that thread has already gone. Only async-signal-safe calls: the parent may have
// other threads.
inline bool EndWithParent(pid_t parent) {
    return prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && getppid() == parent;
}

// Starts `words` (the program found on PATH unless a path is given). Standard output goes to
// `out` and standard error to `err`, or into `out` as well when `err` is empty; both are
// inherited when `out` is empty. The pid, or -1 when no process could be made. Call it from the
// thread that lives as long as the helper should (the test program's main thread).
inline pid_t Spawn(const std::vector<std::string>& words, const std::filesystem::path& out = {},
                   const std::filesystem::path& err = {}) {
    // Everything the child needs is made before the fork: it may not allocate.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outPath = out.string(), errPath = err.string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!EndWithParent(parent))
        _exit(127);
    if (!outPath.empty()) {
        const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd =
            errPath.empty() ? outFd : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0)
            _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

} // namespace brindle::testing
