/*
 * Maps a backend name to a HID backend: "sim" uses the default socket path, "sim:PATH" uses the
 * given path, and an empty value or "hidraw" gives the hidraw backend. Anything else, or a missing
 * default socket, returns null with the reason in *problem when that is given.
 */
#include "hidserv/HidBackendChoice.h"

#include <cstring>

#include "hidserv/HidrawBackend.h"
#include "hidserv/SimBackend.h"
#include "hidserv/SimSocketPath.h"

namespace brindle {

std::unique_ptr<HidBackend> MakeBackend(const char* choice, std::string* problem) {
    const std::string value = choice != nullptr ? choice : "";
    if (value == "sim") {
        std::string socketProblem;
        std::string socketPath = DefaultSimSocketPath(&socketProblem);
        if (socketPath.empty()) {
            if (problem != nullptr)
                *problem = socketProblem;
            return nullptr;
        }
        return std::make_unique<SimBackend>(std::move(socketPath));
    }
    // "sim:" alone has size 4, so it fails this test and falls through to the error.
    if (value.rfind("sim:", 0) == 0 && value.size() > 4)
        return std::make_unique<SimBackend>(value.substr(4));
    if (value.empty() || value == "hidraw")
        return std::make_unique<HidrawBackend>();
    if (problem != nullptr)
        *problem = "BRINDLE_DEVICE names no backend: " + value + " (hidraw, sim or sim:PATH)";
    return nullptr;
}

} // namespace brindle
