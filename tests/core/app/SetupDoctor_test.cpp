// The set-up check on a fake sysfs tree, fake /dev nodes with real modes, udev folders and user
// folders in a temporary folder, as a user who is neither the files' owner nor in their group.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "TempFolder.h"
#include "core/app/InstanceMutex.h"
#include "core/app/SetupDoctor.h"

namespace brindle {
namespace {

using testing::TempFolder;

// Report descriptor bytes for the nodes' sysfs folders; each keyboard node gets a different one.
const std::string kControlDescriptor = {'\x06', '\x1C', '\xFF', '\x09', '\x92', '\xA1', '\x01',
                                        '\x85', '\x04', '\x09', '\x01', '\x15', '\x00', '\x26',
                                        '\xFF', '\x00', '\x75', '\x08', '\x95', '\x3F', '\x81',
                                        '\x02', '\x09', '\x01', '\x91', '\x02', '\xC0'};
const std::string kConsumerDescriptor = {'\x05', '\x0C', '\x09', '\x01', '\xA1',
                                         '\x01', '\x85', '\x03', '\x75', '\x10',
                                         '\x95', '\x01', '\x81', '\x00', '\xC0'};
const std::string kLocksDescriptor = {'\x05', '\x08', '\x09', '\x89', '\xA1', '\x01', '\x75',
                                      '\x08', '\x95', '\x02', '\x91', '\x02', '\xC0'};
// The keyboard's uevent ID line; the messages name it as 0C45:5204.
const char* const kKeyboardId = "HID_ID=0003:00000C45:00005204";
constexpr uid_t kUser = 54321; // owns none of the test's files, in none of their groups
// A udev rule naming the keyboard's vendor and product; the rule checks look for it in the udev
// folders.
const char* const kRule = "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"0c45\", "
                          "ATTRS{idProduct}==\"5204\", TAG+=\"uaccess\"\n";

// An access ACL as the kernel stores it: owner rw, the named user rw, group and others nothing.
std::string AclNaming(uid_t uid) {
    std::string acl;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            acl += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Each entry takes 8 bytes: tag and permission as little-endian 16-bit values, then a 32-bit
    // id.
    auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        acl += static_cast<char>(tag & 0xFF);
        acl += static_cast<char>(tag >> 8);
        acl += static_cast<char>(perm & 0xFF);
        acl += static_cast<char>(perm >> 8);
        u32(id);
    };
    // A 32-bit header comes first, so the entries start at offset 4.
    u32(2);
    entry(0x01, 6, 0xFFFFFFFFu);
    // Only this entry carries a real id, the uid passed in.
    entry(0x02, 6, uid);
    entry(0x04, 0, 0xFFFFFFFFu);
    entry(0x10, 6, 0xFFFFFFFFu);
    entry(0x20, 0, 0xFFFFFFFFu);
    return acl;
}

// A well set-up machine; each case changes one thing.
class SetupDoctorTest : public ::testing::Test {
protected:
    // Three nodes of the keyboard, each with its own descriptor; hidraw3 is the one later reported
    // for lock status.
    void SetUp() override {
        AddNode("hidraw1", kControlDescriptor);
        AddNode("hidraw2", kConsumerDescriptor);
        AddNode("hidraw3", kLocksDescriptor);
        // hidraw0 has the control descriptor but another device's HID_ID, so the keyboard must be
        // recognised by its ID, not by its descriptor alone.
        dir_.Write("sys/class/hidraw/hidraw0/device/uevent", "HID_ID=0003:0000046D:0000C077\n");
        dir_.Write("sys/class/hidraw/hidraw0/device/report_descriptor", kControlDescriptor);
        dir_.Write("udev/rules.d/70-brindle.rules", kRule);
        // Mode 0777 lets kUser, who owns nothing here, write these folders; the third user folder
        // is deliberately left absent.
        for (const char* folder : {"home/Documents/Keyweave_35B", "home/.config", "run"}) {
            std::filesystem::create_directories(dir_ / folder);
            ::chmod((dir_ / folder).c_str(), 0777);
        }
        env_.hidraw.sysfsRoot = dir_ / "sys";
        env_.hidraw.devRoot = dir_ / "dev";
        // The rule folders udev reads; SetUp puts the rule in the second one.
        env_.udevRuleFolders = {dir_ / "etc-udev/rules.d", dir_ / "udev/rules.d"};
        // A folder udev never reads; a rule found only here is a UdevRule problem.
        env_.strayRuleFolders = {dir_ / "local-udev/rules.d"};
        // The service library is looked for in the built program folder.
        env_.programFolder = BRINDLE_BIN_DIR;
        env_.uid = kUser;
        env_.gid = kUser;
        // Having no entry in acls_ means the node has no ACL.
        env_.readAcl = [this](const std::string& path) -> std::optional<std::string> {
            const auto it = acls_.find(path);
            return it == acls_.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // Both lambdas capture this, so a case that sets tray_ or focus_ after SetUp still takes
        // effect when the doctor runs.
        env_.trayHost = [this] { return tray_; };
        env_.focusBackend = [this] { return focus_; };
        env_.sessionType = "x11";
        env_.display = ":0";
        env_.userFolders = {dir_ / "home/Documents/Keyweave_35B", dir_ / "home/.config",
                            dir_ / "home/.local/share/Brindle"};
        ::chmod((dir_ / "home").c_str(), 0777);
        env_.runtimeFolder = dir_ / "run";
    }

    // Each node gets a uevent with driver and keyboard ID, a descriptor, and an empty /dev file of
    // mode 0600. Only its owner, not kUser, may use that file, so kUser's access comes from the
    // ACL alone.
    void AddNode(const std::string& name, const std::string& descriptor) {
        dir_.Write("sys/class/hidraw/" + name + "/device/uevent",
                   std::string("DRIVER=hid-generic\n") + kKeyboardId + "\n");
        dir_.Write("sys/class/hidraw/" + name + "/device/report_descriptor", descriptor);
        dir_.Write("dev/" + name, "");
        ::chmod((dir_ / ("dev/" + name)).c_str(), 0600);
        acls_[dir_ / ("dev/" + name)] = AclNaming(kUser); // what the seat's uaccess tag gives
    }

    TempFolder dir_;
    DoctorEnvironment env_;
    std::map<std::string, std::string> acls_;
    TrayHost tray_ = TrayHost::StatusNotifier;
    FocusBackend focus_ = FocusBackend::X11;
};

// With SetUp left unchanged, every topic is present and Ok, and the exit code is 0.
TEST_F(SetupDoctorTest, WellSetUp_everyCheckOkAndExitZero) {
    const std::vector<DoctorFinding> findings = RunSetupDoctor(env_);
    std::string all;
    for (const DoctorFinding& f : findings)
        all += FormatFinding(f) + "\n";
    EXPECT_EQ(DoctorExitCode(findings), 0) << all;
    for (DoctorTopic topic :
         {DoctorTopic::Keyboard, DoctorTopic::Access, DoctorTopic::UdevRule,
          DoctorTopic::ServiceLibrary, DoctorTopic::TrayHost, DoctorTopic::Display,
          DoctorTopic::AppFocus, DoctorTopic::UserFolders, DoctorTopic::OtherInstance}) {
        const auto it = std::find_if(findings.begin(), findings.end(),
                                     [&](const DoctorFinding& f) { return f.topic == topic; });
        ASSERT_NE(it, findings.end()) << all;
        EXPECT_EQ(it->level, DoctorLevel::Ok) << it->text;
    }
    // hidraw3 is reported as the lock status interface, and the access line credits the seat ACL.
    EXPECT_NE(all.find("/dev/hidraw3 lock status"), std::string::npos) << all;
    EXPECT_NE(all.find("the seat's ACL names you"), std::string::npos) << all;
    // FirstKeyboardProblem returns nothing when the keyboard and its access are fine.
    EXPECT_FALSE(FirstKeyboardProblem(env_));
}

// A single fault; change gets the fixture, its folder, the environment, the ACL map and the tray
// host, all by reference.
struct DoctorCase {
    const char* name;
    std::function<void(SetupDoctorTest&, TempFolder&, DoctorEnvironment&,
                       std::map<std::string, std::string>&, TrayHost&)>
        change;
    DoctorTopic topic;
    DoctorLevel level;
    std::vector<const char*> says; // pieces of that check's line
    int exitCode;
};

namespace fs = std::filesystem;

// Each case starts from the SetUp machine and makes one change. It names the topic whose finding
// must have the given level and text pieces, and the expected overall exit code.
const DoctorCase kCases[] = {
    {"noKeyboard",
     [](auto&, TempFolder& d, auto&, auto&, auto&) {
         // Only the sysfs entries go and the /dev files stay, so the keyboard is judged by what
         // the kernel lists.
         for (const char* n : {"hidraw1", "hidraw2", "hidraw3"})
             fs::remove_all(d / ("sys/class/hidraw/" + std::string(n)));
     },
     DoctorTopic::Keyboard,
     DoctorLevel::Problem,
     {"no hidraw device of 0C45:5204", "plug the keyboard in"},
     1},
    {"lockInterfaceMissing",
     [](auto&, TempFolder& d, auto&, auto&, auto&) {
         // With hidraw3 gone the other two interfaces remain, so the keyboard is found but
         // incomplete.
         fs::remove_all(d / "sys/class/hidraw/hidraw3");
     },
     DoctorTopic::Keyboard,
     DoctorLevel::Problem,
     {"lock status interface is missing", "plug it in again"},
     1},
    {"nodeWithoutAclNoRule",
     [](auto&, TempFolder& d, auto&, auto& acls, auto&) {
         // Without the rule, the access text must point to installing it and reloading udev.
         acls.erase(d / "dev/hidraw2");
         fs::remove(d / "udev/rules.d/70-brindle.rules");
     },
     DoctorTopic::Access,
     DoctorLevel::Problem,
     {"the keyboard is connected but", "/dev/hidraw2 is not readable and writable by you",
      "no seat ACL for you", "install the udev rule", "udevadm control --reload-rules"},
     1},
    {"ruleInstalledButNoAcl",
     [](auto&, TempFolder& d, auto&, auto& acls, auto&) { acls.erase(d / "dev/hidraw1"); },
     DoctorTopic::Access,
     DoctorLevel::Problem,
     {"/dev/hidraw1 is not readable and writable", "udev/rules.d/70-brindle.rules is installed",
      "active local seat", "udevadm trigger"},
     1},
    {"ruleWhereUdevNeverLooks",
     [](auto&, TempFolder& d, auto&, auto& acls, auto&) {
         // The rule lies only in the stray folder, so the UdevRule check complains about where it
         // is and suggests moving it.
         acls.erase(d / "dev/hidraw1");
         fs::create_directories(d / "local-udev/rules.d");
         fs::rename(d / "udev/rules.d/70-brindle.rules", d / "local-udev/rules.d/70-brindle.rules");
     },
     DoctorTopic::UdevRule,
     DoctorLevel::Problem,
     {"local-udev/rules.d/70-brindle.rules, where udev never looks", "sudo mv"},
     1},
    {"nodeReadOnlyForOthers",
     [](auto&, TempFolder& d, auto&, auto& acls, auto&) {
         // Without an ACL, mode 0644 gives others read only, and the text quotes the mode.
         acls.erase(d / "dev/hidraw3");
         ::chmod((d / "dev/hidraw3").c_str(), 0644);
     },
     DoctorTopic::Access,
     DoctorLevel::Problem,
     {"/dev/hidraw3 is not readable and writable", "0644"},
     1},
    {"nodeOpenToAllWithoutRule_ruleIsOnlyANote",
     [](auto&, TempFolder& d, auto&, auto& acls, auto&) {
         // Mode 0666 lets everyone read and write, so a missing rule is only a note and the exit
         // code stays 0.
         acls.clear();
         for (const char* n : {"dev/hidraw1", "dev/hidraw2", "dev/hidraw3"})
             ::chmod((d / n).c_str(), 0666);
         fs::remove(d / "udev/rules.d/70-brindle.rules");
     },
     DoctorTopic::UdevRule,
     DoctorLevel::Note,
     {"none names 0C45:5204"},
     0},
    {"nodeMissingInDev",
     [](auto&, TempFolder& d, auto&, auto&, auto&) { fs::remove(d / "dev/hidraw2"); },
     DoctorTopic::Access,
     DoctorLevel::Problem,
     {"/dev/hidraw2 is listed by the kernel but missing", "systemd-udevd"},
     1},
    {"libraryMissing",
     [](auto&, TempFolder& d, DoctorEnvironment& e, auto&, auto&) { e.programFolder = d / "prog"; },
     DoctorTopic::ServiceLibrary,
     DoctorLevel::Problem,
     {"prog/libHidServ.so cannot be loaded", "install Brindle again"},
     1},
    {"noTrayHost",
     [](auto&, auto&, auto&, auto&, TrayHost& tray) { tray = TrayHost::None; },
     DoctorTopic::TrayHost,
     DoctorLevel::Problem,
     {"no tray host", "AppIndicator"},
     1},
    {"x11TrayOnly",
     [](auto&, auto&, auto&, auto&, TrayHost& tray) { tray = TrayHost::X11Tray; },
     DoctorTopic::TrayHost,
     DoctorLevel::Ok,
     {"_NET_SYSTEM_TRAY_S0"},
     0},
    {"waylandSession",
     [](auto&, auto&, DoctorEnvironment& e, auto&, auto&) {
         // A Wayland session is only a note; its text warns about window placement and keyboard
         // grabs.
         e.sessionType = "wayland";
         e.waylandDisplay = "wayland-0";
     },
     DoctorTopic::Display,
     DoctorLevel::Note,
     {"Wayland", "windows open where the desktop puts them", "keyboard grabs"},
     0},
    {"snapshotFolderNotWritable",
     [](auto&, TempFolder& d, auto&, auto&, auto&) {
         ::chmod((d / "home/Documents/Keyweave_35B").c_str(), 0755);
     },
     DoctorTopic::UserFolders,
     DoctorLevel::Problem,
     {"Keyweave_35B is not writable by you", "0755", "sudo chown -R"},
     1},
    {"dataFolderCannotBeMade",
     [](auto&, TempFolder& d, auto&, auto&, auto&) { ::chmod((d / "home").c_str(), 0755); },
     DoctorTopic::UserFolders,
     DoctorLevel::Problem,
     {".local/share/Brindle is missing and", "sudo install -d"},
     1},
    {"noPrivateRuntimeFolder",
     [](auto&, auto&, DoctorEnvironment& e, auto&, auto&) {
         // With no runtime folder, the doctor reports runtimeProblem's text as a UserFolders
         // problem.
         e.runtimeFolder.clear();
         e.runtimeProblem = "/tmp/brindle-54321 belongs to another user";
     },
     DoctorTopic::UserFolders,
     DoctorLevel::Problem,
     {"/tmp/brindle-54321 belongs to another user"},
     1},
};

class SetupDoctorCases : public SetupDoctorTest,
                         public ::testing::WithParamInterface<DoctorCase> {};

TEST_P(SetupDoctorCases, OneFaultGivesItsLineAndExitCode) {
    const DoctorCase& c = GetParam();
    // The case's change is applied to this fixture's state before the doctor runs.
    c.change(*this, dir_, env_, acls_, tray_);
    const std::vector<DoctorFinding> findings = RunSetupDoctor(env_);
    std::string all;
    for (const DoctorFinding& f : findings)
        all += FormatFinding(f) + "\n";
    const auto it = std::find_if(findings.begin(), findings.end(),
                                 [&](const DoctorFinding& f) { return f.topic == c.topic; });
    ASSERT_NE(it, findings.end()) << all;
    EXPECT_EQ(it->level, c.level) << all;
    for (const char* piece : c.says)
        EXPECT_NE(it->text.find(piece), std::string::npos) << piece << "\n" << all;
    EXPECT_EQ(DoctorExitCode(findings), c.exitCode) << all;
    // Only that check complains.
    for (const DoctorFinding& f : findings) {
        // Access and UdevRule may add a problem alongside, because one fault can show in both: a
        // missing ACL together with a misplaced rule raises an Access and a UdevRule problem.
        if (f.level == DoctorLevel::Problem) {
            EXPECT_TRUE(f.topic == c.topic || f.topic == DoctorTopic::UdevRule ||
                        f.topic == DoctorTopic::Access)
                << all;
        }
    }
    // rfind(x, 0) == 0 tests for a prefix. For levels other than Problem the prefix is empty and
    // always matches, so only problem lines must start with PROBLEM.
    EXPECT_EQ(FormatFinding(*it).rfind(c.level == DoctorLevel::Problem ? "PROBLEM" : "", 0), 0u);
}

// Each test instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Faults, SetupDoctorCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The focused window's source by session: named when there is one, a note (never a failure) when
// only the XWayland windows or none are seen.
TEST_F(SetupDoctorTest, AppFocus_namesTheSource_orWhatIsMissing) {
    struct Case {
        const char* session; // XDG_SESSION_TYPE; "wayland" also sets WAYLAND_DISPLAY
        FocusBackend backend;
        DoctorLevel level;
        const char* says;
    } cases[] = {
        {"x11", FocusBackend::X11, DoctorLevel::Ok, "comes from X11 (_NET_ACTIVE_WINDOW)"},
        {"wayland", FocusBackend::Wlroots, DoctorLevel::Ok,
         "comes from the wlroots compositor (zwlr_foreign_toplevel_manager_v1 on wayland-1)"},
        {"wayland", FocusBackend::KWin, DoctorLevel::Ok, "comes from KWin"},
        {"wayland", FocusBackend::X11, DoctorLevel::Note,
         "sees only XWayland windows; native Wayland windows need a wlroots compositor (sway, "
         "labwc, river, Hyprland) or KDE Plasma"},
        {"wayland", FocusBackend::None, DoctorLevel::Note,
         "no desktop interface shows the focused window here (GNOME offers none without an "
         "extension): they need X11, a wlroots compositor"},
    };
    for (const Case& c : cases) {
        env_.sessionType = c.session;
        // The wlroots text names this display, wayland-1.
        env_.waylandDisplay = std::string(c.session) == "wayland" ? "wayland-1" : "";
        focus_ = c.backend;
        const std::vector<DoctorFinding> findings = RunSetupDoctor(env_);
        const auto it = std::find_if(findings.begin(), findings.end(), [](const DoctorFinding& f) {
            return f.topic == DoctorTopic::AppFocus;
        });
        ASSERT_NE(it, findings.end()) << c.says;
        EXPECT_EQ(it->level, c.level) << it->text;
        EXPECT_NE(it->text.find(c.says), std::string::npos) << it->text;
        // Every AppFocus line opens with this prefix.
        EXPECT_EQ(it->text.rfind("per-application profiles: ", 0), 0u) << it->text;
        // No focus outcome, not even None, fails the run.
        EXPECT_EQ(DoctorExitCode(findings), 0) << it->text;
    }
}

TEST_F(SetupDoctorTest, AnotherBrindleHoldingTheLock_isANoteNotAFailure) {
    // Holds the instance lock in the same runtime folder the doctor checks.
    InstanceMutex running(env_.runtimeFolder);
    ASSERT_EQ(running.OpenOrCreate(), InstanceMutex::OpenResult::Created);
    const std::vector<DoctorFinding> findings = RunSetupDoctor(env_);
    // The OtherInstance finding comes last in the list.
    const DoctorFinding& last = findings.back();
    EXPECT_EQ(last.topic, DoctorTopic::OtherInstance);
    EXPECT_EQ(last.level, DoctorLevel::Note);
    EXPECT_NE(last.text.find("Brindle is running"), std::string::npos) << last.text;
    EXPECT_EQ(DoctorExitCode(findings), 0);
    running.Close();
    // The lock is probed anew on each run, so after Close the finding is Ok.
    EXPECT_EQ(RunSetupDoctor(env_).back().level, DoctorLevel::Ok);
}

TEST_F(SetupDoctorTest, WindowMessage_getsTheAccessProblemOnlyWhenTheKeyboardIsThere) {
    // hidraw3 loses its ACL while the rule stays, so the keyboard is present but unreachable.
    acls_.erase(dir_ / "dev/hidraw3");
    const std::optional<DoctorFinding> first = FirstKeyboardProblem(env_);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->topic, DoctorTopic::Access);
    EXPECT_EQ(first->node, dir_ / "dev/hidraw3");
    // ruleInstalled is true because SetUp put the rule in a folder udev reads.
    EXPECT_TRUE(first->ruleInstalled);

    for (const char* n : {"hidraw1", "hidraw2", "hidraw3"})
        fs::remove_all(dir_ / ("sys/class/hidraw/" + std::string(n)));
    // With no keyboard node listed, there is no keyboard problem to report.
    EXPECT_FALSE(FirstKeyboardProblem(env_)); // nothing plugged: nothing to add
}

// The ACL rules themselves: a named user entry is limited by the mask; a group entry grants
// through membership; without an ACL the mode bits decide.
TEST(SetupDoctorAcl, AccessFollowsModeBitsAndAclRules) {
    struct stat st {};
    // A character device: owner and group may read and write, others nothing; the owner is root
    // and the group is 100.
    st.st_mode = S_IFCHR | 0660;
    st.st_uid = 0;
    st.st_gid = 100;
    // The last argument is the access wanted, 6 for read and write. kUser is neither the owner nor
    // in group 100, so access is refused.
    EXPECT_FALSE(UserMayAccess(st, std::nullopt, kUser, kUser, {}, 6));
    // Membership in group 100 through the supplementary list grants access.
    EXPECT_TRUE(UserMayAccess(st, std::nullopt, kUser, kUser, {100}, 6));
    // uid 0 is the owner here.
    EXPECT_TRUE(UserMayAccess(st, std::nullopt, 0, 0, {}, 6));
    // The ACL's named entry grants kUser access although the mode bits do not.
    EXPECT_TRUE(UserMayAccess(st, AclNaming(kUser), kUser, kUser, {}, 6));
    EXPECT_TRUE(AclNamesUser(AclNaming(kUser), kUser));
    EXPECT_FALSE(AclNamesUser(AclNaming(kUser), kUser + 1));
    std::string masked = AclNaming(kUser);
    // Offset 4 skips the header, 3 * 8 reaches the fourth entry, and 2 reaches its permission
    // field.
    masked[4 + 3 * 8 + 2] = 4; // mask r--
    EXPECT_FALSE(UserMayAccess(st, masked, kUser, kUser, {}, 6));
    // A read-only request passes the r-- mask.
    EXPECT_TRUE(UserMayAccess(st, masked, kUser, kUser, {}, 4));
    // Three bytes, fewer than the four-byte header, must not grant access.
    EXPECT_FALSE(UserMayAccess(st, std::string("\x02\x00\x00", 3), kUser, kUser, {}, 6));
}

} // namespace
} // namespace brindle
