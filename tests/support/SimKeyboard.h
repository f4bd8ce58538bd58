// A virtual keyboard process for core tests: `brindle-kbdsim serve` on a private socket in a
// temporary folder, driven through `brindle-kbdsim ctl`, with the device service library bound
// to it. The library is one per process and keeps the socket it was started with until it is
// ended, so a test suite starts one SimKeyboard and shares it; the next suite's keyboard binds the
// library anew once this one is gone.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeyboardBytes.h"
#include "Spawn.h"
#include "core/device/HidServApi.h"

namespace brindle::testing {

struct ProcessOutcome {
    int exit = -1;
    std::string out, err;
};

class SimKeyboard {
public:
    // Starts the keyboard with `state` (empty: a fresh one) and binds the library to it.
    // `serveOptions` go to `brindle-kbdsim serve` (e.g. {"--modes", "1,2,3,20"}).
    explicit SimKeyboard(const std::string& name,
                         const std::vector<std::string>& serveOptions = {}) {
        namespace fs = std::filesystem;
        // A folder of its own (mkdtemp: 0700, a name nobody could have made beforehand).
        std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        dir_ = pattern;
        socket_ = (dir_ / "k.sock").string();
        setenv("BRINDLE_DEVICE", ("sim:" + socket_).c_str(), 1);
        if (!fs::exists(Bin() + "/brindle-kbdsim") || !fs::exists(Bin() + "/libHidServ.so"))
            return;
        std::vector<std::string> serve = {
            Bin() + "/brindle-kbdsim",    "serve", "--socket", socket_, "--state",
            (dir_ / "state.bin").string()};
        serve.insert(serve.end(), serveOptions.begin(), serveOptions.end());
        pid_ = Spawn(serve, dir_ / "kbdsim.out", {});
        for (int i = 0; i < 1000 && !Listening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        api_ = LoadHidServ(Bin());
        if (api_ && api_->Init(0) <= 0)
            api_.reset();
    }
    ~SimKeyboard() {
        // The library lets go of this keyboard's socket: the next Init reads BRINDLE_DEVICE again.
        if (api_)
            api_->End();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    SimKeyboard(const SimKeyboard&) = delete;
    SimKeyboard& operator=(const SimKeyboard&) = delete;

    bool Ready() const { return api_.has_value() && Listening(); }
    const HidServApi& Api() const { return *api_; }
    const std::filesystem::path& Folder() const { return dir_; }

    static std::string Bin() {
        const char* dir = std::getenv("BRINDLE_BIN_DIR");
        return dir != nullptr ? dir : BRINDLE_BIN_DIR;
    }

    // `brindle-kbdsim ctl COMMAND...` (words split at spaces).
    ProcessOutcome Ctl(const std::string& command) const {
        std::vector<std::string> words = {Bin() + "/brindle-kbdsim", "ctl", "--socket", socket_};
        std::istringstream in(command);
        for (std::string w; in >> w;)
            words.push_back(w);
        return Run(words);
    }
    // What the keyboard holds that a write changes (see KeyboardBytes.h).
    std::vector<uint8_t> KeyboardBytes() const {
        return WrittenKeyboardBytes([this](const std::string& area) { return Dump(area); });
    }
    // The bytes of a `dump AREA` (hex words after each line's colon).
    std::vector<uint8_t> Dump(const std::string& area) const {
        std::vector<uint8_t> bytes;
        std::istringstream lines(Ctl("dump " + area).out);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(':');
            std::istringstream words(colon == std::string::npos ? line : line.substr(colon + 1));
            for (std::string hex; words >> hex;)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        }
        return bytes;
    }
    // The reports the keyboard received on its control interface since the last clear-log.
    std::vector<std::vector<uint8_t>> ControlLog() const {
        std::vector<std::vector<uint8_t>> reports;
        std::istringstream lines(Ctl("log").out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string iface;
            words >> iface;
            if (iface != "control")
                continue;
            std::vector<uint8_t> bytes;
            for (std::string hex; words >> hex;)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
            reports.push_back(bytes);
        }
        return reports;
    }
    ProcessOutcome Run(const std::vector<std::string>& words) const {
        const auto out = dir_ / "out.txt", err = dir_ / "err.txt";
        const pid_t pid = Spawn(words, out, err);
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
    }

private:
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Listening() const {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socket_.c_str(), sizeof(a.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        return ok;
    }
    std::filesystem::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
    std::optional<HidServApi> api_;
};

} // namespace brindle::testing
