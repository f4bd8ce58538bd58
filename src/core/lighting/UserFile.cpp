/*
 * Restricts a written lighting file and its folder to the owning user, passing the write result
 * through.
 */
#include "core/lighting/UserFile.h"

#include <sys/stat.h>

namespace brindle {

bool KeepUserFilePrivate(const std::string& path, bool written) {
    if (!written)
        return false;
    const size_t slash = path.rfind('/');
    // A path with no slash, or one whose only slash is at the start, leaves the folder alone.
    // Failed chmod calls do not change the result.
    if (slash != std::string::npos && slash > 0)
        chmod(path.substr(0, slash).c_str(), 0700);
    chmod(path.c_str(), 0600);
    return true;
}

} // namespace brindle
