// The files the program reads back to undo or bring back lighting, on arbitrary contents: a write
// history's lighting entry (what a lighting, report-rate or colour write replaced, alone or joined
// with the next write of its run) and the marker that keeps the brightness to bring back after the
// desktop was locked. Both live in the user's folders, where anything may have been left; neither
// may be taken for more than it says.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/DarkLighting.h"
#include "core/config/WriteHistory.h"

namespace {

const std::string& EntryPath() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("brindle-saved-lighting-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return (dir / "entry.lighting").string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(EntryPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    brindle::HistoryEntry entry;
    entry.lightingFile = EntryPath();
    brindle::LightingContents read;
    if (brindle::WriteHistory::ReadLighting(entry, read)) {
        // Colours read back must fit the profile's colour memory they are written into.
        if (read.colourProfile > 2 || (!read.blocks && read.colourProfile < 0))
            __builtin_trap();
        if (read.colourProfile >= 0 &&
            (read.firstKey < 0 ||
             static_cast<std::size_t>(read.firstKey) * 3 + read.colourBytes.size() >
                 brindle::kColourMemoryBytes))
            __builtin_trap();
        // A run of writes joins what each replaced into one entry: the join must still fit the
        // colour memory, whatever the entries held.
        brindle::LightingContents painted;
        painted.colourProfile = read.colourProfile >= 0 ? read.colourProfile : 0;
        painted.firstKey = static_cast<int>(size % 170);
        painted.coloursKnown = true;
        painted.colourBytes.assign(3, static_cast<uint8_t>(size));
        brindle::KnownColours known;
        if (size % 2 == 0)
            known.Set(painted.colourProfile, 0, read.colourBytes);
        for (const auto& [run, next] : {std::pair{read, painted}, std::pair{painted, read}}) {
            const std::optional<brindle::LightingContents> joined =
                brindle::JoinRun(run, next, known);
            if (joined && joined->colourProfile >= 0 &&
                (joined->firstKey < 0 || joined->colourBytes.size() % 3 != 0 ||
                 static_cast<std::size_t>(joined->firstKey) * 3 + joined->colourBytes.size() >
                     brindle::kColourMemoryBytes))
                __builtin_trap();
        }
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto saved = brindle::ParseMarker(text)) {
        // Only what the program itself writes is taken: the marker's own text, byte for byte.
        if (brindle::MarkerText(*saved) != text)
            __builtin_trap();
    }
    return 0;
}
