// Where the virtual keyboard listens unless told otherwise: brindle-kbdsim.sock in the private
// runtime folder ($XDG_RUNTIME_DIR, or a checked /tmp/brindle-<uid>), never straight in /tmp.
#pragma once

#include <string>

#include "core/platform/PrivateFolder.h"

namespace brindle {

// Empty, with the reason in `problem`, when no private runtime folder can be had.
inline std::string DefaultSimSocketPath(std::string* problem = nullptr) {
    const std::string folder = PrivateRuntimeFolder(problem);
    if (folder.empty())
        return {};
    return folder + "/brindle-kbdsim.sock";
}

} // namespace brindle
