// brindle-kbdsim: the virtual keyboard as a program.
//
//   brindle-kbdsim serve [--socket PATH] [--state FILE] [--capacity UNITS] [--modes LIST]
//   brindle-kbdsim ctl [--socket PATH] COMMAND [ARGS]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "hidserv/SimSocketPath.h"
#include "hidserv/SimWire.h"
#include "kbdsim/SimServer.h"
#include "kbdsim/VirtualKeyboard.h"

namespace {

using brindle::SimInterface;
using brindle::SimMessageType;

// Exit statuses; 2 means the command line could not be used.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints the reason, if any, then the usage text to stderr and returns kExitUsage, so callers can
// return its result directly.
int Usage(const char* why) {
    if (why != nullptr)
        std::fprintf(stderr, "brindle-kbdsim: %s\n", why);
    std::fprintf(stderr,
                 "usage: brindle-kbdsim serve [--socket PATH] [--state FILE] [--capacity UNITS] "
                 "[--modes LIST]\n"
                 "       brindle-kbdsim ctl [--socket PATH] COMMAND [ARGS]\n"
                 "ctl commands: plug | unplug | profile-key N | bank-key | backlight on|off |\n"
                 "  fault drop N|echo N|status ff|fe N|delay MS [N]|delay-every K MS|\n"
                 "  plain-answers|unplug-after N|clear |\n"
                 "  dump settings|lighting|colours|keytable P|factory|macros|bank | log | "
                 "clear-log\n");
    return kExitUsage;
}

// Prefers XDG_STATE_HOME, then HOME's .local/state. Empty variables count as unset, and with
// neither variable set the file lands in the current directory.
std::string DefaultStateFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] != '\0')
        return std::string(state) + "/brindle-kbdsim.state";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/brindle-kbdsim.state";
    return "brindle-kbdsim.state";
}

// Splits on commas and appends each code to modes; strtol with base 0 also takes 0x14 or 024. For
// "1,20": item "1", then find fails so comma is the size, item "20", and at becomes 5, which ends
// the loop. A trailing or double comma yields an empty item and fails.
bool ParseModes(const std::string& list, std::vector<uint8_t>& modes) {
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        char* end = nullptr;
        const long code = std::strtol(item.c_str(), &end, 0);
        if (item.empty() || *end != '\0' || code < 1 || code > 255)
            return false;
        modes.push_back(static_cast<uint8_t>(code));
        at = comma + 1;
    }
    // Codes already in modes count towards the limit of 32, so giving --modes twice adds both
    // lists.
    return !modes.empty() && modes.size() <= 32;
}

int Serve(int argc, char** argv) {
    std::string socketProblem;
    std::string socketPath = brindle::DefaultSimSocketPath(&socketProblem);
    brindle::VirtualKeyboardOptions options;
    options.stateFile = DefaultStateFile();
    bool stateGiven = false;
    // Every option takes a value, so arguments go in pairs. A lone last argument is reported as a
    // missing value even when it is not a known option.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage(("missing value after " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--socket") {
            socketPath = value;
        } else if (arg == "--state") {
            options.stateFile = value;
            stateGiven = true;
        } else if (arg == "--capacity") {
            char* end = nullptr;
            const long units = std::strtol(value.c_str(), &end, 0);
            if (value.empty() || *end != '\0' || units < 1 || units > 255)
                return Usage("--capacity takes 1 to 255 units of 128 bytes");
            options.capacityUnits = static_cast<uint8_t>(units);
        } else if (arg == "--modes") {
            if (!ParseModes(value, options.modes))
                return Usage("--modes takes up to 32 effect codes 1-255, comma-separated");
        } else {
            return Usage(("unknown option " + arg).c_str());
        }
    }
    // Checked after parsing, so --socket still works when the default path could not be worked
    // out.
    if (socketPath.empty()) {
        std::fprintf(stderr, "brindle-kbdsim: %s\n", socketProblem.c_str());
        return kExitFailed;
    }

    // Only the default path gets its folder made; errors are ignored here and reported later by
    // Load or Save.
    if (!stateGiven) {
        // The default state folder may not exist yet on a fresh account.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(options.stateFile).parent_path(),
                                            ignored);
    }
    brindle::VirtualKeyboard keyboard(options);
    std::string problem;
    // A bad state file does not stop the keyboard.
    if (!keyboard.Load(&problem))
        std::fprintf(stderr, "brindle-kbdsim: %s; starting with fresh memory\n", problem.c_str());

    // SIGINT and SIGTERM end the keyboard cleanly: memory saved, socket removed.
    sigset_t stopSignals;
    // Blocked before Start creates the server thread, which inherits the mask. These signals then
    // reach only the sigwait below instead of ending the process. SIGHUP is handled the same way.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    brindle::SimServer server(keyboard, socketPath);
    if (!server.Start(&problem)) {
        std::fprintf(stderr, "brindle-kbdsim: %s\n", problem.c_str());
        return kExitFailed;
    }
    std::printf("brindle-kbdsim: listening on %s\n", socketPath.c_str());
    std::fflush(stdout);
    int signal = 0;
    // Blocks until one of the three signals arrives.
    sigwait(&stopSignals, &signal);
    // Saved before the socket goes away (and again by Stop for writes that came meanwhile): a
    // keyboard started as soon as this one stops listening must load its memory.
    const bool saved = keyboard.Save(&problem);
    server.Stop();
    if (!saved) {
        std::fprintf(stderr, "brindle-kbdsim: %s\n", problem.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

int Ctl(int argc, char** argv) {
    std::string socketProblem;
    std::string socketPath = brindle::DefaultSimSocketPath(&socketProblem);
    int i = 0;
    // --socket is recognised only as the first argument; anywhere else it becomes part of the
    // command.
    if (i < argc && std::strcmp(argv[i], "--socket") == 0) {
        if (i + 1 >= argc)
            return Usage("missing value after --socket");
        socketPath = argv[i + 1];
        i += 2;
    }
    if (i >= argc)
        return Usage("ctl needs a command");
    if (socketPath.empty()) {
        std::fprintf(stderr, "brindle-kbdsim: %s\n", socketProblem.c_str());
        return kExitFailed;
    }
    std::string line;
    // Joins the remaining arguments with single spaces: ctl fault drop 2 sends "fault drop 2".
    for (; i < argc; ++i)
        line += (line.empty() ? "" : " ") + std::string(argv[i]);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero, which the zero-initialised address already holds.
    if (socketPath.size() >= sizeof(address.sun_path))
        return Usage("socket path too long");
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        std::fprintf(stderr, "brindle-kbdsim: no virtual keyboard listens on %s\n",
                     socketPath.c_str());
        return kExitFailed;
    }
    const auto request = brindle::EncodeSimMessage(
        SimMessageType::kControl, SimInterface::kNone,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    // MSG_NOSIGNAL turns a vanished server into an error here instead of a SIGPIPE that would end
    // the program.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        std::fprintf(stderr, "brindle-kbdsim: cannot reach the virtual keyboard: %s\n",
                     std::strerror(errno));
        return kExitFailed;
    }
    std::vector<uint8_t> buffer(brindle::kSimMaxMessage);
    for (;;) {
        // Each recv returns one whole seqpacket message. Output may arrive in several
        // kControlOutput messages before kControlDone.
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            std::fprintf(stderr, "brindle-kbdsim: the virtual keyboard went away\n");
            return kExitFailed;
        }
        const auto message =
            brindle::DecodeSimMessage(std::span<const uint8_t>(buffer.data(), size_t(n)));
        // Messages that do not decode are skipped rather than ending the command.
        if (!message)
            continue;
        if (message->type == SimMessageType::kControlOutput) {
            std::fwrite(message->body.data(), 1, message->body.size(), stdout);
        } else if (message->type == SimMessageType::kControlDone) {
            std::fflush(stdout);
            // The first body byte is the command's exit status; an empty body counts as failed.
            const int status = message->body.empty() ? kExitFailed : message->body[0];
            ::close(fd);
            return status;
        }
        // Device states and notifications that reach every client are not for us.
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage(nullptr);
    const std::string mode = argv[1];
    // Serve and Ctl get argv shifted past the program and mode names.
    if (mode == "serve")
        return Serve(argc - 2, argv + 2);
    if (mode == "ctl")
        return Ctl(argc - 2, argv + 2);
    // Help that was asked for exits with 0, unlike usage errors.
    if (mode == "--help" || mode == "-h") {
        Usage(nullptr);
        return kExitOk;
    }
    return Usage(("unknown mode " + mode).c_str());
}
