// A private X server for the tests that need a real one (key capture, keyboard grab, focus).
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brindle::testing {

// Starts Xvfb on a free display of its own choosing (-displayfd) with one screen of `screen`
// ("WIDTHxHEIGHTxDEPTH"); its pid, and ":N" in `display`, or -1 when it did not start.
inline pid_t StartXvfb(std::string& display, const char* screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test on every path, a crash included.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1)
            _exit(127);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    std::size_t got = 0;
    while (got < sizeof buffer - 1) {
        const ssize_t n = read(fds[0], buffer + got, 1);
        if (n <= 0 || buffer[got] == '\n')
            break;
        ++got;
    }
    close(fds[0]);
    buffer[got] = 0;
    if (got == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = std::string(":") + buffer;
    return pid;
}

} // namespace brindle::testing
