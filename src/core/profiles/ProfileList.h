// The rows of the profile manager and the profile list it writes to the application's "PROFILES"
// settings. The list always starts with the keyboard's three snapshot files; files the user adds
// or loads follow them until the manager closes.
#pragma once

#include <string>
#include <vector>

#include "core/config/ProfileStore.h"
#include "core/platform/KeyStore.h"

namespace brindle {

struct ProfileRow {
    std::string name;   // file name without folder or extension ("$Profile0", "Gaming")
    std::string folder; // the folder, without a trailing '/'
    std::string path;   // the file itself
    // Rows 0-2 stand for the keyboard's profiles and can carry the active mark; added files
    // cannot.
    bool keyboardProfile = false;
};

// The row of a file: its name without folder and extension, and its folder.
ProfileRow RowForFile(const std::string& path);

// The three rows of the snapshot files of profiles 0, 1 and 2 (whether or not they exist yet).
std::vector<ProfileRow> SnapshotRows(const ProfileStore& store);

// The value name of entry `number` of the list: "PROFILE00", "PROFILE01", ...
std::u16string ProfileListValueName(int number);

// Writes the list: "PROFILE00" = the row count ("%d"), "PROFILE01".. = the rows' files in order.
// Entries of a longer list written before are left as they were; nothing reads them back. False
// when a value could not be written.
bool WriteProfileList(KeyStore& settings, const std::vector<ProfileRow>& rows);

// Writes a new profile file holding the default image (no macros, no texts). False when the file
// cannot be written; nothing is left behind then.
bool WriteDefaultProfileFile(const std::string& path);

} // namespace brindle
