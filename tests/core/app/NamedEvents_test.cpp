/*
 * Checks the per-user names of the program's kCount named semaphores. It also checks that creating
 * them succeeds while another user's set exists, that background creation can be waited for, and
 * that Close removes them.
 */
#include "core/app/NamedEvents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace brindle {
namespace {

TEST(NamedEvents, NamesCarryTheUserId_soAnotherUsersInstanceDoesNotBlockOurs) {
    // The number is padded to two digits, so 1 becomes 01 while 210 stays 210; the uid comes
    // before Main.
    EXPECT_EQ(NamedEvents::Name(1, 1000), "/Keyweave_Event_1000_Main_01");
    EXPECT_EQ(NamedEvents::Name(210, 0), "/Keyweave_Event_0_Main_210");
    EXPECT_EQ(NamedEvents::Name(7), NamedEvents::Name(7, getuid()));

    // Another user's running instance holds its own 210 names; ours are all different.
    const unsigned long stranger = getuid() + 4242;
    std::set<std::string> theirs;
    std::vector<sem_t*> held;
    for (int n = 1; n <= NamedEvents::kCount; ++n) {
        theirs.insert(NamedEvents::Name(n, stranger));
        // The other user's whole set is created up front and kept open in held until the end.
        sem_t* event = sem_open(NamedEvents::Name(n, stranger).c_str(), O_CREAT, 0600, 0);
        ASSERT_NE(event, SEM_FAILED);
        held.push_back(event);
    }
    {
        NamedEvents ours;
        // Create still makes every one of ours, because no name of ours equals one of theirs.
        EXPECT_EQ(ours.Create(), NamedEvents::kCount);
        for (int n = 1; n <= NamedEvents::kCount; ++n)
            EXPECT_EQ(theirs.count(NamedEvents::Name(n)), 0u);
    }
    // Closing ours left theirs alone.
    for (int n = 1; n <= NamedEvents::kCount; ++n) {
        // Flag 0 only opens an existing semaphore, so success shows that ours leaving scope did
        // not unlink theirs.
        sem_t* event = sem_open(NamedEvents::Name(n, stranger).c_str(), 0);
        EXPECT_NE(event, SEM_FAILED) << n;
        if (event != SEM_FAILED)
            sem_close(event);
        sem_close(held[static_cast<size_t>(n - 1)]);
        sem_unlink(NamedEvents::Name(n, stranger).c_str());
    }
}

TEST(NamedEvents, BackgroundCreation_allThereOnceWaitedForAndGoneAfterClose) {
    NamedEvents events;
    events.CreateInBackground();
    EXPECT_EQ(events.Wait(), NamedEvents::kCount);
    for (int n : {1, 105, NamedEvents::kCount}) {
        sem_t* event = sem_open(NamedEvents::Name(n).c_str(), 0);
        ASSERT_NE(event, SEM_FAILED) << n;
        sem_close(event);
    }
    // Creation is started again and closed at once; after Close no name is left, even with that
    // creation under way.
    events.CreateInBackground(); // the exit sequence can run while they are still being made
    events.Close();
    for (int n = 1; n <= NamedEvents::kCount; ++n)
        EXPECT_EQ(sem_open(NamedEvents::Name(n).c_str(), 0), SEM_FAILED) << n;
}

} // namespace
} // namespace brindle
