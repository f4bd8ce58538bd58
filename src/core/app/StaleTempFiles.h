// Temporary files left by saves that were killed (kill -9, a power cut): each start of the
// program or of brindlectl removes those of every folder it saves into on its own and of the
// places backups usually go (the documents and home folders), whatever their age, once no live
// process owns them. Any other folder the user chose for a backup is cleaned the next time a file
// is saved there.
#pragma once

#include <string>
#include <vector>

namespace brindle {

// The folders saved into without the user choosing them: the per-user folder (snapshots,
// vara.ini, user lighting files), the history of keyboard writes and the key store's folders;
// and the documents and home folders, where backups are saved unless the user looks elsewhere.
std::vector<std::string> OwnSaveFolders();

// Removes the stale temporary files of ours in OwnSaveFolders(); how many were removed.
int RemoveStaleTempFilesAtStart();

} // namespace brindle
