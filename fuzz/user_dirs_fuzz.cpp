// user-dirs.dirs as xdg-user-dirs writes it, or anything else: the documents folder found is an
// absolute path without a trailing '/', or nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/UserFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const char* home : {"/home/u", "/"}) {
        const std::string folder = brindle::DocumentsFromUserDirs(bytes, home);
        if (!folder.empty() && (folder[0] != '/' || (folder.size() > 1 && folder.back() == '/')))
            __builtin_trap();
    }
    return 0;
}
