/*
 * Runs the instance mailbox on both ends. Start makes the private folder, binds a SOCK_SEQPACKET
 * socket named by pid, and starts a thread in Run. Run polls the listening socket and a wake pipe,
 * and hands each accepted connection to Serve, one at a time. Serve checks the peer's uid and
 * reads one 16-byte request. It passes only Open and Kill to the handler and sends back an 8-byte
 * result. Stop wakes the thread through the pipe, joins it, then removes the socket and folder.
 * DeliverInstanceMessage is the sending side: it checks the folder, connects, checks the peer,
 * sends and reads the answer.
 */
#include "core/app/InstanceListener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/platform/PrivateFolder.h"

namespace brindle {

namespace {

// The answer carries one int64_t result.
constexpr size_t kAnswerSize = 8;

// The memset supplies sun_path's terminating zero, so only paths shorter than sun_path fit.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Each EINTR restarts poll with the full timeout. A timeout or an error gives false; -1 waits
// without limit.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN);
}

// SO_PEERCRED gives the credentials the peer had when it connected.
bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == getuid();
}

// Sets -1, so a second call does nothing.
void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

// Bytes 0–3 hold message, 4–7 wParam and 8–15 lParam, in host byte order. memcpy avoids any
// alignment need on the buffer.
std::array<unsigned char, kInstanceRequestSize>
EncodeInstanceRequest(const InstanceMessage& message) {
    std::array<unsigned char, kInstanceRequestSize> request{};
    std::memcpy(request.data(), &message.message, 4);
    std::memcpy(request.data() + 4, &message.wParam, 4);
    std::memcpy(request.data() + 8, &message.lParam, 8);
    return request;
}

// Anything but exactly 16 bytes, such as 15 or 17, gives nothing.
std::optional<InstanceMessage> DecodeInstanceRequest(std::span<const unsigned char> bytes) {
    if (bytes.size() != kInstanceRequestSize)
        return std::nullopt;
    InstanceMessage message;
    std::memcpy(&message.message, bytes.data(), 4);
    std::memcpy(&message.wParam, bytes.data() + 4, 4);
    std::memcpy(&message.lParam, bytes.data() + 8, 8);
    return message;
}

std::string InstanceListener::MailboxFolder(const std::string& runtimeFolder) {
    return runtimeFolder + "/brindle-instances";
}

std::string InstanceListener::SocketPath(const std::string& runtimeFolder, pid_t pid) {
    return MailboxFolder(runtimeFolder) + "/" + std::to_string(pid);
}

InstanceListener::~InstanceListener() {
    Stop();
}

// Refused while already listening or with no runtime folder. A pid of -1 means this process.
bool InstanceListener::Start(const std::string& runtimeFolder, Handler handler, pid_t pid) {
    if (listenFd_ >= 0 || runtimeFolder.empty())
        return false;
    const std::string folder = MailboxFolder(runtimeFolder);
    const std::string path = SocketPath(runtimeFolder, pid < 0 ? getpid() : pid);
    sockaddr_un address;
    if (!FillAddress(path, address))
        return false;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // An instance that ends removes the folder when its socket was the last one; if that happens
    // between making the folder and binding, the folder is made again.
    bool bound = false;
    // Up to three tries. Only ENOENT (the folder removed under us) tries again; any other bind
    // error ends the loop.
    for (int attempt = 0; attempt < 3 && !bound; ++attempt) {
        if (!MakePrivateFolder(folder))
            break;
        unlink(path.c_str()); // a socket of the same id can only be left over from a dead process
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!bound && errno != ENOENT)
            break;
    }
    if (!bound || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        close(fd);
        unlink(path.c_str());
        rmdir(folder.c_str());
        return false;
    }
    // Members are set only after every step that can fail, so a failed Start leaves Listening()
    // false.
    handler_ = std::move(handler);
    folder_ = folder;
    socketPath_ = path;
    listenFd_ = fd;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // The thread starts last, since Run reads listenFd_ and wakeRead_.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void InstanceListener::Stop() {
    if (listenFd_ < 0)
        return;
    // The byte makes the pipe readable, so Run's poll returns and the thread ends. Descriptors are
    // closed only after the join, so the thread never polls a closed one.
    const char byte = 0;
    (void)!write(wakeWrite_, &byte, 1);
    if (thread_.joinable())
        thread_.join();
    // The socket goes first, because rmdir removes only an empty folder.
    unlink(socketPath_.c_str());
    // Nothing of the instance stays behind: the folder goes with the last socket in it (fails,
    // and stays, while other instances' sockets are there).
    rmdir(folder_.c_str());
    CloseFd(listenFd_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    socketPath_.clear();
    folder_.clear();
}

void InstanceListener::Run() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake is checked before new connections, so one pending at Stop is not served.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Served inline, so the next connection waits up to requestTimeoutMs behind a slow sender.
        Serve(connection);
        close(connection);
    }
}

void InstanceListener::Serve(int connection) {
    if (!PeerIsSameUser(connection) || !WaitReadable(connection, requestTimeoutMs))
        return;
    // One spare byte makes an over-long record arrive as 17 bytes, which decoding rejects, instead
    // of being cut to 16.
    unsigned char request[kInstanceRequestSize + 1];
    // A sender that closed gives 0 bytes, an empty span that decodes as nothing.
    const ssize_t got = recv(connection, request, sizeof request, 0);
    if (got < 0)
        return;
    const auto message =
        DecodeInstanceRequest(std::span<const unsigned char>(request, static_cast<size_t>(got)));
    if (!message)
        return; // short, long or empty: not one of ours
    // Only the two requests a starting copy makes pass; whatever else a process sends (the
    // window's own messages: INIT would hide the window, 0x1E run an Apply) is answered 0 and
    // never reaches the handler.
    int64_t result = 0;
    if (IsInstanceRequest(*message) && handler_)
        result = handler_(*message);
    // MSG_NOSIGNAL makes a sender that already left give an error instead of SIGPIPE.
    unsigned char answer[kAnswerSize];
    std::memcpy(answer, &result, sizeof result);
    (void)!send(connection, answer, sizeof answer, MSG_NOSIGNAL);
}

// Both fields must match: kMessageOpen with kCodeKill is neither request.
std::optional<InstanceRequest> ReadInstanceRequest(const InstanceMessage& message) {
    if (message.message == kMessageOpen && message.wParam == kCodeOpen)
        return InstanceRequest::Open;
    if (message.message == kMessageKill && message.wParam == kCodeKill)
        return InstanceRequest::Kill;
    return std::nullopt;
}

bool IsInstanceRequest(const InstanceMessage& message) {
    return ReadInstanceRequest(message).has_value();
}

std::optional<int64_t> DeliverInstanceMessage(const std::string& runtimeFolder, pid_t pid,
                                              const InstanceMessage& message, int timeoutMs) {
    // With no folder or no real pid there is nobody to reach.
    if (runtimeFolder.empty() || pid <= 0)
        return std::nullopt;
    const std::string folder = InstanceListener::MailboxFolder(runtimeFolder);
    // The mailbox folder must be ours and private, or a stranger could stand in for the instance.
    struct stat st {};
    // lstat makes a link count as no folder. The folder must be ours with no group or other bits:
    // 0700 passes, 0750 does not.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return std::nullopt;
    sockaddr_un address;
    if (!FillAddress(InstanceListener::SocketPath(runtimeFolder, pid), address))
        return std::nullopt;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<int64_t> result;
    const auto request = EncodeInstanceRequest(message);
    // The chain stops at the first failing step (connect, peer check, full 16-byte send, answer in
    // time), and the result then stays empty.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        PeerIsSameUser(fd) &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(kInstanceRequestSize) &&
        WaitReadable(fd, timeoutMs)) {
        // One spare byte makes an answer longer than 8 bytes arrive as 9, which is refused.
        unsigned char answer[kAnswerSize + 1];
        if (recv(fd, answer, sizeof answer, 0) == static_cast<ssize_t>(kAnswerSize)) {
            int64_t value;
            std::memcpy(&value, answer, sizeof value);
            result = value;
        }
    }
    close(fd);
    return result;
}

} // namespace brindle
