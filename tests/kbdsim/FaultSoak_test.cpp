// The program's keyboard code against the virtual keyboard while it misbehaves: answers that come
// after their attempt timed out, lost answers, answers for another command, error statuses and a
// keyboard that leaves in the middle. Whatever an operation says, when it says success the
// virtual keyboard's memory must be exactly what a fault-free run of the same operation gives.
//
// The soak runs a few hundred operations with a shortened answer time-out. For a long run:
//   BRINDLE_SOAK_OPS=5000 BRINDLE_SOAK_TIMEOUT_MS=1000 ./kbdsim_tests --gtest_filter='*Soak*'
// (BRINDLE_SOAK_SEED repeats a run.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/config/ConfigContext.h"
#include "core/config/KeyboardMemory.h"
#include "core/config/KeyboardWriter.h"
#include "core/config/ProfileStore.h"
#include "core/device/DeviceConnection.h"
#include "core/device/DeviceKeyboardMemory.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidServApi.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroRecord.h"
#include "kbdsim/SimServer.h"
#include "kbdsim/VirtualKeyboard.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kBin = BRINDLE_BIN_DIR;
constexpr std::u16string_view kPrefix = u"Macro ";

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keyboard's memory without any protocol: what a fault-free keyboard gives and keeps. Starts
// as a copy of the virtual keyboard's memory.
class MemoryKeyboard : public KeyboardMemory {
public:
    explicit MemoryKeyboard(const VirtualKeyboard& truth) {
        const std::vector<std::uint8_t> settings = truth.Settings();
        active = settings[10];
        capacity = std::size_t{settings[11]} * 128;
        for (int p = 0; p < 3; ++p) {
            const std::vector<std::uint8_t> t = truth.KeyTable(p);
            std::copy(t.begin(), t.end(), tables[p].begin());
        }
        area = truth.Macros();
    }
    int active = 0;
    std::size_t capacity = 0;
    DeviceKeyTable tables[3]{};
    std::vector<std::uint8_t> area;

    int ActiveProfile() override { return active; }
    std::size_t MacroCapacity() override { return capacity; }
    int BeginTransfer() override { return 1; }
    int EndTransfer() override { return 1; }
    int ReadKeyTable(DeviceKeyTable& out, int profile) override {
        out = tables[profile];
        return 1;
    }
    int WriteKeyTable(const DeviceKeyTable& table, int profile) override {
        tables[profile] = table;
        return 1;
    }
    int ReadMacroArea(std::uint8_t* out, std::size_t count) override {
        if (count > area.size())
            return -103;
        std::memcpy(out, area.data(), count);
        return 1;
    }
    int WriteMacroArea(const std::uint8_t* data, std::size_t count) override {
        if (count > area.size())
            return -103;
        std::memcpy(area.data(), data, count);
        return 1;
    }
};

// What an assignment changes: one key of the active profile, and maybe a new macro it plays.
struct Assignment {
    std::size_t entry = 0;
    std::uint16_t type = kKeyDefault;
    std::uint32_t payload = 0;
    int newMacroActions = 0; // > 0: add a macro of that many actions, the key plays it
    bool dropMacros = false; // start from an empty macro list
};

// Read the keyboard into the live image, change one key, write the active profile: what
// `brindlectl assign` and the window's Apply do. True when every step said success.
bool AssignLike(KeyboardMemory& keyboard, const fs::path& folder, const DeviceKeyTable& factory,
                const Assignment& a) {
    const ProfileStore store(folder.string());
    ConfigContexts contexts;
    if (ReloadFromKeyboard(contexts.live, keyboard, store, factory, kPrefix) != 1)
        return false;
    const int active = keyboard.ActiveProfile();
    if (active < 0 || active > 2)
        return false;
    std::lock_guard<std::mutex> guard(contexts.live.lock);
    MacroList& macros = contexts.live.macros;
    if (a.dropMacros)
        macros.clear();
    KeyEntry& e = contexts.live.image->pages[active].entries[a.entry];
    e.type = a.type;
    e.payload = a.payload;
    if (a.newMacroActions > 0 && macros.size() < 20) {
        MacroRecord m{};
        SetMacroName(m, u"soak " + std::u16string(1, char16_t(u'a' + macros.size())));
        m.playCount = 1;
        m.id = static_cast<std::uint16_t>(macros.size() + 1); // read macros have ids 1..n
        m.actionCount = static_cast<std::uint16_t>(a.newMacroActions);
        for (int i = 0; i < a.newMacroActions; ++i)
            m.actions[i] = {static_cast<std::uint32_t>(10 * (i + 1)), 0x01E,
                            static_cast<std::uint16_t>(i % 2)};
        macros.push_back(m);
        e.type = kKeyPlayMacro;
        e.payload = m.id;
    }
    return SnapshotForWrite(contexts, keyboard, factory, false).result == 1;
}

// One virtual keyboard on a socket and one bound device service library for the process.
struct Rig {
    fs::path dir;
    VirtualKeyboard keyboard;
    std::unique_ptr<SimServer> server;
    std::optional<HidServApi> api;
    std::string problem;

    Rig() {
        std::string pattern = fs::temp_directory_path() / "brindle-soak-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
        server = std::make_unique<SimServer>(keyboard, (dir / "k.sock").string());
        if (!server->Start(&problem))
            return;
        setenv("BRINDLE_DEVICE", ("sim:" + (dir / "k.sock").string()).c_str(), 1);
        api = LoadHidServ(kBin);
        if (!api || api->Init(0) <= 0) {
            problem = "libHidServ.so is not built in " + kBin;
            api.reset();
        }
    }
    ~Rig() {
        server->Stop();
        fs::remove_all(dir);
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

class FaultTest : public ::testing::Test {
protected:
    Rig& rig = TheRig();
    milliseconds timeout{EnvNumber("BRINDLE_SOAK_TIMEOUT_MS", 50)};
    std::unique_ptr<DeviceProtocol> protocol;
    std::unique_ptr<DeviceConnection> connection;
    KeyboardFacts facts;

    void SetUp() override {
        if (!rig.api)
            GTEST_SKIP() << rig.problem;
        Ctl("fault clear");
        Ctl("plug");
        ExchangeSettings settings;
        settings.answerTimeout = timeout;
        settings.lateAnswerWindow = 2 * timeout; // as the program's own settings
        settings.staleFlagBackoff = timeout;
        protocol = std::make_unique<DeviceProtocol>(*rig.api, settings);
        connection = std::make_unique<DeviceConnection>(*protocol, nullptr);
        connection->StartControlChannel();
        Attach();
    }
    void TearDown() override {
        connection.reset();
        protocol.reset();
    }

    void Ctl(const std::string& line) {
        std::string out;
        ASSERT_EQ(rig.server->RunCommand(line, &out), 0) << line << ": " << out;
    }
    // What the program does when the keyboard arrives: wait for it, read its factory table and
    // settings (the first answers, from which the protocol learns how the keyboard answers).
    bool Attach() {
        for (int i = 0; i < 400 && protocol->IsKeyboardPresent() == 0; ++i)
            std::this_thread::sleep_for(milliseconds(5));
        protocol->ForgetKeyboard();
        facts = ReadKeyboardFacts(*protocol);
        return facts.factoryRead && facts.settingsRead;
    }
    DeviceKeyboardMemory Memory() {
        return DeviceKeyboardMemory(*protocol, [this] { return facts.macroCapacity; });
    }

    // What one operation found: it said success, and whether the keyboard then matched.
    struct Outcome {
        bool success = false;
        bool matches = true;
    };

    Outcome Assign(const Assignment& a, const std::string& tag) {
        MemoryKeyboard expected(rig.keyboard);
        const fs::path real = rig.dir / ("real-" + tag), model = rig.dir / ("model-" + tag);
        fs::remove_all(real);
        fs::remove_all(model);
        EXPECT_TRUE(AssignLike(expected, model, facts.factory, a));
        DeviceKeyboardMemory memory = Memory();
        Outcome o;
        o.success = AssignLike(memory, real, facts.factory, a);
        if (o.success) {
            for (int p = 0; p < 3; ++p) {
                const std::vector<std::uint8_t> t = rig.keyboard.KeyTable(p);
                o.matches = o.matches && std::equal(t.begin(), t.end(), expected.tables[p].begin());
            }
            o.matches = o.matches && rig.keyboard.Macros() == expected.area;
        }
        return o;
    }

    Outcome Backup(const std::string& tag) {
        MemoryKeyboard truth(rig.keyboard);
        const fs::path real = rig.dir / ("backup-" + tag), model = rig.dir / ("expected-" + tag);
        EXPECT_EQ(ReadKeyboardToFile(truth, model.string(), facts.factory, kPrefix), 1);
        DeviceKeyboardMemory memory = Memory();
        Outcome o;
        o.success = ReadKeyboardToFile(memory, real.string(), facts.factory, kPrefix) == 1;
        if (o.success)
            o.matches = ReadBytes(real) == ReadBytes(model);
        fs::remove(real);
        fs::remove(model);
        return o;
    }
};

Assignment KeyToKey() {
    return {KeyCodeToIndex(0x01E), kKeySingleKey, 0x030};
}

// The cases the late answers broke: one late answer (the next ones queue behind it, as a
// keyboard answers in order), a few, and every answer late.
struct LateCase {
    const char* name;
    double delayTimeouts; // the delay in answer time-outs
    int count;            // answers delayed; -1 = all
    bool plainAnswers;    // the keyboard does not echo bytes 4-6
};

class LateAnswerTest : public FaultTest, public ::testing::WithParamInterface<LateCase> {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped())
            return;
        if (GetParam().plainAnswers) {
            Ctl("fault plain-answers");
            ASSERT_TRUE(Attach());
            EXPECT_EQ(protocol->AnswerEchoMode(), AnswerEcho::NoEcho);
        } else {
            EXPECT_EQ(protocol->AnswerEchoMode(), AnswerEcho::Echoes);
        }
        // Macros on the keyboard, so that reading it takes a multi-chunk macro area.
        Assignment withMacro = KeyToKey();
        withMacro.newMacroActions = 60;
        bool done = false; // without faults; a very busy machine may still miss a time-out
        for (int i = 0; i < 3 && !done; ++i)
            done = Assign(withMacro, "setup").success;
        ASSERT_TRUE(done);
    }
    void Late() {
        const int ms = static_cast<int>(GetParam().delayTimeouts * timeout.count());
        Ctl("fault delay " + std::to_string(ms) +
            (GetParam().count < 0 ? "" : " " + std::to_string(GetParam().count)));
    }
};

TEST_P(LateAnswerTest, Assign_failsOrWritesExactlyTheRightBytes) {
    Late();
    Assignment a = KeyToKey();
    a.payload = 0x02E; // another key than in the setup
    const Outcome o = Assign(a, "late");
    EXPECT_TRUE(o.matches) << "success with wrong bytes in the keyboard";
    std::printf("assign %s: %s\n", GetParam().name, o.success ? "success" : "failed");
    if (GetParam().count > 0) {
        EXPECT_GT(protocol->LateAnswersDropped(), 0u);
    }
}

TEST_P(LateAnswerTest, Backup_failsOrGivesExactlyTheKeyboardsBytes) {
    Late();
    const Outcome o = Backup("late");
    EXPECT_TRUE(o.matches) << "success with a wrong file";
    std::printf("backup %s: %s\n", GetParam().name, o.success ? "success" : "failed");
}

INSTANTIATE_TEST_SUITE_P(Faults, LateAnswerTest,
                         ::testing::Values(LateCase{"oneLate", 1.3, 1, false},
                                           LateCase{"threeLate", 1.5, 3, false},
                                           LateCase{"allLate", 1.3, -1, false},
                                           LateCase{"oneLatePlain", 1.3, 1, true},
                                           LateCase{"threeLatePlain", 1.5, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run with a keyboard that echoes bytes 4-6 (answers matched on them) and with one that does not
// (answers matched on arrival order).
class SoakTest : public FaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SoakTest, RandomOperationsAndFaults_noFalseSuccess) {
    const bool plain = GetParam();
    if (plain) {
        Ctl("fault plain-answers");
        ASSERT_TRUE(Attach());
    }
    const int operations = EnvNumber("BRINDLE_SOAK_OPS", 300);
    const unsigned soakSeed = static_cast<unsigned>(EnvNumber("BRINDLE_SOAK_SEED", 13));
    const bool longRun = std::getenv("BRINDLE_SOAK_OPS") != nullptr;
    std::mt19937 random(soakSeed);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution(from, to)(random); };
    const std::uint16_t keys[] = {0x01E, 0x030, 0x02E, 0x020, 0x012, 0x021, 0x022, 0x023};

    int faults = 0, failures = 0, falseSuccesses = 0, unplugs = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int op = 0; op < operations; ++op) {
        // The fault for this operation.
        bool faulty = true;
        bool unplug = false;
        switch (pick(0, 6)) {
        case 0:
            Ctl("fault drop " + std::to_string(pick(1, 3)));
            break;
        case 1:
            Ctl("fault echo " + std::to_string(pick(1, 3)));
            break;
        case 2:
            Ctl(std::string("fault status ") + (pick(0, 1) ? "ff " : "fe ") +
                std::to_string(pick(1, 3)));
            break;
        case 3: {
            // Around the time-out: some answers just in time, most too late.
            const int ms = static_cast<int>(timeout.count() * pick(70, 180) / 100);
            const int counts[] = {1, 2, 3, longRun ? -1 : 8};
            const int count = counts[pick(0, 3)];
            Ctl("fault delay " + std::to_string(ms) +
                (count < 0 ? "" : " " + std::to_string(count)));
            break;
        }
        case 4:
            Ctl("fault unplug-after " + std::to_string(pick(1, 40)));
            unplug = true;
            break;
        default:
            faulty = false;
        }
        faults += faulty ? 1 : 0;
        // Each operation starts afresh, as one the user asks for: a keyboard given up on by the
        // operation before is tried again.
        protocol->Rearm();

        Outcome o;
        std::string what;
        switch (pick(0, 4)) {
        case 0:
        case 1: {
            Assignment a;
            a.entry = KeyCodeToIndex(keys[pick(0, 7)]);
            a.type = pick(0, 3) == 0 ? kKeyDisabled : kKeySingleKey;
            a.payload = keys[pick(0, 7)];
            a.newMacroActions = pick(0, 2) == 0 ? pick(1, 80) : 0;
            a.dropMacros = pick(0, 9) == 0;
            what = "assign";
            o = Assign(a, "soak");
            break;
        }
        case 2:
            what = "backup";
            o = Backup("soak");
            break;
        case 3: {
            what = "profile switch";
            const int p = pick(0, 2);
            o.success = protocol->SetActiveProfile(p) == 1;
            o.matches = !o.success || rig.keyboard.Settings()[10] == p;
            break;
        }
        default: {
            what = "lighting write";
            const int address = pick(0, 125);
            const auto value = static_cast<std::uint8_t>(pick(0, 255));
            DeviceKeyboardMemory memory = Memory();
            const bool begun = memory.BeginTransfer() == 1;
            const bool written = protocol->WriteLightingArea(&value, 1, address) == 1;
            const bool ended = memory.EndTransfer() == 1;
            o.success = begun && written && ended;
            o.matches = !o.success || rig.keyboard.Lighting()[address] == value;
            break;
        }
        }
        failures += o.success ? 0 : 1;
        if (!o.matches) {
            ++falseSuccesses;
            ADD_FAILURE() << "operation " << op << " (" << what << ") said success, but the "
                          << "keyboard holds other bytes (BRINDLE_SOAK_SEED=" << soakSeed << ")";
        }
        Ctl("fault clear");
        if (plain)
            Ctl("fault plain-answers");
        if (unplug || !rig.server->Attached()) {
            unplugs += rig.server->Attached() ? 0 : 1;
            Ctl("plug");
            Attach();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "soak (%s): %d operations, %d with a fault (%d unplugged), %d failed, %d false "
        "successes, %llu late answers dropped, %.1f s (BRINDLE_SOAK_SEED=%u, time-out %lld ms)\n",
        plain ? "bytes 4-6 not echoed" : "bytes 4-6 echoed", operations, faults, unplugs, failures,
        falseSuccesses, static_cast<unsigned long long>(protocol->LateAnswersDropped()), seconds,
        soakSeed, static_cast<long long>(timeout.count()));
    EXPECT_EQ(falseSuccesses, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SoakTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "plain" : "echoed"; });

} // namespace
} // namespace brindle
