// The user lighting mode file reader on arbitrary file contents: the current mode, the names, the
// tools and every key slot, as loading a user mode reads them, then a paint and a read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/lighting/LightingModel.h"
#include "core/lighting/UserModeFiles.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("brindle-user-modes-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const brindle::UserModeFiles files(Folder(), Folder() + "/none.userd");
    {
        std::ofstream out(files.ProfileFile(0), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    brindle::LightingModel model;
    model.LoadUserMode(files);
    for (int n = 0; n < brindle::kUserModeCount; ++n)
        (void)files.ReadUserModeName(0, n);
    const std::vector<uint8_t> bytes = model.KeyColourBytes();
    if (bytes.size() != 432)
        __builtin_trap();
    // A paint must read back exactly, whatever else the file holds. Writing syncs the file to
    // disk, so only every sixteenth input takes this slower path.
    const brindle::KeySlotColour painted{{1, 2, 3}, false};
    if (size > 0 && data[0] % 16 == 0 && files.WriteKeySlot(0, model.user.current, 64, painted)) {
        const brindle::KeySlotColour back = files.ReadKeySlot(0, model.user.current, 64);
        if (!(back.colour == painted.colour) || back.followsBase)
            __builtin_trap();
    }
    return 0;
}
