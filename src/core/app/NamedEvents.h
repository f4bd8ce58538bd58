// The 210 named events of the running instance, "Keyweave_Event_<uid>_Main_01" to "..._210":
// POSIX named semaphores created at start and closed and removed at exit. The user id keeps the
// instances of different users apart. Nothing in the program waits
// on them; outside tools may look for them to tell that an instance runs.
#pragma once

#include <semaphore.h>
#include <string>
#include <thread>
#include <vector>

namespace brindle {

class NamedEvents {
public:
    static constexpr int kCount = 210;

    NamedEvents() = default;
    ~NamedEvents();
    NamedEvents(const NamedEvents&) = delete;
    NamedEvents& operator=(const NamedEvents&) = delete;

    // Creates the events that can be created; the number created.
    int Create();
    // Creates them on a thread of their own: some 2,000 system calls (each named semaphore is a
    // file in /dev/shm, written, mapped, linked and unlinked) that nothing at start waits for.
    void CreateInBackground();
    // Waits for the background creation; the number created.
    int Wait();
    // Closes and removes every event this object created, after the background creation has
    // ended. Safe to call more than once.
    void Close();

    // "/Keyweave_Event_<uid>_Main_%02d" with n = 1..210, for this process's user or `uid`.
    static std::string Name(int number);
    static std::string Name(int number, unsigned long uid);

private:
    std::vector<std::pair<sem_t*, std::string>> events_;
    std::thread creating_;
};

} // namespace brindle
