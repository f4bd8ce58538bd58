/*
 * Starts, probes and stops the demo keyboard, tied together only by the socket path.
 * DefaultDemoKeyboardPlaces picks where the socket and the state file go. StartDemoKeyboard first
 * probes with DemoKeyboardListening; if nothing answers, it launches brindle-kbdsim detached and
 * polls every 5 ms until the socket answers or the wait runs out. StopDemoKeyboard connects once
 * to learn who serves the socket, sends SIGTERM only to this user's brindle-kbdsim, and polls
 * until the socket stops answering. No state is kept between calls.
 */
#include "core/app/DemoKeyboard.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "core/app/DetachedProgram.h"
#include "core/platform/UserFolders.h"

namespace brindle {

DemoKeyboardPlaces DefaultDemoKeyboardPlaces(std::string* problem) {
    DemoKeyboardPlaces places;
    // Never a shared folder: whoever listens on the socket reads everything written to the
    // keyboard.
    const std::string runtime = RuntimeDir(problem);
    if (!runtime.empty())
        places.socketPath = runtime + "/brindle-demo.sock";
    places.stateFile = DataHome() + "/Brindle/demo-keyboard.state";
    return places;
}

// The probe only connects and closes at once, sending nothing. The zeroed address supplies
// sun_path's terminating zero, so a path as long as sun_path or longer is refused.
bool DemoKeyboardListening(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string StartDemoKeyboard(const std::string& programFolder, const DemoKeyboardPlaces& places,
                              std::string* problem, std::chrono::milliseconds wait, bool* started) {
    if (started)
        *started = false;
    if (places.socketPath.empty()) {
        // RuntimeDir is asked again only to fill `problem` with its reason; when it gives none, a
        // fixed text stands in.
        if (problem) {
            RuntimeDir(problem);
            if (problem->empty())
                *problem = "no private folder for the demo keyboard's socket";
        }
        return {};
    }
    const std::string device = "sim:" + places.socketPath;
    // One already listening is reused as it is, and `started` stays false.
    if (DemoKeyboardListening(places.socketPath))
        return device;
    std::string folder = programFolder;
    // A trailing slash is added only when missing, so "/opt/brindle" and "/opt/brindle/" both give
    // "/opt/brindle/brindle-kbdsim". An empty folder leaves the bare name, which
    // StartProgramDetached looks up in PATH.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string program = folder + "brindle-kbdsim";
    // The state file's folder is made before the start, so the keyboard has somewhere to save its
    // memory.
    size_t slash = places.stateFile.rfind('/');
    if (slash != std::string::npos)
        MakeFolders(places.stateFile.substr(0, slash));
    if (!StartProgramDetached(
            program, {"serve", "--socket", places.socketPath, "--state", places.stateFile})) {
        if (problem)
            *problem = "cannot start " + program;
        return {};
    }
    // Set as soon as the launch succeeds, even when the socket then never answers in time.
    if (started)
        *started = true;
    // With the default 3000 ms this is at most about 600 probes, 5 ms apart.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (DemoKeyboardListening(places.socketPath))
            return device;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (problem)
        *problem = "the demo keyboard did not start listening on " + places.socketPath;
    return {};
}

bool StopDemoKeyboard(const std::string& socketPath, std::chrono::milliseconds wait) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // The peer counts as known only after connect and SO_PEERCRED both succeed and give a pid
    // above 0.
    const bool known =
        connected && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0;
    close(fd);
    // Nothing listening means there is nothing to stop, which counts as success.
    if (!connected)
        return true;
    if (!known || peer.uid != getuid())
        return false;
    // The process behind the socket must be the virtual keyboard itself.
    char exe[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(peer.pid) + "/exe";
    // readlink does not add a terminating zero, so `n` is used as the length. One byte of room is
    // kept for that.
    const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    const std::string program(exe, static_cast<std::size_t>(n));
    // When there is no '/', rfind's npos + 1 wraps to 0 and the whole string stays.
    // "/usr/lib/brindle/brindle-kbdsim" gives "brindle-kbdsim".
    const std::string name = program.substr(program.rfind('/') + 1);
    if (name != "brindle-kbdsim" || kill(peer.pid, SIGTERM) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!DemoKeyboardListening(socketPath))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last probe after the deadline, so an exit in the final 5 ms still counts.
    return !DemoKeyboardListening(socketPath);
}

} // namespace brindle
