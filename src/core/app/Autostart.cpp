/*
 * Manages the desktop-session autostart entry. It builds the entry's text with the program path
 * quoted for the Exec key, writes that text atomically or deletes the file, and reads an existing
 * entry to tell whether the desktop would start it. When reading, only keys inside the [Desktop
 * Entry] group can switch the entry off.
 */
#include "core/app/Autostart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <sstream>

#include "core/platform/AtomicFile.h"
#include "core/platform/UserFolders.h"

namespace brindle {

namespace {

// One argument of the Exec key: in double quotes, with '"', '`', '$' and '\' escaped inside them;
// then the file's own escaping doubles every backslash, and '%' (a field code) is doubled too.
std::string ExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // Second pass, for example with the argument a"b: the first pass gives "a\"b", and this pass
    // gives "a\\"b", which the file's own unescaping turns back into the first pass's result.
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    // A line that is empty or holds only blanks comes back empty, so substr is never given a bad
    // length.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::string AutostartEntryPath() {
    return ConfigHome() + "/autostart/brindle.desktop";
}

bool AutostartEnabled() {
    std::string bytes;
    // An entry that cannot be read counts as not enabled.
    if (!ReadWholeFile(AutostartEntryPath(), bytes, 1 << 16))
        return false;
    std::istringstream lines(bytes);
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        line = Trimmed(line);
        if (!line.empty() && line[0] == '[') {
            // Keys under any other group are skipped until a [Desktop Entry] heading appears
            // again.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = Trimmed(line.substr(equals + 1));
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    // No switch-off key was found, so any readable file counts as enabled.
    return true;
}

std::string AutostartEntryText(const std::string& programPath) {
    // A line break here would end the Exec line early and begin a new key.
    for (unsigned char c : programPath)
        if (c < 0x20 || c == 0x7F)
            return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Brindle\n"
           "Comment=Keyboard settings in the tray\n"
           "Exec=" +
           ExecArgument(programPath) +
           " /Start\n"
           "Icon=brindle\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool SetAutostart(bool on, const std::string& programPath, std::string& problem) {
    const std::string path = AutostartEntryPath();
    if (!on) {
        // A missing entry already means autostart is off, so ENOENT counts as success.
        if (std::remove(path.c_str()) == 0 || errno == ENOENT)
            return true;
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = AutostartEntryText(programPath);
    if (text.empty()) {
        problem = "the program's path cannot be written into an autostart entry";
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (!WriteFileAtomically(path, std::span<const uint8_t>(bytes, text.size()))) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace brindle
