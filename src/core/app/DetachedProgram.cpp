#include "core/app/DetachedProgram.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brindle {

namespace {

constexpr int kHandlerCheckMs = 1500;

// A program name without '/' is looked up in PATH like a shell would.
std::string ResolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Starts the program in a session of its own with nothing on its standard streams; its pid, or
// -1 when it cannot be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string resolved = ResolveProgram(program);
    if (resolved.empty())
        return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(resolved.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int error =
        posix_spawn(&child, resolved.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? child : -1;
}

// Collects the child in the background, so it never lingers as a zombie.
void Reap(pid_t child) {
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

} // namespace

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments) {
    const pid_t child = Spawn(program, arguments);
    if (child < 0)
        return false;
    Reap(child);
    return true;
}

int OpenWithDesktop(const std::string& target) {
    if (target.empty())
        return 2;
    const pid_t child = Spawn("xdg-open", {target});
    if (child < 0)
        return 2;
    // xdg-open finds no handler (no browser, no desktop) within moments and says so by its exit
    // status; once it has handed the target over it may wait for the handler, so it is only
    // watched briefly and then left to run.
    for (int waited = 0; waited < kHandlerCheckMs; waited += 20) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 42 : 2;
        if (done < 0)
            return 42;
        usleep(20 * 1000);
    }
    Reap(child);
    return 42;
}

} // namespace brindle
