// The device link end to end: the device service library from the program folder, brindlectl and
// a brindle-kbdsim process as the keyboard.
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ConnectionRecorder.h"
#include "Spawn.h"
#include "TempFolder.h"
#include "core/device/DeviceConnection.h"
#include "core/device/DeviceProtocol.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::ConnectionRecorder;
using testing::Spawn;

// The folder where the build places brindlectl, brindle-kbdsim and libHidServ.so, given to the
// tests as BRINDLE_BIN_DIR.
const std::string kBin = BRINDLE_BIN_DIR;

// What a spawned program left behind: exit stays -1 unless the program exited normally, and out
// and err are its stdout and stderr, read back from files.
struct Outcome {
    int exit = -1;
    std::string out, err;
};

// Reads the whole file into a string. A file that cannot be opened gives an empty string, because
// the stream then reads nothing.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True once some process accepts a connection on the Unix seqpacket socket at path. Tests poll it
// to wait for a keyboard process to come up or to go away. A path longer than sun_path is cut to
// fit, keeping the terminating zero.
bool Listening(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

// The keyboard process and everything the tests run against it, shared by the whole suite (the
// device service library is one per process and keeps the socket it was started with).
class KeyboardLinkTest : public ::testing::Test {
protected:
    // Returns early if any program is missing or the temp folder fails, leaving api_ null, which
    // SetUp turns into a skip of every test in the suite.
    static void SetUpTestSuite() {
        if (!fs::exists(kBin + "/brindle-kbdsim") || !fs::exists(kBin + "/brindlectl") ||
            !fs::exists(kBin + "/libHidServ.so"))
            return;
        std::string pattern = fs::temp_directory_path() / "brindle-link-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        // Heap objects behind static pointers, so they live for the whole suite; SetUp and
        // TearDownTestSuite check them for null to learn how far setup got.
        dir_ = new fs::path(pattern);
        socket_ = new std::string((*dir_ / "k.sock").string());
        // Set before the keyboard is spawned and the library is loaded and started, so the
        // library's Init and every brindlectl spawned later inherit the simulated socket as the
        // device.
        setenv("BRINDLE_DEVICE", ("sim:" + *socket_).c_str(), 1);
        // A 100 ms answer timeout bounds how long each unanswered request waits, which keeps the
        // injected-failure cases short.
        setenv("BRINDLE_ANSWER_TIMEOUT_MS", "100", 1);
        const std::vector<std::string> serve = {
            kBin + "/brindle-kbdsim",      "serve", "--socket", *socket_, "--state",
            (*dir_ / "state.bin").string()};
        keyboardPid_ = Spawn(serve, *dir_ / "kbdsim.out");
        // Polls up to 1000 times at 5 ms, about five seconds, for the keyboard to listen. A
        // keyboard that never comes up is still caught by the Listening check in SetUp.
        for (int i = 0; i < 1000 && !Listening(*socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        api_ = new std::optional<HidServApi>(LoadHidServ(kBin));
        // An Init result of zero or less counts as a failed start: the API is dropped, so every
        // test skips.
        if (*api_ && (*api_)->Init(0) <= 0)
            api_->reset();
    }
    static void TearDownTestSuite() {
        // The suites after this one bind the library to keyboards of their own.
        if (api_ != nullptr && *api_)
            (*api_)->End();
        unsetenv("BRINDLE_DEVICE");
        unsetenv("BRINDLE_ANSWER_TIMEOUT_MS");
        // SIGTERM followed by waitpid stops and reaps the keyboard process, so no server or zombie
        // is left behind after the suite.
        if (keyboardPid_ > 0) {
            kill(keyboardPid_, SIGTERM);
            waitpid(keyboardPid_, nullptr, 0);
        }
        if (dir_ != nullptr)
            fs::remove_all(*dir_);
    }
    // Each test starts from a keyboard with injected failures cleared, plugged in and with an
    // empty request log, so the counts of control reports and any failures come from that test
    // alone.
    void SetUp() override {
        if (api_ == nullptr || !*api_ || !Listening(*socket_))
            GTEST_SKIP() << "the virtual keyboard, brindlectl or libHidServ.so is not built";
        ASSERT_EQ(Kbd("fault clear").exit, 0);
        ASSERT_EQ(Kbd("plug").exit, 0);
        ASSERT_EQ(Kbd("clear-log").exit, 0);
    }

    // Runs words as a program and blocks until it ends. Every call reuses out.txt and err.txt, so
    // each Outcome is read right after its own program finishes.
    static Outcome Run(std::vector<std::string> words) {
        const fs::path out = *dir_ / "out.txt", err = *dir_ / "err.txt";
        const pid_t pid = Spawn(words, out, err);
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }
    static Outcome Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), kBin + "/brindlectl");
        return Run(args);
    }
    // Splits command on whitespace into extra arguments for brindle-kbdsim ctl on the suite's
    // socket. For example, "fault status ff 3" becomes four more words.
    static Outcome Kbd(const std::string& command) {
        std::vector<std::string> words = {kBin + "/brindle-kbdsim", "ctl", "--socket", *socket_};
        std::istringstream in(command);
        for (std::string w; in >> w;)
            words.push_back(w);
        return Run(words);
    }
    // The reports the keyboard received on its control interface, as bytes.
    static std::vector<std::vector<uint8_t>> ControlLog() {
        // Each log line begins with the interface name; only lines for the control interface are
        // kept, and the remaining words are the hex bytes of one report.
        std::vector<std::vector<uint8_t>> reports;
        std::istringstream lines(Kbd("log").out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string iface;
            words >> iface;
            if (iface != "control")
                continue;
            std::vector<uint8_t> bytes;
            for (std::string hex; words >> hex;)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
            reports.push_back(bytes);
        }
        return reports;
    }
    static std::vector<uint8_t> Settings() {
        // Collects the hex words after the first colon of every line of the settings dump, in
        // order, as one byte string. For a line with no colon, find returns npos, npos + 1 wraps
        // to 0, and the whole line is read.
        std::vector<uint8_t> bytes;
        std::istringstream lines(Kbd("dump settings").out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string hex; words >> hex;)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        }
        return bytes;
    }

    static inline fs::path* dir_ = nullptr;
    static inline std::string* socket_ = nullptr;
    static inline pid_t keyboardPid_ = -1;
    static inline std::optional<HidServApi>* api_ = nullptr;
};

// From profile 0, setting profile 2 must change byte 10 of the settings block and nothing else,
// and it must send exactly two reports: a read, then a write with a matching checksum.
TEST_F(KeyboardLinkTest, BrindlectlProfile_changesOnlyByteTenWithReadThenSealedWrite) {
    ASSERT_EQ(Ctl({"profile", "0"}).exit, 0);
    const std::vector<uint8_t> before = Settings();
    ASSERT_EQ(before.size(), kSettingsBlockSize);
    ASSERT_EQ(Kbd("clear-log").exit, 0);

    const Outcome set = Ctl({"profile", "2"});
    EXPECT_EQ(set.exit, 0) << set.err;
    std::vector<uint8_t> expected = before;
    expected[10] = 2;
    EXPECT_EQ(Settings(), expected);

    const auto log = ControlLog();
    ASSERT_EQ(log.size(), 2u);
    // Byte 3 of each logged report carries the command.
    EXPECT_EQ(log[0][3], cmd::kReadSettings);
    EXPECT_EQ(log[1][3], cmd::kWriteSettings);
    Report write{};
    std::copy(log[1].begin(), log[1].end(), write.begin());
    // Bytes 1 and 2 hold the checksum, low byte first: 0x34 then 0x12 reads as 0x1234.
    EXPECT_EQ(write[1] | (write[2] << 8), ReportChecksum(write));
    EXPECT_EQ(Ctl({"profile"}).out, "2\n");
}

// One injected case: the kbdsim command that sets it up, the brindlectl command to run, its
// expected exit code, text its stderr must contain, and the number of control reports the keyboard
// should log.
struct CtlFault {
    const char* name;
    const char* fault;
    const char* command;
    int exit;
    const char* stderrHas;
    size_t sends; // a read answered only after a retry is read once more to confirm it
};

class KeyboardFaultTest : public KeyboardLinkTest,
                          public ::testing::WithParamInterface<CtlFault> {};

TEST_P(KeyboardFaultTest, Brindlectl_faultInjected_resultAsExpected) {
    const CtlFault& c = GetParam();
    ASSERT_EQ(Kbd(c.fault).exit, 0);
    const Outcome o = Ctl({c.command});
    EXPECT_EQ(o.exit, c.exit) << o.out << o.err;
    // An empty stderrHas always matches, since finding an empty string returns 0.
    EXPECT_NE(o.err.find(c.stderrHas), std::string::npos) << o.err;
    EXPECT_EQ(ControlLog().size(), c.sends);
}

// The lambda turns each case's name into its parameter name. In the first case, two dropped sends,
// the answered third and one confirming read make 4 sends. An unplugged keyboard receives none.
INSTANTIATE_TEST_SUITE_P(
    Faults, KeyboardFaultTest,
    ::testing::Values(
        CtlFault{"dropTwo_infoSucceedsOnThirdAttempt", "fault drop 2", "info", 0, "", 4},
        CtlFault{"statusFF_minus102", "fault status ff 3", "profile", 1, "result -102", 3},
        CtlFault{"statusFE_minus103", "fault status fe 3", "profile", 1, "result -103", 3},
        CtlFault{"echo_minus2", "fault echo 3", "profile", 1, "result -2 ", 3},
        CtlFault{"unplugged_notPresentNothingSent", "unplug", "info", 1, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardLinkTest, BrindlectlInfo_noKeyboardListening_notPresent) {
    // A socket path nobody listens on is passed with --device, so brindlectl finds no keyboard
    // even though the suite's keyboard is running.
    const Outcome o = Ctl({"--device", "sim:" + (*dir_ / "nobody.sock").string(), "info"});
    EXPECT_EQ(o.exit, 1);
    // rfind at position 0 checks that stdout starts with the text.
    EXPECT_EQ(o.out.rfind("keyboard: not present", 0), 0u) << o.out;
}

// Without --yes brindlectl exits with 2 and sends nothing. With it, one report is sent: byte 0 is
// 4, bytes 3 and 4 are 0xEE, all other bytes are zero, and --trace echoes it on stderr.
TEST_F(KeyboardLinkTest, BrindlectlBoot_sendsTheBootReportOnlyWithYes) {
    EXPECT_EQ(Ctl({"boot"}).exit, 2);
    EXPECT_TRUE(ControlLog().empty());
    const Outcome o = Ctl({"--trace", "boot", "--yes"});
    EXPECT_EQ(o.exit, 0) << o.err;
    std::vector<uint8_t> expected(kReportSize, 0);
    expected[0] = 4;
    expected[3] = expected[4] = 0xEE;
    EXPECT_EQ(ControlLog(), (std::vector<std::vector<uint8_t>>{expected}));
    EXPECT_NE(o.err.find("> 04 00 00 ee ee 00"), std::string::npos) << o.err;
    EXPECT_EQ(Ctl({"info"}).exit, 1); // the keyboard left the bus
}

// The pid of the virtual keyboard serving `socketPath`, found by its command line.
pid_t ServerOf(const std::string& socketPath) {
    // Walks /proc, treating only all-digit names as processes, and turns the NUL separators of
    // each cmdline into spaces to match the serve command. The trailing space stops one socket
    // path from matching a longer one that begins with it.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline = ReadFile(entry.path() / "cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find("brindle-kbdsim serve --socket " + socketPath + " ") != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

// brindlectl --demo starts one keyboard on a socket in XDG_RUNTIME_DIR and reuses it while it
// runs. After a SIGTERM, the next call starts a new keyboard that still holds profile 1, and the
// state file lies under XDG_DATA_HOME.
TEST_F(KeyboardLinkTest, BrindlectlDemo_startsOneKeyboardWhoseMemoryPersists) {
    const fs::path runtime = *dir_ / "run", data = *dir_ / "data";
    fs::create_directories(runtime);
    const testing::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.c_str());
    const testing::ScopedEnv dataFolder("XDG_DATA_HOME", data.c_str());
    const std::string socketPath = (runtime / "brindle-demo.sock").string();

    EXPECT_EQ(Ctl({"--demo", "profile", "1"}).exit, 0);
    const pid_t first = ServerOf(socketPath);
    ASSERT_GT(first, 0);
    EXPECT_EQ(Ctl({"--demo", "profile"}).out, "1\n");
    EXPECT_EQ(ServerOf(socketPath), first); // the running one was used again

    kill(first, SIGTERM); // saves its memory
    // Waits, up to about five seconds, until the old socket stops accepting, so the next --demo
    // call starts a new keyboard instead of reaching the one that is stopping.
    for (int i = 0; i < 1000 && Listening(socketPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Ctl({"--demo", "profile"}).out, "1\n");
    const pid_t second = ServerOf(socketPath);
    EXPECT_GT(second, 0);
    EXPECT_TRUE(fs::exists(data / "Brindle" / "demo-keyboard.state"));
    // Signals only a pid that was found, because kill with -1 would send SIGTERM to every process
    // the test may signal.
    if (second > 0)
        kill(second, SIGTERM);
}

// Exchange settings for protocols the tests build directly on the library: a 200 ms answer timeout
// and no back-off on a stale flag.
ExchangeSettings LinkSettings() {
    ExchangeSettings s;
    s.answerTimeout = std::chrono::milliseconds(200);
    s.staleFlagBackoff = std::chrono::milliseconds(0);
    return s;
}

TEST_F(KeyboardLinkTest, FourThreads_throughTheLibrary_eachGetsItsOwnAnswer) {
    // Profiles 0 to 2 get distinct tables where byte i of profile p is i*(p+3) mod 256; for
    // example, byte 10 of profile 1 is 40. Then four threads each read five times, so an answer
    // delivered to the wrong thread shows up as a mismatch.
    DeviceProtocol protocol(**api_, LinkSettings());
    DeviceConnection connection(protocol, nullptr);
    connection.StartControlChannel();
    std::vector<std::vector<uint8_t>> tables(3, std::vector<uint8_t>(kKeyTableSize));
    for (int p = 0; p < 3; ++p) {
        for (size_t i = 0; i < kKeyTableSize; ++i)
            tables[p][i] = static_cast<uint8_t>(i * (p + 3));
        ASSERT_EQ(protocol.WriteKeyTable(tables[p].data(), p), 1);
    }
    std::vector<uint8_t> factory(kKeyTableSize);
    ASSERT_EQ(protocol.ReadDefaultKeyTable(factory.data()), 1);
    tables.push_back(factory);

    // Atomic because all four threads increment it.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                std::vector<uint8_t> got(kKeyTableSize);
                // Threads 0 to 2 read their own profile's table; thread 3 reads the default table,
                // which was stored last, at tables[3].
                const int r = t < 3 ? protocol.ReadKeyTable(got.data(), t)
                                    : protocol.ReadDefaultKeyTable(got.data());
                if (r != 1 || got != tables[t])
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(KeyboardLinkTest, PullOutDuringMacroWrite_failsThenReplugRunsAttach) {
    // Unplugged 20 requests into an 8192-byte macro write, the keyboard makes the write fail and
    // the connection report its removal. After a replug, the connection reports arrival and tray
    // attachment again.
    DeviceProtocol protocol(**api_, LinkSettings());
    ConnectionRecorder port;
    ConnectionSettings settings;
    settings.initPoll = std::chrono::milliseconds(1);
    DeviceConnection connection(protocol, &port, settings);
    connection.StartDeviceConnection();
    const std::string prof = "arrived";
    ASSERT_TRUE(port.WaitFor(prof));
    ASSERT_TRUE(port.WaitFor("tray attached"));
    // 64 * 128 = 8192, the same size as the area written below.
    EXPECT_EQ(connection.MacroCapacity(), 64 * 128);

    ASSERT_EQ(Kbd("fault unplug-after 20").exit, 0);
    std::vector<uint8_t> area(8192, 0x11);
    EXPECT_NE(protocol.WriteMacroArea(area.data(), area.size()), 1);
    EXPECT_TRUE(port.WaitFor("left"));
    EXPECT_TRUE(port.WaitFor("tray none"));

    ASSERT_EQ(Kbd("plug").exit, 0);
    EXPECT_TRUE(port.WaitFor(prof, 2));
    EXPECT_TRUE(port.WaitFor("tray attached", 2));
    connection.WaitIdle();
}

TEST_F(KeyboardLinkTest, KeyboardKeys_reachTheConnection) {
    // Keys pressed on the simulated keyboard must reach the connection as events: the bank key, a
    // profile key and the backlight switch.
    DeviceProtocol protocol(**api_, LinkSettings());
    ConnectionRecorder port;
    ConnectionSettings settings;
    // Polls and holds of 1 ms keep the waits of the connection's loops short.
    settings.initPoll = settings.iconPoll = settings.iconHold = std::chrono::milliseconds(1);
    DeviceConnection connection(protocol, &port, settings);
    connection.StartDeviceConnection();
    ASSERT_TRUE(port.WaitFor("tray attached"));

    ASSERT_EQ(Kbd("bank-key").exit, 0);
    EXPECT_TRUE(port.WaitFor("bank"));
    connection.WaitIdle();
    const std::string bank = Kbd("dump bank").out;
    EXPECT_NE(bank.find("05 03"), std::string::npos) << bank; // bit 0 of the second byte flipped
    ASSERT_EQ(Kbd("profile-key 1").exit, 0);
    EXPECT_TRUE(port.WaitFor("profile key"));
    ASSERT_EQ(Kbd("backlight on").exit, 0);
    EXPECT_TRUE(port.WaitFor("tray backlight"));
    connection.WaitIdle();
}

} // namespace
} // namespace brindle
