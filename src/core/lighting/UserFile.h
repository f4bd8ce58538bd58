// The lighting files hold the user's own configuration: only the user may read them (the file
// 0600, its folder 0700), whatever the umask made of them when they were created.
#pragma once

#include <string>

namespace brindle {

// Narrows the file's and its folder's permissions; `written` passes through, so a write reads
// `return KeepUserFilePrivate(path, Write(...));`.
bool KeepUserFilePrivate(const std::string& path, bool written);

} // namespace brindle
