/*
 * Keeps one snapshot file per profile in a folder under the user's documents and moves keyboard
 * contents into such files. ReadKeyboardContents fetches the three key tables and the macro area,
 * EncodeKeyboardContents turns them into a profile file, and ReadKeyboardToFile writes that file
 * atomically. ReloadFromKeyboard chains these for the active profile's snapshot and then loads the
 * file into the live context under its lock. SaveSnapshot goes the other way and writes the live
 * context to the active profile's snapshot.
 */
#include "core/config/ProfileStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "core/config/KeyTableConversion.h"
#include "core/config/ProfileFile.h"
#include "core/keys/MacroBlock.h"
#include "core/platform/UserFolders.h"

namespace brindle {

ProfileStore::ProfileStore() : folder_(DocumentsFolder() + "/" + kUserFolderName) {}

bool ProfileStore::EnsureFolder() const {
    return MakeFolders(folder_);
}

// Only profiles 0 to 2 have a path; profile 1 gives folder_ + "/$Profile1". The folder is created
// on each call so the path can be written to at once.
std::string ProfileStore::SnapshotPath(int profile) const {
    if (profile < 0 || profile > 2)
        return {};
    EnsureFolder();
    return folder_ + "/$Profile" + std::to_string(profile);
}

int SaveSnapshot(ConfigContext& live, const ProfileStore& store, int activeProfile,
                 ContextLock lock, std::string* problem, MissingSnapshot missing) {
    const std::string path = store.SnapshotPath(activeProfile);
    struct stat st {};
    // With Skip, a snapshot that does not exist yet is not created; that case and an invalid
    // profile both return 0 and leave `problem` untouched.
    if (path.empty() || (missing == MissingSnapshot::Skip && ::stat(path.c_str(), &st) != 0))
        return 0;
    if (SaveProfileFile(live, path, lock))
        return 1;
    // errno is read right after the failed save, so the text carries that save's own error.
    if (problem != nullptr)
        *problem = ReadToFileProblem{ReadToFileProblem::Step::File, errno, path}.Text();
    return 0;
}

std::string ReadToFileProblem::Text() const {
    switch (step) {
    case Step::None:
        return {};
    case Step::Keyboard:
        return "reading the keyboard failed";
    case Step::File:
        break;
    }
    return "saving " + path + " failed: " + std::strerror(error);
}

int ReadKeyboardContents(KeyboardMemory& keyboard, KeyboardContents& out) {
    // The tables are read first, and the first failing read's code is returned unchanged.
    for (int p = 0; p < 3; ++p)
        if (const int read = keyboard.ReadKeyTable(out.tables[static_cast<std::size_t>(p)], p);
            read != 1)
            return read;
    std::uint8_t head[kMacroBlockHeaderSize] = {};
    if (const int read = keyboard.ReadMacroArea(head, sizeof head); read != 1)
        return read;
    out.macroArea.assign(head, head + sizeof head);
    // Only an area that starts with the two marker bytes has a length to read; any other area is
    // kept as just its header bytes.
    if (head[0] == 0xAA && head[1] == 0x55) {
        // The length is little-endian in bytes 2 and 3: 0x10 and 0x02 give 528, a capacity of 400
        // cuts this to 400, and it never drops below the header size.
        std::size_t length = static_cast<std::size_t>(head[2] | (head[3] << 8));
        // A length beyond the keyboard's memory is cut to it; reading past it would fail anyway.
        if (const std::size_t capacity = keyboard.MacroCapacity(); capacity != 0)
            length = std::min(length, capacity);
        length = std::max(length, kMacroBlockHeaderSize);
        std::vector<std::uint8_t> area(length);
        if (const int read = keyboard.ReadMacroArea(area.data(), area.size()); read != 1)
            return read;
        // The whole area starts with the header read a moment ago; other bytes there mean one
        // of the two reads was not what the keyboard holds.
        if (std::memcmp(area.data(), head, sizeof head) != 0)
            return 0;
        out.macroArea = std::move(area);
    }
    return 1;
}

std::vector<std::uint8_t> EncodeKeyboardContents(const KeyboardContents& contents,
                                                 const DeviceKeyTable& factory,
                                                 std::u16string_view prefix) {
    ConfigContext file;
    file.image = std::make_unique<ConfigImage>();
    // The image is zeroed before the device info block is filled, so every field not set below
    // starts at zero.
    std::memset(file.image.get(), 0, sizeof(ConfigImage));
    FillDeviceInfoBlock(*file.image);
    for (std::size_t p = 0; p < 3; ++p)
        DeviceTableToPage(file.image->pages[p], contents.tables[p], factory);
    const std::vector<std::uint8_t>& area = contents.macroArea;
    // An area without the marker bytes gives a file with no macros.
    if (area.size() >= 2 && area[0] == 0xAA && area[1] == 0x55)
        file.macros = DecodeMacroBlock(area, area.size(), prefix);
    return EncodeProfileFile(file);
}

int ReadKeyboardToFile(KeyboardMemory& keyboard, const std::string& path,
                       const DeviceKeyTable& factory, std::u16string_view prefix,
                       ReadToFileProblem* problem) {
    ReadToFileProblem ignored;
    ReadToFileProblem& why = problem != nullptr ? *problem : ignored;
    // The problem is preset to the keyboard step, so every early return before the file write
    // reports that step.
    why = {ReadToFileProblem::Step::Keyboard, 0, {}};
    const int active = keyboard.ActiveProfile();
    if (active < 0 || active > 3)
        return 0;
    KeyboardContents contents;
    if (ReadKeyboardContents(keyboard, contents) != 1)
        return 0;
    if (!WriteProfileBytes(path, EncodeKeyboardContents(contents, factory, prefix))) {
        // errno is captured straight after the failed write, before anything else can change it.
        why = {ReadToFileProblem::Step::File, errno, path};
        return 0;
    }
    why = {};
    return 1;
}

int ReloadFromKeyboard(ConfigContext& live, KeyboardMemory& keyboard, const ProfileStore& store,
                       const DeviceKeyTable& factory, std::u16string_view prefix,
                       const std::function<void()>& underLock, ReadToFileProblem* problem) {
    // The keyboard is read and the snapshot written before the live lock is taken, so live is not
    // locked during device traffic.
    store.EnsureFolder();
    const int active = keyboard.ActiveProfile();
    const std::string path = store.SnapshotPath(active);
    if (path.empty() && problem != nullptr)
        *problem = {ReadToFileProblem::Step::Keyboard, 0, {}}; // no valid active profile
    const bool read =
        !path.empty() && ReadKeyboardToFile(keyboard, path, factory, prefix, problem) == 1;
    // Under the lock, live is emptied and then loaded from the snapshot just written; a failed
    // read or load leaves a default image, and underLock runs while the lock is still held.
    std::lock_guard<std::mutex> guard(live.lock);
    ReleaseContents(live);
    const bool loaded = read && LoadProfileFile(path, live) == 1;
    if (!loaded)
        InstallDefaultImage(live);
    if (underLock)
        underLock();
    return loaded ? 1 : 0;
}

} // namespace brindle
