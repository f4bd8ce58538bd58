/*
 * Finds the user's home, configuration, data, documents and runtime folders from the environment,
 * falling back to the passwd entry and fixed subfolders of home, and creates folder chains with
 * mode 0700. HomeFolder feeds ConfigHome, DataHome and DocumentsFolder; DocumentsFolder reads
 * user-dirs.dirs from ConfigHome and parses it with DocumentsFromUserDirs. Every result has
 * trailing slashes removed, and a home of "/" is treated as empty before a subfolder is appended,
 * so "/.config" is produced rather than "//.config".
 */
#include "core/platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/AtomicFile.h"
#include "core/platform/PrivateFolder.h"

namespace brindle {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    std::string result = value;
    // A value of "/" alone is kept; "/x//" becomes "/x".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents". Values are written by
// xdg-user-dirs-update in double quotes, with '\' escaping '"', '\' and '$'.
std::string DocumentsFromUserDirs(std::string_view bytes, const std::string& home) {
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        constexpr std::string_view kName = "XDG_DOCUMENTS_DIR=";
        // The name must match exactly and start the line after blanks; comment lines and other
        // variables are skipped, and the first usable line wins.
        if (line.substr(0, kName.size()) != kName)
            continue;
        line.remove_prefix(kName.size());
        if (line.empty() || line.front() != '"')
            continue;
        line.remove_prefix(1);
        std::string value;
        bool closed = false;
        for (size_t i = 0; i < line.size(); ++i) {
            // A '\' escapes the next character; a '\' that ends the line is kept as it is.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        // An unclosed value is skipped and the search goes on with later lines.
        if (!closed)
            continue;
        // "$HOME" is replaced only as a whole part: with home "/home/u", "$HOME/Docs" gives
        // "/home/u/Docs", but "$HOMEX" is left and then refused for not being absolute.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            value = home + value.substr(5);
        if (value.empty() || value[0] != '/')
            continue;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        return value;
    }
    return {};
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        std::string result = home;
        while (result.size() > 1 && result.back() == '/')
            result.pop_back();
        return result;
    }
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

std::string DocumentsFolder() {
    const std::string home = HomeFolder();
    std::string bytes;
    // When the file cannot be read, or holds no usable value below, the result is home +
    // "/Documents", which is "/Documents" for a home of "/".
    if (!ReadWholeFile(ConfigHome() + "/user-dirs.dirs", bytes, kMaxIniFileSize))
        return (home == "/" ? std::string() : home) + "/Documents";
    std::string fromFile = DocumentsFromUserDirs(bytes, home);
    if (!fromFile.empty())
        return fromFile;
    return (home == "/" ? std::string() : home) + "/Documents";
}

std::string ConfigHome() {
    std::string value = AbsoluteEnv("XDG_CONFIG_HOME");
    if (!value.empty())
        return value;
    const std::string home = HomeFolder();
    return (home == "/" ? std::string() : home) + "/.config";
}

std::string DataHome() {
    std::string value = AbsoluteEnv("XDG_DATA_HOME");
    if (!value.empty())
        return value;
    const std::string home = HomeFolder();
    return (home == "/" ? std::string() : home) + "/.local/share";
}

std::string RuntimeDir(std::string* problem) {
    return PrivateRuntimeFolder(problem);
}

bool MakeFolders(const std::string& path) {
    if (path.empty())
        return false;
    if (IsFolder(path))
        return true;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // The search starts after the first character, so for "/home/u/.config" the parts are
        // "/home", "/home/u", then the whole path once pos is npos.
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || IsFolder(part))
            continue;
        if (mkdir(part.c_str(), 0700) != 0) {
            // EEXIST means another process made the folder between the checks; it is accepted and
            // the final IsFolder decides.
            if (errno != EEXIST)
                return false;
            continue;
        }
        // Exactly 0700 whatever the umask: the folders hold the user's configuration.
        chmod(part.c_str(), 0700);
    }
    // A part that exists as a file makes mkdir of the next part fail, so this is false in that
    // case.
    return IsFolder(path);
}

} // namespace brindle
