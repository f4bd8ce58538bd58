/*
 * Lists the folders the program saves into by itself and sweeps each for stale temporary files at
 * start, adding up the count RemoveStaleTempFiles reports for each folder.
 */
#include "core/app/StaleTempFiles.h"

#include "core/config/ProfileStore.h"
#include "core/config/WriteHistory.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/KeyStore.h"
#include "core/platform/UserFolders.h"

namespace brindle {

std::vector<std::string> OwnSaveFolders() {
    std::vector<std::string> folders = {DocumentsFolder() + "/" + kUserFolderName,
                                        WriteHistory::DefaultFolder(), DocumentsFolder(),
                                        HomeFolder()};
    // Each key's folder is its file path up to the last slash; a path without a slash adds no
    // folder.
    for (std::string_view key : {kSettingsKeyPath, kProfilesKeyPath}) {
        const std::string file = KeyStore::FileForKeyPath(key, ConfigHome());
        const std::size_t slash = file.rfind('/');
        if (slash != std::string::npos)
            folders.push_back(file.substr(0, slash));
    }
    return folders;
}

int RemoveStaleTempFilesAtStart() {
    int removed = 0;
    for (const std::string& folder : OwnSaveFolders())
        removed += RemoveStaleTempFiles(folder);
    return removed;
}

} // namespace brindle
