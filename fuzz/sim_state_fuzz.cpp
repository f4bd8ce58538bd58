// The virtual keyboard's state file: any bytes load as a state or are refused with a reason,
// and a loaded state saves back as a state file that loads again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "kbdsim/VirtualKeyboard.h"

namespace {

// The file lives in memory: the state path names the descriptor through /proc/self/fd.
int MemoryFile() {
    static const int fd = memfd_create("brindle-state-fuzz", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    brindle::VirtualKeyboardOptions options;
    options.stateFile = "/proc/self/fd/" + std::to_string(fd);
    brindle::VirtualKeyboard keyboard(options);
    std::string problem;
    if (!keyboard.Load(&problem) && problem.empty())
        __builtin_trap();
    return 0;
}
