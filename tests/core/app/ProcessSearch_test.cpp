/*
 * Checks finding processes by the file name of their executable, first on a fake /proc tree of exe
 * links, then on a real spawned child. Matching ignores case and compares the whole file name. It
 * skips the excluded id and processes of other users.
 */
#include "core/app/ProcessSearch.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

extern char** environ;

namespace brindle {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A fake /proc: one folder per process id with an exe link to the named file.
void AddProcess(const TempFolder& proc, int pid, const std::string& exe) {
    fs::create_directories(proc / std::to_string(pid));
    // create_symlink does not need the target to exist, so these links point at paths that are not
    // there.
    fs::create_symlink(exe, proc / (std::to_string(pid) + "/exe"));
}

TEST(ProcessSearch, FakeProcTree_findsLowestMatchingIdIgnoringCase) {
    TempFolder proc;
    AddProcess(proc, 300, "/usr/lib/brindle/Brindle");
    AddProcess(proc, 25, "/opt/other/brindle-helper");
    // A deleted executable's link ends in " (deleted)"; the expected 120 shows that this suffix is
    // ignored and that case does not matter.
    AddProcess(proc, 120, "/home/u/copy/BRINDLE (deleted)");
    AddProcess(proc, 7, "/usr/bin/bash");
    // A non-numeric entry such as self must be skipped.
    fs::create_directories(proc / "self");
    ProcessSearchOptions options;
    options.procRoot = proc.Path();
    EXPECT_EQ(FindProcessByFileName("brindle", options), 120);
    // brindle-helper is left out because the name must match whole, not as a prefix; ids come back
    // in ascending order.
    EXPECT_EQ(FindProcessesByFileName("brindle", options), (std::vector<pid_t>{120, 300}));
    EXPECT_EQ(FindProcessByFileName("BASH", options), 7);
    EXPECT_EQ(FindProcessByFileName("brindle-kbdsim", options), 0);
    EXPECT_EQ(FindProcessByFileName("", options), 0);

    options.excludePid = 120; // the caller itself never counts
    EXPECT_EQ(FindProcessByFileName("brindle", options), 300);
    // The fake folders belong to the test's user, so asking for another uid finds none.
    options.uid = getuid() + 1; // another user's processes are never seen
    EXPECT_EQ(FindProcessByFileName("brindle", options), 0);
}

TEST(ProcessSearch, RealChildProcess_foundByItsFileNameButNeverSelf) {
    TempFolder folder;
    const std::string program = folder / "BrindleProbeSleeper";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(FindProcessByFileName("brindleprobesleeper"), child);
    kill(child, SIGKILL);
    // Reaping the child removes its /proc entry, after which the search finds nothing.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(FindProcessByFileName("brindleprobesleeper"), 0);

    const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    // The default options exclude the calling process, so the test's own executable is never
    // returned as itself.
    EXPECT_NE(FindProcessByFileName(self), getpid());
}

} // namespace
} // namespace brindle
