/*
 * Builds the profile manager's rows from file paths and writes the row list to the settings as
 * numbered PROFILE values. The count goes into PROFILE00 after the rows. It also writes a new
 * profile file from a fresh configuration holding the default image.
 */
#include "core/profiles/ProfileList.h"

#include <cstdio>

#include "core/config/ConfigContext.h"
#include "core/config/ProfileFile.h"
#include "core/platform/Utf.h"

namespace brindle {

ProfileRow RowForFile(const std::string& path) {
    ProfileRow row;
    row.path = path;
    // Only '/' separates folders. For "/home/u/Gaming.prf" the folder is "/home/u" and the name is
    // "Gaming".
    const size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    row.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // For a file in the root, "/x.prf" finds the slash at 0 and an empty folder, so the folder
    // becomes "/".
    if (row.folder.empty() && slash == 0)
        row.folder = "/";
    // "$Profile0" has no extension; ".hidden" is a name, not an extension.
    const size_t dot = file.find_last_of('.');
    row.name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
    return row;
}

std::vector<ProfileRow> SnapshotRows(const ProfileStore& store) {
    std::vector<ProfileRow> rows;
    for (int profile = 0; profile < 3; ++profile) {
        // The snapshot paths are built from the store's folder whether or not the files exist, so
        // profile 2 gives "<folder>/$Profile2".
        ProfileRow row = RowForFile(store.Folder() + "/$Profile" + std::to_string(profile));
        row.keyboardProfile = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::u16string ProfileListValueName(int number) {
    char name[32];
    // %02d pads to two digits, so 5 gives "PROFILE05" while 123 gives "PROFILE123".
    std::snprintf(name, sizeof name, "%s%02d", "PROFILE", number);
    return Utf8ToUtf16(name);
}

bool WriteProfileList(KeyStore& settings, const std::vector<ProfileRow>& rows) {
    bool written = true;
    // Rows are numbered from 1 because PROFILE00 holds the count.
    for (size_t r = 0; r < rows.size(); ++r)
        written &= settings.WriteString(ProfileListValueName(static_cast<int>(r + 1)),
                                        Utf8ToUtf16(rows[r].path));
    // The count is written after the rows, as decimal text rather than a dword.
    written &=
        settings.WriteString(ProfileListValueName(0), Utf8ToUtf16(std::to_string(rows.size())));
    return written;
}

bool WriteDefaultProfileFile(const std::string& path) {
    ConfigContext context;
    // The lock is taken here because SaveProfileFile is told that the caller holds it.
    std::lock_guard<std::mutex> guard(context.lock);
    InstallDefaultImage(context);
    return SaveProfileFile(context, path, ContextLock::HeldByCaller);
}

} // namespace brindle
