/*
 * Tests a listener that serves one socket per process id inside a shared mailbox folder under a
 * runtime folder, together with DeliverInstanceMessage, which sends a message to that socket and
 * returns the handler's 64-bit answer, or nothing when no delivery is possible. Listeners in the
 * same runtime share the folder. It is created with mode 0700 and removed only when the last
 * listener stops. Only Open and Kill requests reach the handler; other well-formed messages are
 * answered with 0, and malformed connections are closed without an answer.
 */
#include "core/app/InstanceListener.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"

namespace brindle {
namespace {

using testing::TempFolder;

// A well-formed Open request with lParam 0, used wherever only the answering listener matters.
constexpr InstanceMessage kOpen = {kMessageOpen, kCodeOpen, 0};

TEST(InstanceListener, Delivery_handlerSeesMessageAndSenderGetsAnswer) {
    TempFolder runtime;
    InstanceListener listener;
    InstanceMessage seen;
    // A negative answer shows that the sign of the 64-bit value survives the trip back to the
    // sender.
    ASSERT_TRUE(listener.Start(runtime.Path(), [&](const InstanceMessage& m) {
        seen = m;
        return int64_t{-7};
    }));
    struct stat st {};
    ASSERT_EQ(stat(InstanceListener::MailboxFolder(runtime.Path()).c_str(), &st), 0);
    // Only the owner may enter the mailbox folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto answer = DeliverInstanceMessage(runtime.Path(), getpid(),
                                         {kMessageOpen, kCodeOpen, 0x1122334455667788});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, -7);
    EXPECT_EQ(seen.message, kMessageOpen);
    EXPECT_EQ(seen.wParam, kCodeOpen);
    EXPECT_EQ(seen.lParam, 0x1122334455667788);

    // There is no socket for a process id that is not listening, so the result is empty.
    EXPECT_FALSE(DeliverInstanceMessage(runtime.Path(), getpid() + 100000, {}).has_value());
    // After Stop, the socket file and the folder are both gone, and delivery to this id fails.
    listener.Stop();
    EXPECT_FALSE(std::filesystem::exists(InstanceListener::SocketPath(runtime.Path(), getpid())));
    EXPECT_FALSE(std::filesystem::exists(InstanceListener::MailboxFolder(runtime.Path())));
    EXPECT_FALSE(DeliverInstanceMessage(runtime.Path(), getpid(), {}).has_value());
}

TEST(InstanceListener, GarbageOrSilentSender_ignoredAndListenerKeepsServing) {
    TempFolder runtime;
    InstanceListener listener;
    // The short timeout lets the listener drop the connection that sends nothing without waiting
    // long.
    listener.requestTimeoutMs = 20;
    std::atomic<int> calls{0};
    ASSERT_TRUE(listener.Start(runtime.Path(), [&](const InstanceMessage&) {
        ++calls;
        return int64_t{1};
    }));
    const std::string path = InstanceListener::SocketPath(runtime.Path(), getpid());
    // The listener takes none of these as a message: 0 bytes means a silent sender, and 3 or 17
    // bytes is junk.
    for (int bytes : {0, 3, 17}) {
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy does not add a terminator. The zero-filled address supplies one, as long as the
        // path is shorter than sun_path.
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        char junk[17] = {};
        if (bytes > 0)
            send(fd, junk, bytes, 0);
        char answer[8];
        // recv returns 0 when the peer closes, or -1 on error. Either way, no answer bytes came
        // back.
        EXPECT_LE(recv(fd, answer, sizeof answer, 0), 0) << bytes; // closed without an answer
        close(fd);
    }
    EXPECT_EQ(calls, 0);
    // The listener is still serving after the junk connections, and the handler runs only for this
    // request.
    EXPECT_EQ(DeliverInstanceMessage(runtime.Path(), getpid(), {kMessageKill, kCodeKill, 0}), 1);
    EXPECT_EQ(calls, 1);
}

// Another process may ask only for Open and Kill: the window's own messages sent through the
// mailbox (a second INIT hides the window and resets the tray, 0x1E runs an Apply) and the two
// requests with the wrong code never reach the window.
TEST(InstanceListener, OnlyOpenAndKillReachTheHandler) {
    TempFolder runtime;
    InstanceListener listener;
    std::vector<InstanceMessage> seen;
    ASSERT_TRUE(listener.Start(runtime.Path(), [&](const InstanceMessage& m) {
        seen.push_back(m);
        return int64_t{5};
    }));
    struct Case {
        const char* what;
        InstanceMessage message;
        int64_t answer;
        bool passed;
    };
    const Case cases[] = {
        {"Open", {kMessageOpen, kCodeOpen, 0}, 5, true},
        {"Kill", {kMessageKill, kCodeKill, 3}, 5, true},
        {"a window's own INIT", {0x4D4E, 0x494E4954, 0}, 0, false},
        {"time change (Apply)", {0x1E, 0, 0}, 0, false},
        {"Open with Kill's code", {kMessageOpen, kCodeKill, 0}, 0, false},
        {"Kill with no code", {kMessageKill, 0, 0}, 0, false},
        {"nothing", {0, 0, 0}, 0, false},
    };
    // Each message is delivered and answered. Requests get the handler's 5, refused messages get 0
    // without reaching the handler, and IsInstanceRequest gives the same verdict as the listener.
    for (const Case& c : cases) {
        seen.clear();
        const auto answer = DeliverInstanceMessage(runtime.Path(), getpid(), c.message);
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_EQ(*answer, c.answer) << c.what;
        ASSERT_EQ(seen.size(), c.passed ? 1u : 0u) << c.what;
        EXPECT_EQ(IsInstanceRequest(c.message), c.passed) << c.what;
    }
}

TEST(InstanceListener, LeftoverSocketFile_replacedOnStart) {
    TempFolder runtime;
    std::filesystem::create_directories(InstanceListener::MailboxFolder(runtime.Path()));
    // An ordinary file sits where the socket for id 4242 would go. Start is given that id
    // explicitly.
    std::ofstream(InstanceListener::SocketPath(runtime.Path(), 4242)) << "stale";
    InstanceListener listener;
    ASSERT_TRUE(listener.Start(
        runtime.Path(), [](const InstanceMessage&) { return int64_t{5}; }, 4242));
    EXPECT_EQ(DeliverInstanceMessage(runtime.Path(), 4242, kOpen), 5);
}

TEST(InstanceListener, TwoInstances_folderStaysUntilTheLastStops) {
    TempFolder runtime;
    // Each listener answers with its own fixed value, which shows which one took a delivery.
    auto answer = [](int64_t value) { return [value](const InstanceMessage&) { return value; }; };
    InstanceListener first, second;
    ASSERT_TRUE(first.Start(runtime.Path(), answer(1), 4242));
    ASSERT_TRUE(second.Start(runtime.Path(), answer(2), 4243));
    // The first listener stops while the second is still registered, so the folder must stay and
    // the second must still answer.
    first.Stop();
    EXPECT_EQ(DeliverInstanceMessage(runtime.Path(), 4243, kOpen), 2);
    second.Stop();
    EXPECT_FALSE(std::filesystem::exists(InstanceListener::MailboxFolder(runtime.Path())));
    // Once the folder is gone, the next Start creates it again.
    ASSERT_TRUE(first.Start(runtime.Path(), answer(3), 4242)); // and it is made again
    EXPECT_EQ(DeliverInstanceMessage(runtime.Path(), 4242, kOpen), 3);
}

TEST(InstanceListener, MailboxFolderOpenToOthers_deliveryRefused) {
    TempFolder runtime;
    InstanceListener listener;
    ASSERT_TRUE(listener.Start(runtime.Path(), [](const InstanceMessage&) { return int64_t{1}; }));
    // With the folder opened up to everyone, the sender refuses to deliver even though the
    // listener is still running.
    chmod(InstanceListener::MailboxFolder(runtime.Path()).c_str(), 0777);
    EXPECT_FALSE(DeliverInstanceMessage(runtime.Path(), getpid(), {}).has_value());
}

} // namespace
} // namespace brindle
