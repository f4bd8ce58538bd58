// The per-user folders of the XDG base directory and user-dirs conventions. Every function reads
// the environment when called, so a test can point them at a temporary folder.
#pragma once

#include <string>
#include <string_view>

namespace brindle {

// $HOME, else the home folder of the user's passwd entry, else "/".
std::string HomeFolder();

// XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an absolute path),
// else $HOME/Documents. No trailing '/'. The folder need not exist.
std::string DocumentsFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string ConfigHome();

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string DataHome();

// The value of XDG_DOCUMENTS_DIR in the bytes of a user-dirs.dirs file, "$HOME" replaced by
// `home`; empty when the file has no usable absolute value.
std::string DocumentsFromUserDirs(std::string_view bytes, const std::string& home);

// $XDG_RUNTIME_DIR when it is an absolute path, else /tmp/brindle-<uid> ($TMPDIR in place of
// /tmp when set), created with mode 0700 on demand and checked to be a real folder of ours that
// nobody else can write into (see PrivateFolder.h). Empty, with the reason in `problem`, when no
// such folder can be had: the caller then refuses to go on rather than use a shared place.
std::string RuntimeDir(std::string* problem = nullptr);

// Creates `path` and every missing parent, each new folder with mode 0700 whatever the umask;
// folders that exist are left as they are. True when the folder exists afterwards.
bool MakeFolders(const std::string& path);

} // namespace brindle
