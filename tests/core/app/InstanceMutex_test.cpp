/*
 * Tests a single-holder lock kept as a fixed-name file inside a given folder. The first
 * OpenOrCreate gets Created and holds the lock; any other opener gets Existed while the lock is
 * held. Close removes the file, and a holder killed outright frees the lock without running any
 * code. A folder that is empty or missing gives Failed, and nothing is held.
 */
#include "core/app/InstanceMutex.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

namespace brindle {
namespace {

using testing::TempFolder;

TEST(InstanceMutex, SecondOpenWhileHeld_existsUntilClosed) {
    TempFolder folder;
    InstanceMutex first(folder.Path());
    InstanceMutex second(folder.Path());
    EXPECT_EQ(first.OpenOrCreate(), InstanceMutex::OpenResult::Created);
    // The lock lives at a fixed file name directly under the folder.
    EXPECT_EQ(first.Path(), folder / "QT72R35B");
    EXPECT_EQ(second.OpenOrCreate(), InstanceMutex::OpenResult::Existed);
    EXPECT_FALSE(second.Held());
    first.Close();
    EXPECT_FALSE(std::filesystem::exists(first.Path())); // the holder leaves nothing behind
    // A second Close on a lock that is no longer held does no harm.
    first.Close();
    EXPECT_EQ(second.OpenOrCreate(), InstanceMutex::OpenResult::Created);
    // Once the first holder has closed, the roles swap.
    EXPECT_EQ(first.OpenOrCreate(), InstanceMutex::OpenResult::Existed);
}

TEST(InstanceMutex, HolderKilled_lockIsFreeAgain) {
    TempFolder folder;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child holds the lock in another process, reports the result through the pipe, and then
    // waits until it is killed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceMutex held(folder.Path());
        char c = held.OpenOrCreate() == InstanceMutex::OpenResult::Created ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    InstanceMutex mine(folder.Path());
    // The lock counts as held across processes while the child is alive.
    EXPECT_EQ(mine.OpenOrCreate(), InstanceMutex::OpenResult::Existed);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The child was SIGKILLed and reaped, so it never ran its own cleanup, and the lock is free
    // anyway.
    EXPECT_EQ(mine.OpenOrCreate(), InstanceMutex::OpenResult::Created);
    close(ready[0]);
    close(ready[1]);
}

TEST(InstanceMutex, UnusableFolder_failsWithoutHolding) {
    InstanceMutex none("");
    EXPECT_EQ(none.OpenOrCreate(), InstanceMutex::OpenResult::Failed);
    InstanceMutex missing("/nonexistent-brindle-folder");
    EXPECT_EQ(missing.OpenOrCreate(), InstanceMutex::OpenResult::Failed);
    EXPECT_FALSE(missing.Held());
}

} // namespace
} // namespace brindle
