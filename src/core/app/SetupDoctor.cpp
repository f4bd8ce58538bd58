/*
 * Runs the setup checks and returns one finding per topic, each with a level of ok, note or
 * problem and a line of text that gives its remedy. The checks cover the keyboard's hidraw nodes,
 * read and write access to them, the udev rule, the service library, the tray host, the display,
 * the focus source, the user folders and another running instance. All inputs come through a
 * DoctorEnvironment: ForThisUser fills it from the process, and tests can supply their own roots
 * and hooks. Scanning and the rule lookup run first because the access and rule findings depend on
 * each other's results.
 */
#include "core/app/SetupDoctor.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/app/InstanceMutex.h"
#include "core/config/ProfileStore.h"
#include "core/device/HidServApi.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/UserFolders.h"
#include "hidserv/HidrawScan.h"

namespace brindle {

namespace {

namespace fs = std::filesystem;

// The kernel's form of an access ACL (the system.posix_acl_access attribute): a 4-byte version
// (2), then 8-byte entries of tag (16 bits), permissions (16 bits) and id (32 bits), little-endian.
constexpr uint32_t kAclVersion = 2;
// These are the entry tags as stored in the attribute. UserMayAccess tells owner, named user,
// groups, mask and others apart by them.
constexpr uint16_t kAclUserObj = 0x01;
constexpr uint16_t kAclUser = 0x02;
constexpr uint16_t kAclGroupObj = 0x04;
constexpr uint16_t kAclGroup = 0x08;
constexpr uint16_t kAclMask = 0x10;
constexpr uint16_t kAclOther = 0x20;
// An AclEntry keeps this id until a parsed entry overwrites it.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

struct AclEntry {
    uint16_t tag = 0;
    uint16_t perm = 0;
    uint32_t id = kNoId;
};

// Reads four bytes as a little-endian value, so the bytes 02 00 00 00 give 2. The caller must make
// sure at+3 is inside the string, as ParseAcl's size test does.
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Reads two bytes as a little-endian value; the same bounds rule applies.
uint16_t Le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// Empty when the bytes are not an ACL of the known version.
std::vector<AclEntry> ParseAcl(const std::optional<std::string>& acl) {
    std::vector<AclEntry> entries;
    // The attribute must have a header and a whole number of 8-byte entries. For example, 28 bytes
    // give 3 entries, while 30 bytes, a missing attribute or another version all give none.
    if (!acl || acl->size() < 4 || (acl->size() - 4) % 8 != 0 || Le32(*acl, 0) != kAclVersion)
        return entries;
    for (size_t at = 4; at < acl->size(); at += 8)
        entries.push_back({Le16(*acl, at), Le16(*acl, at + 2), Le32(*acl, at + 4)});
    return entries;
}

bool InGroups(gid_t group, gid_t gid, const std::vector<gid_t>& groups) {
    // The primary group is tested on its own as well as through the list, so it counts even when
    // the supplementary list leaves it out.
    return group == gid || std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string UserName(uid_t uid) {
    // When no passwd entry exists, the numeric id is shown instead; GroupName does the same for
    // groups.
    if (const passwd* pw = getpwuid(uid))
        return pw->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    if (const group* gr = getgrgid(gid))
        return gr->gr_name;
    return std::to_string(gid);
}

std::string ModeText(const struct stat& st) {
    char mode[8];
    // Masks the mode to its permission and special bits and prints four octal digits, such as
    // "0660".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return UserName(st.st_uid) + ":" + GroupName(st.st_gid) + " " + mode;
}

std::string InterfaceName(const HidUsage& usage) {
    // The names returned here are also the interfaces ScanKeyboard requires. Any other usage gives
    // an empty name.
    if (usage.page == HID_USAGE_PAGE_CONTROL && usage.usage == HID_USAGE_CONTROL)
        return "control";
    if (usage.page == HID_USAGE_PAGE_CONSUMER)
        return "notifications";
    if (usage.page == HID_USAGE_PAGE_LOCKS)
        return "lock status";
    return {};
}

struct KeyboardNodes {
    std::vector<HidrawCandidate> nodes;
    std::vector<std::string> missing; // interfaces not found: "control", "notifications", ...
    std::string problem;              // the scan's reason for passing a node over
};

KeyboardNodes ScanKeyboard(const DoctorEnvironment& env) {
    KeyboardNodes found;
    HidrawScanOptions options;
    options.sysfsRoot = env.hidraw.sysfsRoot;
    options.devRoot = env.hidraw.devRoot;
    options.vendorId = env.hidraw.vendorId;
    options.productId = env.hidraw.productId;
    found.nodes = ScanHidrawNodes(options, found.problem);
    // Each of the three interfaces must appear in some collection of some node. Missing ones are
    // listed in this fixed order.
    for (const char* wanted : {"control", "notifications", "lock status"}) {
        const bool present =
            std::any_of(found.nodes.begin(), found.nodes.end(), [&](const HidrawCandidate& c) {
                return std::any_of(c.info.collections.begin(), c.info.collections.end(),
                                   [&](const HidUsage& u) { return InterfaceName(u) == wanted; });
            });
        if (!present)
            found.missing.push_back(wanted);
    }
    return found;
}

std::string VendorProduct(const DoctorEnvironment& env) {
    char text[16];
    // Prints two four-digit uppercase hex fields, so a vendor id of 0x1 becomes "0001".
    std::snprintf(text, sizeof text, "%04X:%04X", env.hidraw.vendorId, env.hidraw.productId);
    return text;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator = ", ") {
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : separator) + p;
    return out;
}

// A rules file that names the keyboard's vendor and product, in the first folder that has one.
std::string FindRule(const std::vector<std::string>& folders) {
    // Folders are searched in the given order and the first match wins. Files are sorted by path,
    // so within a folder the lowest name is tried first. A missing or unreadable folder ends its
    // own loop quietly.
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->path().extension() == ".rules")
                files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::string text;
            // A file that cannot be read whole within the size limit is skipped.
            if (!ReadWholeFile(file.string(), text, kMaxIniFileSize))
                continue;
            // The text is lowercased so that uppercase ids also match. The two ids may appear
            // anywhere in the file, not necessarily on the same line.
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (text.find("0c45") != std::string::npos && text.find("5204") != std::string::npos)
                return file.string();
        }
    }
    return {};
}

// The reload command is appended to every remedy that changes or moves a rule.
constexpr const char* kReloadRules =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";

DoctorFinding Finding(DoctorTopic topic, DoctorLevel level, std::string text) {
    DoctorFinding f;
    f.topic = topic;
    f.level = level;
    f.text = std::move(text);
    return f;
}

std::optional<DoctorFinding> KeyboardFinding(const DoctorEnvironment& env,
                                             const KeyboardNodes& found) {
    const std::string classDir = env.hidraw.sysfsRoot + "/class/hidraw";
    // With no node found, the scan's reason for passing a node over is included when it gave one.
    if (found.nodes.empty()) {
        std::string text =
            "keyboard: no hidraw device of " + VendorProduct(env) + " under " + classDir;
        if (!found.problem.empty())
            text += " (" + found.problem + ")";
        return Finding(DoctorTopic::Keyboard, DoctorLevel::Problem,
                       text + ": plug the keyboard in (straight into the computer, not through a "
                              "hub) and run the doctor again");
    }
    // Grammatical number follows the count: missing {"control", "lock status"} gives "its control,
    // lock status interfaces are missing".
    if (!found.missing.empty())
        return Finding(DoctorTopic::Keyboard, DoctorLevel::Problem,
                       "keyboard: " + VendorProduct(env) + " is there but its " +
                           Joined(found.missing) + " interface" +
                           (found.missing.size() > 1 ? "s are" : " is") + " missing" +
                           (found.problem.empty() ? "" : " (" + found.problem + ")") +
                           ": unplug it and plug it in again; if that does not help, it may be in "
                           "boot mode (finish or restart the firmware update)");
    std::vector<std::string> parts;
    for (const HidrawCandidate& c : found.nodes) {
        std::vector<std::string> names;
        for (const HidUsage& u : c.info.collections)
            if (const std::string n = InterfaceName(u); !n.empty())
                names.push_back(n);
        // Each node is listed by its path and its known interfaces, such as "/dev/hidraw3
        // control+notifications". A node with no known interface is listed as "other".
        parts.push_back(c.info.path + " " + (names.empty() ? "other" : Joined(names, "+")));
    }
    return Finding(DoctorTopic::Keyboard, DoctorLevel::Ok,
                   "keyboard: " + VendorProduct(env) + " at " + Joined(parts));
}

std::optional<std::string> ReadAcl(const DoctorEnvironment& env, const std::string& path) {
    // Without a hook there is no ACL, so only the mode bits decide.
    return env.readAcl ? env.readAcl(path) : std::nullopt;
}

// Null when every node is readable and writable, else the problem about the first that is not.
std::optional<DoctorFinding> AccessFinding(const DoctorEnvironment& env, const KeyboardNodes& found,
                                           const std::string& rule, const std::string& strayRule) {
    // With no keyboard there is no access finding. RunSetupDoctor then treats access as having no
    // problem.
    if (found.nodes.empty())
        return std::nullopt;
    bool anyAcl = false;
    for (const HidrawCandidate& c : found.nodes) {
        const std::string& node = c.info.path;
        struct stat st {};
        // A node the scan listed but stat cannot find points at udev. errno here is still the one
        // from this stat.
        if (stat(node.c_str(), &st) != 0) {
            DoctorFinding f =
                Finding(DoctorTopic::Access, DoctorLevel::Problem,
                        "access: " + node + " is listed by the kernel but missing (" +
                            std::strerror(errno) +
                            "): udev has not made the node; check that it runs (systemctl status "
                            "systemd-udevd), then " +
                            kReloadRules);
            f.node = node;
            f.ruleInstalled = !rule.empty();
            return f;
        }
        const std::optional<std::string> acl = ReadAcl(env, node);
        // Whether the ACL names the user is recorded for the final note and for the reason given
        // when access is denied.
        const bool named = AclNamesUser(acl, env.uid);
        anyAcl = anyAcl || named;
        // The value 6 asks for both the read bit and the write bit.
        if (UserMayAccess(st, acl, env.uid, env.gid, env.groups, 6))
            continue;
        std::string why = ModeText(st) + (named ? ", the seat's ACL names you but does not allow it"
                                                : ", no seat ACL for you");
        // The remedy depends on the rule search: an installed rule points at the seat ACL, a stray
        // rule has to be moved, and with neither the rule has to be installed.
        std::string fix;
        if (!rule.empty())
            fix = "the udev rule " + rule +
                  " is installed but the node has no seat ACL for you: "
                  "Brindle's nodes go to the user of the active local seat (not a remote login); "
                  "reload the rules and re-plug the keyboard: " +
                  kReloadRules;
        else if (!strayRule.empty())
            fix = "the udev rule is at " + strayRule +
                  ", where udev never looks: move it: sudo mv " + strayRule +
                  " /usr/lib/udev/rules.d/ && " + kReloadRules;
        else
            fix = std::string("install the udev rule (sudo make install puts it in place; by hand: "
                              "sudo install -m 644 data/70-brindle.rules /usr/lib/udev/rules.d/), "
                              "then ") +
                  kReloadRules;
        // The first node that fails is reported and the nodes after it are not checked.
        DoctorFinding f = Finding(DoctorTopic::Access, DoctorLevel::Problem,
                                  "access: the keyboard is connected but " + node +
                                      " is not readable and writable by you (" + why + "): " + fix);
        f.node = node;
        f.ruleInstalled = !rule.empty();
        return f;
    }
    // This finding is reached only when every node passed.
    DoctorFinding ok = Finding(DoctorTopic::Access, DoctorLevel::Ok,
                               std::string("access: you can read and write all ") +
                                   std::to_string(found.nodes.size()) + " nodes" +
                                   (anyAcl ? " (the seat's ACL names you)" : ""));
    return ok;
}

DoctorFinding RuleFinding(const DoctorEnvironment& env, const std::string& rule,
                          const std::string& strayRule, bool accessProblem) {
    // An installed rule is always ok, whatever access showed.
    if (!rule.empty())
        return Finding(DoctorTopic::UdevRule, DoctorLevel::Ok, "udev rule: " + rule);
    const std::string looked = Joined(env.udevRuleFolders);
    if (!strayRule.empty())
        return Finding(DoctorTopic::UdevRule, DoctorLevel::Problem,
                       "udev rule: only at " + strayRule + ", where udev never looks (it reads " +
                           looked + "): sudo mv " + strayRule + " /usr/lib/udev/rules.d/ && " +
                           kReloadRules);
    // Without the rule a user may still reach the nodes another way (a group, root).
    return Finding(DoctorTopic::UdevRule, accessProblem ? DoctorLevel::Problem : DoctorLevel::Note,
                   "udev rule: none names " + VendorProduct(env) + " in " + looked +
                       ": sudo install -m 644 data/70-brindle.rules /usr/lib/udev/rules.d/ && " +
                       kReloadRules);
}

DoctorFinding LibraryFinding(const DoctorEnvironment& env) {
    const HidServLibraryCheck check = CheckHidServLibrary(env.programFolder);
    // The Missing case, and any state not named here, ends in the "cannot be loaded" problem
    // below.
    switch (check.state) {
    case HidServLibraryCheck::State::Complete:
        return Finding(DoctorTopic::ServiceLibrary, DoctorLevel::Ok,
                       "service library: " + check.path);
    case HidServLibraryCheck::State::Incomplete:
        return Finding(DoctorTopic::ServiceLibrary, DoctorLevel::Problem,
                       "service library: " + check.path + " lacks the entry point " + check.detail +
                           " (a library of another version): install Brindle again so the "
                           "program and its library match");
    case HidServLibraryCheck::State::Missing:
        break;
    }
    return Finding(DoctorTopic::ServiceLibrary, DoctorLevel::Problem,
                   "service library: " + check.path + " cannot be loaded" +
                       (check.detail.empty() ? "" : " (" + check.detail + ")") +
                       ": install Brindle again; libHidServ.so must sit beside the program");
}

bool Wayland(const DoctorEnvironment& env) {
    // Either the session type or a set WAYLAND_DISPLAY is enough to count as Wayland.
    return env.sessionType == "wayland" || !env.waylandDisplay.empty();
}

std::optional<DoctorFinding> TrayFinding(const DoctorEnvironment& env) {
    // With no tray hook there is no tray finding at all. With no display the hook is never called.
    if (!env.trayHost)
        return std::nullopt;
    if (env.display.empty() && env.waylandDisplay.empty())
        return Finding(DoctorTopic::TrayHost, DoctorLevel::Note,
                       "tray: not checked, there is no graphical session here");
    switch (env.trayHost()) {
    case TrayHost::StatusNotifier:
        return Finding(DoctorTopic::TrayHost, DoctorLevel::Ok,
                       "tray: org.kde.StatusNotifierWatcher on the session bus");
    case TrayHost::X11Tray:
        return Finding(DoctorTopic::TrayHost, DoctorLevel::Ok,
                       "tray: the X11 system tray (_NET_SYSTEM_TRAY_S0)");
    case TrayHost::None:
        break;
    }
    return Finding(DoctorTopic::TrayHost, DoctorLevel::Problem,
                   "tray: no tray host (no org.kde.StatusNotifierWatcher on the session bus, no "
                   "owner of _NET_SYSTEM_TRAY_S0): Brindle then runs without its tray icon and "
                   "menu; on GNOME install and enable the AppIndicator extension "
                   "(sudo apt install gnome-shell-extension-appindicator), elsewhere add a "
                   "system tray to the panel");
}

DoctorFinding DisplayFinding(const DoctorEnvironment& env) {
    // Wayland is checked first, so a session that also sets DISPLAY is reported as Wayland.
    if (Wayland(env))
        return Finding(DoctorTopic::Display, DoctorLevel::Note,
                       "display: a Wayland session: windows open where the desktop puts them, "
                       "and Super and Menu may reach the desktop while a key is captured (the "
                       "compositor decides on keyboard grabs)");
    if (!env.display.empty())
        return Finding(DoctorTopic::Display, DoctorLevel::Ok,
                       "display: an X11 session (DISPLAY=" + env.display + ")");
    return Finding(DoctorTopic::Display, DoctorLevel::Note,
                   "display: no graphical session (DISPLAY and WAYLAND_DISPLAY unset): the "
                   "window and the tray need one; brindlectl works without");
}

std::optional<DoctorFinding> AppFocusFinding(const DoctorEnvironment& env) {
    // The check needs a backend hook and a display; without both it gives no finding.
    if (!env.focusBackend || (env.display.empty() && env.waylandDisplay.empty()))
        return std::nullopt;
    const std::string what = "per-application profiles: ";
    const std::string needed = "a wlroots compositor (sway, labwc, river, Hyprland) or KDE Plasma";
    switch (env.focusBackend()) {
    case FocusBackend::Wlroots:
        return Finding(DoctorTopic::AppFocus, DoctorLevel::Ok,
                       what +
                           "the focused window comes from the wlroots compositor "
                           "(zwlr_foreign_toplevel_manager_v1 on " +
                           env.waylandDisplay + ")");
    case FocusBackend::KWin:
        return Finding(DoctorTopic::AppFocus, DoctorLevel::Ok,
                       what + "the focused window comes from KWin (a script Brindle loads "
                              "through org.kde.KWin /Scripting while it runs)");
    case FocusBackend::X11:
        // The X11 source is fully ok only outside Wayland; under Wayland it is a note.
        if (!Wayland(env))
            return Finding(DoctorTopic::AppFocus, DoctorLevel::Ok,
                           what + "the focused window comes from X11 (_NET_ACTIVE_WINDOW)");
        return Finding(DoctorTopic::AppFocus, DoctorLevel::Note,
                       what +
                           "the focused window comes from X11, which sees only XWayland "
                           "windows; native Wayland windows need " +
                           needed);
    case FocusBackend::None:
        break;
    }
    return Finding(DoctorTopic::AppFocus, DoctorLevel::Note,
                   what +
                       "no desktop interface shows the focused window here (GNOME offers "
                       "none without an extension): they need X11, " +
                       needed);
}

// Null when the folder is writable, or can be made in a writable parent.
std::optional<std::string> FolderProblem(const DoctorEnvironment& env, const std::string& folder) {
    // Walks up from the folder to its first existing ancestor, which must allow write and search
    // (3). If ~/.config/Brindle is missing but ~/.config is writable, the result is null because
    // the folder can be made.
    fs::path at(folder);
    bool missing = false;
    for (;;) {
        struct stat st {};
        if (stat(at.c_str(), &st) == 0) {
            // An existing path that is not a folder gets a rename command as its remedy, whether
            // it is the folder itself or an ancestor.
            if (!S_ISDIR(st.st_mode))
                return at.string() + " is not a folder: move it away (mv " + at.string() + " " +
                       at.string() + ".old)";
            if (UserMayAccess(st, ReadAcl(env, at.string()), env.uid, env.gid, env.groups, 3))
                return std::nullopt;
            const std::string who = UserName(env.uid);
            // The advice differs by case: a missing folder under a locked parent is to be created
            // owned by the user, and an existing folder is to be handed back to the user.
            if (missing)
                return folder + " is missing and " + at.string() + " is not writable by you (" +
                       ModeText(st) + "): sudo install -d -o " + who + " -m 700 " + folder;
            return folder + " is not writable by you (" + ModeText(st) + "): sudo chown -R " + who +
                   " " + folder;
        }
        // When the filesystem root is reached without finding anything that exists, errno from the
        // last stat gives the reason.
        if (!at.has_parent_path() || at.parent_path() == at)
            return folder + " cannot be reached (" + std::strerror(errno) + ")";
        missing = true;
        at = at.parent_path();
    }
}

DoctorFinding FoldersFinding(const DoctorEnvironment& env) {
    std::vector<std::string> problems;
    // The runtime folder's problem counts only when no runtime folder was found.
    if (env.runtimeFolder.empty() && !env.runtimeProblem.empty())
        problems.push_back(env.runtimeProblem);
    for (const std::string& folder : env.userFolders)
        if (std::optional<std::string> p = FolderProblem(env, folder))
            problems.push_back(*p);
    if (problems.empty())
        return Finding(DoctorTopic::UserFolders, DoctorLevel::Ok,
                       "folders: " + Joined(env.userFolders) + " writable");
    return Finding(DoctorTopic::UserFolders, DoctorLevel::Problem,
                   "folders: " + Joined(problems, "; "));
}

DoctorFinding InstanceFinding(const DoctorEnvironment& env) {
    // A running copy is a note rather than a problem. Without a runtime folder the lock is not
    // tried and the result is ok.
    if (!env.runtimeFolder.empty() && InstanceMutex::HeldElsewhere(env.runtimeFolder))
        return Finding(DoctorTopic::OtherInstance, DoctorLevel::Note,
                       "instance: Brindle is running (it holds " + env.runtimeFolder + "/" +
                           InstanceMutex::kName +
                           "): brindlectl commands on its keyboard run through it, so it stays the "
                           "keyboard's one writer");
    return Finding(DoctorTopic::OtherInstance, DoctorLevel::Ok,
                   "instance: no other Brindle running");
}

std::optional<std::string> XattrAcl(const std::string& path) {
    char buffer[1024];
    const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", buffer, sizeof buffer);
    // With no attribute or a failed read the result is null, and the mode bits alone decide.
    if (n <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

std::string Env(const char* name) {
    // An unset variable gives an empty string, which the checks treat as not set.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

bool AclNamesUser(const std::optional<std::string>& acl, uid_t uid) {
    // Only named-user entries count; being the owning user does not.
    for (const AclEntry& e : ParseAcl(acl))
        if (e.tag == kAclUser && e.id == uid)
            return true;
    return false;
}

bool UserMayAccess(const struct stat& st, const std::optional<std::string>& acl, uid_t uid,
                   gid_t gid, const std::vector<gid_t>& groups, int want) {
    // want uses the mode-bit values 4, 2 and 1. For root, only a request that includes search (1)
    // is checked: it passes on any folder, or on a file with some execute bit set.
    if (uid == 0 && (want & 1) == 0)
        return true; // root reads and writes anything; search still needs an x bit somewhere
    if (uid == 0)
        return S_ISDIR(st.st_mode) || (st.st_mode & 0111) != 0;
    const std::vector<AclEntry> entries = ParseAcl(acl);
    const auto grants = [want](unsigned perm) {
        return (perm & static_cast<unsigned>(want)) == static_cast<unsigned>(want);
    };
    // Without an ACL the first class that matches decides, with no fallback. An owner facing mode
    // 0060 is denied even though the group bits would allow the access.
    if (entries.empty()) {
        if (st.st_uid == uid)
            return grants((st.st_mode >> 6) & 7);
        if (InGroups(st.st_gid, gid, groups))
            return grants((st.st_mode >> 3) & 7);
        return grants(st.st_mode & 7);
    }
    // The access check of POSIX ACLs: owner, named user, then the groups (any one granting is
    // enough), then others; named entries and groups are limited by the mask.
    unsigned mask = 7;
    for (const AclEntry& e : entries)
        if (e.tag == kAclMask)
            mask = e.perm;
    // The owner entry is not limited by the mask.
    if (st.st_uid == uid) {
        for (const AclEntry& e : entries)
            if (e.tag == kAclUserObj)
                return grants(e.perm);
        return false;
    }
    // A named-user entry decides alone, limited by the mask.
    for (const AclEntry& e : entries)
        if (e.tag == kAclUser && e.id == uid)
            return grants(e.perm & mask);
    bool groupMatched = false;
    // Every group entry the user belongs to is tried. One granting is enough, but if some matched
    // and none granted, access is denied without looking at others.
    for (const AclEntry& e : entries) {
        const bool member = (e.tag == kAclGroupObj && InGroups(st.st_gid, gid, groups)) ||
                            (e.tag == kAclGroup && InGroups(static_cast<gid_t>(e.id), gid, groups));
        if (!member)
            continue;
        groupMatched = true;
        if (grants(e.perm & mask))
            return true;
    }
    if (groupMatched)
        return false;
    // The others entry is not limited by the mask.
    for (const AclEntry& e : entries)
        if (e.tag == kAclOther)
            return grants(e.perm);
    return false;
}

DoctorEnvironment DoctorEnvironment::ForThisUser(const std::string& programFolder) {
    DoctorEnvironment env;
    env.programFolder = programFolder;
    // Effective ids are used because they decide access to the nodes and folders.
    env.uid = geteuid();
    env.gid = getegid();
    // getgroups is called twice: first to get the count, then to fill the list. A failure leaves
    // the list empty. The tray and focus hooks, the rule folders and the hidraw settings are not
    // set here and keep their member defaults.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        env.groups.resize(static_cast<size_t>(count));
        const int got = getgroups(count, env.groups.data());
        env.groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    env.readAcl = XattrAcl;
    env.sessionType = Env("XDG_SESSION_TYPE");
    env.waylandDisplay = Env("WAYLAND_DISPLAY");
    env.display = Env("DISPLAY");
    env.userFolders = {ProfileStore().Folder(), ConfigHome(), DataHome() + "/Brindle"};
    // RuntimeDir reports through its pointer why no runtime folder was found; FoldersFinding
    // reports that text.
    env.runtimeFolder = RuntimeDir(&env.runtimeProblem);
    return env;
}

std::vector<DoctorFinding> RunSetupDoctor(const DoctorEnvironment& env) {
    std::vector<DoctorFinding> findings;
    const KeyboardNodes found = ScanKeyboard(env);
    const std::string rule = FindRule(env.udevRuleFolders);
    // Stray folders are searched only when no real rule was found, since a stray copy matters only
    // then.
    const std::string strayRule = rule.empty() ? FindRule(env.strayRuleFolders) : std::string();
    if (std::optional<DoctorFinding> f = KeyboardFinding(env, found))
        findings.push_back(*f);
    const std::optional<DoctorFinding> access = AccessFinding(env, found, rule, strayRule);
    if (access)
        findings.push_back(*access);
    // The rule finding's level depends on whether an access finding exists and is a problem.
    findings.push_back(
        RuleFinding(env, rule, strayRule, access && access->level == DoctorLevel::Problem));
    findings.push_back(LibraryFinding(env));
    if (std::optional<DoctorFinding> f = TrayFinding(env))
        findings.push_back(*f);
    findings.push_back(DisplayFinding(env));
    if (std::optional<DoctorFinding> f = AppFocusFinding(env))
        findings.push_back(*f);
    findings.push_back(FoldersFinding(env));
    findings.push_back(InstanceFinding(env));
    return findings;
}

// Returns only a keyboard or access problem, for use when the program starts. Ok findings and all
// other topics are left out.
std::optional<DoctorFinding> FirstKeyboardProblem(const DoctorEnvironment& env) {
    const KeyboardNodes found = ScanKeyboard(env);
    if (found.nodes.empty())
        return std::nullopt; // nothing plugged: the no-keyboard message says it all
    if (std::optional<DoctorFinding> f = KeyboardFinding(env, found);
        f && f->level == DoctorLevel::Problem)
        return f;
    const std::string rule = FindRule(env.udevRuleFolders);
    const std::string strayRule = rule.empty() ? FindRule(env.strayRuleFolders) : std::string();
    if (std::optional<DoctorFinding> f = AccessFinding(env, found, rule, strayRule);
        f && f->level == DoctorLevel::Problem)
        return f;
    return std::nullopt;
}

int DoctorExitCode(const std::vector<DoctorFinding>& findings) {
    // Exits with 1 when any finding is a problem; notes alone still give 0.
    return std::any_of(findings.begin(), findings.end(),
                       [](const DoctorFinding& f) { return f.level == DoctorLevel::Problem; })
               ? 1
               : 0;
}

std::string FormatFinding(const DoctorFinding& finding) {
    // Each label is 8 characters and one more space follows, so every finding's text starts in the
    // same column.
    const char* label = finding.level == DoctorLevel::Ok     ? "ok      "
                        : finding.level == DoctorLevel::Note ? "note    "
                                                             : "PROBLEM ";
    return std::string(label) + " " + finding.text;
}

} // namespace brindle
