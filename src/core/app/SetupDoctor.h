// The set-up check behind `brindlectl doctor`: is everything in place for Brindle to reach the
// keyboard and live in the tray? Each check gives one finding with the exact fix. Everything the
// checks look at (sysfs and /dev roots, udev folders, the user, ACLs, the tray host, the session,
// the per-user folders) comes in through DoctorEnvironment, so tests run them on a fake tree.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/FocusSupport.h"
#include "hidserv/include/HidServ.h"

namespace brindle {

enum class DoctorTopic {
    Keyboard,       // the keyboard's hidraw nodes and its three interfaces
    Access,         // the nodes readable and writable by this user
    UdevRule,       // the rule that gives the seat's user the nodes
    ServiceLibrary, // libHidServ.so beside the program, with every entry point
    TrayHost,       // somebody to show the tray icon
    Display,        // X11 or Wayland, and what Wayland does not allow
    AppFocus,       // what shows the focused window, for per-application profiles
    UserFolders,    // the per-user folders writable
    OtherInstance,  // another Brindle running
};

enum class DoctorLevel {
    Ok,
    Note,    // worth knowing, nothing to mend (a Wayland session, a running Brindle)
    Problem, // something to mend: the check as a whole fails
};

struct DoctorFinding {
    DoctorTopic topic = DoctorTopic::Keyboard;
    DoctorLevel level = DoctorLevel::Ok;
    std::string text;           // what was found and, for a problem, the fix after a colon
    std::string node;           // Access problems: the node concerned ("/dev/hidraw3")
    bool ruleInstalled = false; // Access problems: the udev rule is where udev reads it
};

enum class TrayHost {
    StatusNotifier, // org.kde.StatusNotifierWatcher on the session bus
    X11Tray,        // an owner of the X11 selection _NET_SYSTEM_TRAY_S0
    None,
};

struct DoctorEnvironment {
    // Where the hidraw nodes are listed and made, and whose nodes are looked for.
    struct Hidraw {
        std::string sysfsRoot = "/sys";
        std::string devRoot = "/dev";
        uint16_t vendorId = HID_VENDOR_ID;
        uint16_t productId = HID_PRODUCT_ID;
    } hidraw;
    // Where udev reads rules, and where installs have put the rule although udev never looks.
    std::vector<std::string> udevRuleFolders = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
    std::vector<std::string> strayRuleFolders = {"/usr/local/lib/udev/rules.d"};
    std::string programFolder; // where libHidServ.so should be
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups
    // The bytes of a file's system.posix_acl_access attribute, nullopt when it has none.
    std::function<std::optional<std::string>(const std::string& path)> readAcl;
    // Empty: the tray host is not checked.
    std::function<TrayHost()> trayHost;
    // Which desktop interface would show the program the focused window; empty: not checked.
    std::function<FocusBackend()> focusBackend;
    std::string sessionType;              // XDG_SESSION_TYPE
    std::string waylandDisplay;           // WAYLAND_DISPLAY
    std::string display;                  // DISPLAY
    std::vector<std::string> userFolders; // must be writable (or creatable)
    std::string runtimeFolder;            // the instance lock's folder
    std::string runtimeProblem;           // why there is no runtime folder, when there is none

    // This process's user, environment and folders; the tray host is left to the caller.
    static DoctorEnvironment ForThisUser(const std::string& programFolder);
};

// Every check, in the order a person mends them: keyboard, access, udev rule, library, tray,
// display, focused window, folders, running instance.
std::vector<DoctorFinding> RunSetupDoctor(const DoctorEnvironment& environment);

// The first problem that keeps a connected keyboard away (its interfaces, access to its nodes),
// for the window's no-keyboard message. Nullopt when there is none or no keyboard is plugged.
std::optional<DoctorFinding> FirstKeyboardProblem(const DoctorEnvironment& environment);

// 0 when no finding is a problem, 1 otherwise.
int DoctorExitCode(const std::vector<DoctorFinding>& findings);

// "ok       keyboard: ...", "note     display: ...", "PROBLEM  access: ...".
std::string FormatFinding(const DoctorFinding& finding);

// Whether the user (uid, primary gid, supplementary groups) may access a file of status `st` with
// every bit of `want` (4 read, 2 write, 1 search), by the mode bits or, when `acl` holds the
// file's access ACL, by the ACL's rules. Root may read and write anything.
bool UserMayAccess(const struct stat& st, const std::optional<std::string>& acl, uid_t uid,
                   gid_t gid, const std::vector<gid_t>& groups, int want);

// True when the ACL has an entry for this very user (what the seat's uaccess tag puts there).
bool AclNamesUser(const std::optional<std::string>& acl, uid_t uid);

} // namespace brindle
