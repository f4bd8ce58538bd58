/*
 * Maps an HKEY_CURRENT_USER key path to an INI file under the configuration folder and reads and
 * writes the key's values as lines of its "Values" section. The constructor resolves and creates
 * the file once; if that fails, filePath_ stays empty and every read and write returns early. Each
 * read loads the file anew through IniDocument, so it sees what other writers stored since. DWORDs
 * are kept as unquoted "dword:" plus hex digits and strings in double quotes, which is how the
 * readers tell the two types apart.
 */
#include "core/platform/KeyStore.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/IniFile.h"
#include "core/platform/UserFolders.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

constexpr std::u16string_view kSection = u"Values";
constexpr std::u16string_view kDwordPrefix = u"dword:";

// Only `text` is upper-cased (ASCII letters), so `prefix` must be given in upper case to match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 0x20);
        if (a != prefix[i])
            return false;
    }
    return true;
}

// Creates the key's file when it is missing, as opening a registry key with create does.
bool OpenOrCreate(const std::string& file) {
    const size_t slash = file.rfind('/');
    // The file name always holds a '/', since FileForKeyPath builds it under configHome +
    // "/Brindle/registry".
    if (!MakeFolders(file.substr(0, slash)))
        return false;
    // A new key file is private (0600 whatever the umask); an existing one is only opened.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // fchmod sets exactly 0600, because the mode given to open is narrowed by the umask.
        const bool ok = fchmod(fd, 0600) == 0;
        close(fd);
        return ok;
    }
    if (errno != EEXIST)
        return false;
    // O_NONBLOCK and O_NOCTTY keep this check from waiting on a special file or taking a terminal
    // as the controlling one.
    fd = open(file.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

std::optional<uint32_t> ParseDwordValue(std::u16string_view raw) {
    // Between 1 and 8 hex digits after the prefix, so the shifts below can never overflow 32 bits.
    if (raw.size() <= kDwordPrefix.size() || raw.size() > kDwordPrefix.size() + 8)
        return std::nullopt;
    for (size_t i = 0; i < kDwordPrefix.size(); ++i)
        if (FoldIniCase(raw[i]) != kDwordPrefix[i])
            return std::nullopt;
    uint32_t value = 0;
    for (size_t i = kDwordPrefix.size(); i < raw.size(); ++i) {
        const char16_t c = raw[i];
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // Four bits per digit: "dword:00000409" builds 0x4, then 0x40, then 0x409 = 1033.
        value = value << 4 | digit;
    }
    return value;
}

std::string KeyStore::FileForKeyPath(std::string_view keyPath, const std::string& configHome) {
    if (StartsWithNoCase(keyPath, "HKEY_CURRENT_USER\\"))
        keyPath.remove_prefix(18);
    else if (StartsWithNoCase(keyPath, "HKCU\\"))
        keyPath.remove_prefix(5);
    else
        return {};
    if (configHome.empty() || keyPath.empty())
        return {};
    std::string file = configHome + "/Brindle/registry";
    while (true) {
        const size_t sep = keyPath.find('\\');
        const std::string_view part = keyPath.substr(0, sep);
        // An empty part comes from a doubled or trailing '\'; '.', '..', '/' and NUL could leave
        // the registry folder or split a name, so they make the whole path unusable.
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
            return {};
        file += '/';
        file += part;
        if (sep == std::string_view::npos)
            break;
        keyPath.remove_prefix(sep + 1);
    }
    return file + ".ini";
}

KeyStore::KeyStore(std::string_view keyPath) : KeyStore(keyPath, ConfigHome()) {}

KeyStore::KeyStore(std::string_view keyPath, const std::string& configHome) {
    std::string file = FileForKeyPath(keyPath, configHome);
    // filePath_ is set only when the file exists or was created, which is what HoldsKey tests.
    if (!file.empty() && OpenOrCreate(file))
        filePath_ = std::move(file);
}

std::optional<uint32_t> KeyStore::ReadDword(std::u16string_view name) const {
    if (!HoldsKey())
        return std::nullopt;
    const auto doc = IniDocument::LoadFile(filePath_);
    if (!doc)
        return std::nullopt;
    // FindRaw keeps the quotes, so a quoted string such as "\"dword:1\"" fails ParseDwordValue and
    // reads as no DWORD.
    const auto raw = doc->FindRaw(kSection, name);
    if (!raw)
        return std::nullopt;
    return ParseDwordValue(*raw);
}

bool KeyStore::WriteDword(std::u16string_view name, uint32_t value) {
    if (!HoldsKey())
        return false;
    char text[16];
    // Always eight digits: 0x409 becomes "dword:00000409", 14 characters plus the end, inside the
    // 16-byte buffer.
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return WriteIniString(filePath_, kSection, name, Utf8ToUtf16(text));
}

std::optional<std::u16string> KeyStore::ReadString(std::u16string_view name) const {
    if (!HoldsKey())
        return std::nullopt;
    const auto doc = IniDocument::LoadFile(filePath_);
    if (!doc)
        return std::nullopt;
    auto raw = doc->FindRaw(kSection, name);
    if (!raw)
        return std::nullopt;
    // Only the outer pair is removed; quotes inside the text stay.
    if (raw->size() >= 2 && raw->front() == u'"' && raw->back() == u'"')
        return raw->substr(1, raw->size() - 2);
    // An unquoted value was written by hand; it is a text unless it is a DWORD.
    if (raw->size() >= kDwordPrefix.size()) {
        bool dword = true;
        for (size_t i = 0; i < kDwordPrefix.size(); ++i)
            dword = dword && FoldIniCase((*raw)[i]) == kDwordPrefix[i];
        if (dword)
            return std::nullopt;
    }
    return raw;
}

bool KeyStore::WriteString(std::u16string_view name, std::u16string_view value) {
    if (!HoldsKey())
        return false;
    // The quotes keep leading and trailing blanks through IniDocument's trimming and make the
    // value start with '"', so it never parses as a DWORD.
    std::u16string quoted = u"\"";
    quoted.append(value);
    quoted.push_back(u'"');
    return WriteIniString(filePath_, kSection, name, quoted);
}

} // namespace brindle
