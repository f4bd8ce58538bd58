/*
 * Tests RunInstanceLogic, which reads the command arguments, works through a services interface
 * (find running copies, deliver a message, open the lock, start the companion), records /Start in
 * MainShared, and returns whether this process runs as the instance or ends. The first half
 * scripts the services and compares the exact order of calls against a table. The second half runs
 * real processes: copies of this very test program under a unique name. When started with
 * BRINDLE_TEST_INSTANCE_RUNTIME set, such a copy switches into the instance role before any test
 * runs.
 */
#include "core/app/InstanceStartup.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TempFolder.h"
#include "core/app/InstanceListener.h"

// The test's own environment is passed on to the namesake process.
extern char** environ;

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// ---- the decision, with scripted services ----

// Candidates by name; only `answering` (if set) has a mailbox that answers.
struct ScriptedServices : InstanceServices {
    // Process ids that "find" returns, in this order.
    std::vector<pid_t> running;
    // The only id for which Deliver succeeds. Every other id acts as a process with no mailbox.
    pid_t answering = 0;
    InstanceMutex::OpenResult mutexResult = InstanceMutex::OpenResult::Created;
    // Every service call in the order it was made, compared whole against each case.
    std::vector<std::string> calls;

    std::vector<pid_t> FindRunningInstances() override {
        calls.push_back("find");
        return running;
    }
    bool Deliver(pid_t pid, const InstanceMessage& m) override {
        // The call is logged as "kill", "open" or "other" plus the id. Only the matching message
        // and code pair counts as kill or open.
        calls.push_back((m.message == kMessageKill && m.wParam == kCodeKill   ? "kill "
                         : m.message == kMessageOpen && m.wParam == kCodeOpen ? "open "
                                                                              : "other ") +
                        std::to_string(pid));
        return pid == answering;
    }
    InstanceMutex::OpenResult OpenMutex() override {
        calls.push_back("mutex");
        return mutexResult;
    }
    void StartCompanion() override { calls.push_back("companion"); }
};

// From the cases: with no arguments the lock is tried first. Created or Failed means run and start
// the companion. Existed means sending Open to each found id in turn until one answers, then
// ending; an Existed lock with copies found but none answering also ends. /Kill and /Start match
// as whole words in any case, and /Start sets autoShowDone. /Kill makes the logic skip the
// remaining arguments, find the copies and send Kill to each until one answers. With no answer,
// startup continues normally.
TEST(InstanceStartup, DecisionTable) {
    using R = InstanceMutex::OpenResult;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<pid_t> running; // 42 answers, 7 is a namesake without a mailbox
        R mutex;
        InstanceOutcome outcome;
        std::vector<std::string> calls;
        // The expected value of shared.autoShowDone afterwards: 1 only when /Start was read before
        // any /Kill.
        int autoShowDone;
    };
    const Case cases[] = {
        {"first start",
         {},
         {},
         R::Created,
         InstanceOutcome::RunAsInstance,
         {"mutex", "companion"},
         0},
        {"second copy wakes the first",
         {},
         {42},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"mutex", "find", "open 42"},
         0},
        {"lock held, no copy found: runs",
         {},
         {},
         R::Existed,
         InstanceOutcome::RunAsInstance,
         {"mutex", "find", "companion"},
         0},
        {"no lock folder: runs",
         {},
         {},
         R::Failed,
         InstanceOutcome::RunAsInstance,
         {"mutex", "companion"},
         0},
        {"kill in any case",
         {"/kILL"},
         {42},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"find", "kill 42"},
         0},
        {"kill stops reading arguments",
         {"/Kill", "/Start"},
         {42},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"find", "kill 42"},
         0},
        {"kill with none running starts normally",
         {"/KILL"},
         {},
         R::Created,
         InstanceOutcome::RunAsInstance,
         {"find", "mutex", "companion"},
         0},
        {"start in any case",
         {"/sTaRt"},
         {},
         R::Created,
         InstanceOutcome::RunAsInstance,
         {"mutex", "companion"},
         1},
        {"start before kill",
         {"/start", "/kill"},
         {42},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"find", "kill 42"},
         1},
        {"kill passes a namesake with a lower id",
         {"/Kill"},
         {7, 42},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"find", "kill 7", "kill 42"},
         0},
        {"kill with only a namesake starts normally",
         {"/kill", "/Start"},
         {7},
         R::Created,
         InstanceOutcome::RunAsInstance,
         {"find", "kill 7", "mutex", "companion"},
         1},
        {"second copy passes a namesake with a lower id",
         {},
         {7, 42},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"mutex", "find", "open 7", "open 42"},
         0},
        {"lock held by a copy not yet listening: ends",
         {},
         {7},
         R::Existed,
         InstanceOutcome::EndProcess,
         {"mutex", "find", "open 7"},
         0},
        {"whole argument only",
         {"/Started", "Kill", "/Kill2"},
         {42},
         R::Created,
         InstanceOutcome::RunAsInstance,
         {"mutex", "companion"},
         0},
    };
    // Each case gets fresh services and a fresh shared state. Id 42 is always the one that
    // answers.
    for (const Case& c : cases) {
        ScriptedServices services;
        services.running = c.running;
        services.answering = 42;
        services.mutexResult = c.mutex;
        MainShared shared;
        EXPECT_EQ(RunInstanceLogic(c.args, services, shared), c.outcome) << c.name;
        EXPECT_EQ(services.calls, c.calls) << c.name;
        EXPECT_EQ(shared.autoShowDone.load(), c.autoShowDone) << c.name;
    }
}

// ---- real processes: copies of this test program under a unique name play the instances ----

// With BRINDLE_TEST_INSTANCE_RUNTIME set, this program is not a test run but one copy of the
// program's instance logic: it decides, and as the instance it logs every message it receives to
// "<runtime>/log" and ends on KILL.
int RunAsInstanceRole(const std::string& runtime, int argc, char** argv) {
    // The real services are given this program's file name and a "companion" path next to it. The
    // companion test below puts its script there.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    SystemInstanceServices services(runtime, fs::path(self).filename().string(),
                                    fs::path(self).parent_path() / "companion");
    std::vector<std::string> args(argv + 1, argv + argc);
    MainShared shared;
    // A copy that ends exits with 0 and never opens a mailbox.
    if (RunInstanceLogic(args, services, shared) == InstanceOutcome::EndProcess)
        return 0;
    std::atomic<bool> killed{false};
    InstanceListener listener;
    // Each received message is appended to the log as message and code in hex. Kill sets killed,
    // which ends the wait loop below.
    bool listening = listener.Start(runtime, [&](const InstanceMessage& m) {
        std::ofstream(runtime + "/log", std::ios::app)
            << std::hex << m.message << " " << m.wParam << "\n";
        if (m.message == kMessageKill && m.wParam == kCodeKill)
            killed = true;
        return int64_t{1};
    });
    // Written whole, then renamed: the test reads it as soon as the name appears.
    std::ofstream(runtime + "/ready.part")
        << (listening ? "listening" : "no mailbox") << " " << shared.autoShowDone.load();
    fs::rename(runtime + "/ready.part", runtime + "/ready");
    // The loop checks the flag every 5 ms until a Kill arrives.
    while (!killed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    listener.Stop();
    // Exit code 3 sets a copy that ran as the instance and was killed apart from one that ended at
    // once with 0.
    return 3; // the exit sequence ran
}

// This global object is constructed during static initialisation, before the test framework
// starts. In a spawned copy it rebuilds argv from /proc/self/cmdline and leaves through _Exit with
// the role's code, so no tests run and no static destructors run. In a normal test run the
// variable is unset and it does nothing.
struct RoleDispatch {
    RoleDispatch() {
        const char* runtime = std::getenv("BRINDLE_TEST_INSTANCE_RUNTIME");
        if (!runtime)
            return;
        std::ifstream cmdline("/proc/self/cmdline");
        std::vector<std::string> parts;
        // The entries in cmdline are separated by NUL bytes. The first entry is the program path,
        // which the role skips.
        for (std::string part; std::getline(cmdline, part, '\0');)
            parts.push_back(part);
        std::vector<char*> argv;
        for (std::string& p : parts)
            argv.push_back(p.data());
        std::_Exit(RunAsInstanceRole(runtime, static_cast<int>(argv.size()), argv.data()));
    }
} roleDispatch;

// The test program is copied to BrindleInst plus the test's own process id, so a lookup by name
// finds only the copies started by this run. The "run" folder is their shared runtime.
class InstanceProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = folder_ / ("BrindleInst" + std::to_string(getpid()));
        fs::copy_file("/proc/self/exe", program_);
        fs::create_directories(folder_ / "run");
    }
    void TearDown() override {
        // Any child still listed here is killed and reaped. Wait removes the ones it has already
        // collected.
        for (pid_t pid : started_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t Start(std::vector<std::string> args) {
        std::vector<char*> argv{program_.data()};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child's environment holds only this one variable.
        std::vector<std::string> env{"BRINDLE_TEST_INSTANCE_RUNTIME=" + Runtime()};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), envp.data()),
                  0);
        started_.push_back(pid);
        return pid;
    }
    // Another program under the same file name (a copy of sleep in another folder), no mailbox.
    pid_t StartNamesake() {
        fs::create_directories(folder_ / "other");
        // The namesake shares the copies' file name but lives in another folder. It is a copy of
        // sleep with a 60-second argument and has no mailbox.
        const std::string namesake = folder_ / "other" / fs::path(program_).filename();
        fs::copy_file("/bin/sleep", namesake);
        fs::permissions(namesake, fs::perms::owner_all);
        char* argv[] = {const_cast<char*>(namesake.c_str()), const_cast<char*>("60"), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, namesake.c_str(), nullptr, nullptr, argv, environ), 0);
        started_.push_back(pid);
        return pid;
    }
    // Exit code, or -1 when it did not end within the bound.
    int Wait(pid_t pid) {
        // Waits up to 1000 times 10 ms. A child that ends from a signal rather than an exit gives
        // -2.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(started_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    std::string ReadWhenThere(const std::string& name) {
        // Waits up to about 10 s for the file to appear. If it never does, the read yields empty
        // text.
        for (int i = 0; i < 1000 && !fs::exists(Runtime() + "/" + name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(Runtime() + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Runtime() const { return folder_ / "run"; }

    TempFolder folder_;
    std::string program_;
    std::vector<pid_t> started_;
};

TEST_F(InstanceProcesses, SecondCopy_wakesFirstAndExitsZero) {
    pid_t first = Start({});
    // With no arguments, the first copy becomes the instance with autoShowDone 0.
    ASSERT_EQ(ReadWhenThere("ready"), "listening 0");
    EXPECT_EQ(Wait(Start({})), 0);
    // The second copy's Open is logged exactly once, as message and code in hex.
    EXPECT_EQ(ReadWhenThere("log"), "5350 4f50454e\n");
    // WNOHANG gives 0 while the child is still running.
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0); // the first one still runs
}

TEST_F(InstanceProcesses, KillInAnyCase_endsFirstAndExitsZero) {
    pid_t first = Start({"/Start"});
    ASSERT_EQ(ReadWhenThere("ready"), "listening 1");
    // A lowercase /kill ends the second copy with 0. The first copy gets Kill and exits with 3.
    EXPECT_EQ(Wait(Start({"/kill"})), 0);
    EXPECT_EQ(Wait(first), 3);
    EXPECT_EQ(ReadWhenThere("log"), "4d4b 4c4c494b\n");
}

TEST_F(InstanceProcesses, NamesakeWithLowerId_secondCopyAndKillReachTheInstance) {
    const pid_t namesake = StartNamesake();
    pid_t first = Start({});
    ASSERT_EQ(ReadWhenThere("ready"), "listening 0");
    // The test depends on the namesake coming earlier in the list, which needs the lower id.
    ASSERT_LT(namesake, first) << "process ids wrapped around; the namesake must come first";
    EXPECT_EQ(Wait(Start({})), 0);
    EXPECT_EQ(Wait(Start({"/KILL"})), 0);
    EXPECT_EQ(Wait(first), 3);
    EXPECT_EQ(ReadWhenThere("log"), "5350 4f50454e\n4d4b 4c4c494b\n");
    // Trying the namesake did it no harm, and it is still running.
    EXPECT_EQ(waitpid(namesake, nullptr, WNOHANG), 0); // the namesake was left alone
}

TEST_F(InstanceProcesses, KillWithNoneRunning_startsAsInstanceAndStartsCompanion) {
    const std::string marker = folder_ / "companion-ran";
    // The companion script creates the marker file. It sits next to program_, where the role looks
    // for it.
    std::ofstream(folder_ / "companion") << "#!/bin/sh\ntouch '" << marker << "'\n";
    fs::permissions(folder_ / "companion", fs::perms::owner_all);
    // /KILL with no copy running falls through to a normal start as the instance, and that start
    // launches the companion.
    Start({"/KILL"});
    EXPECT_EQ(ReadWhenThere("ready"), "listening 0");
    // Waits up to about 5 s, because the companion runs on its own.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));
}

} // namespace
} // namespace brindle
