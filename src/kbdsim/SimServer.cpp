/*
 * Runs the virtual keyboard as a UNIX SOCK_SEQPACKET server. Start binds the socket and starts one
 * thread in Run, which polls a wake pipe, the listening socket and every client. Receive decodes
 * each message: control lines go to RunCommandLocked and get output pieces and an exit status
 * back, while reports go to the keyboard model and its answer is sent at once or queued in
 * pending_ with a due time. mutex_ guards the client list, pending answers, the attach state and
 * the save timer, which Run, Accept, Receive and RunCommand all share. Stop joins the thread
 * before saving and closing.
 */
#include "kbdsim/SimServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace brindle {

namespace {

// Each report pushes saveAt_ this far ahead, so a run of reports less than 50 ms apart is saved
// once, 50 ms after the last one.
constexpr int kSaveIdleMs = 50; // memory is saved once a burst of writes has settled

// The 16-bit codes sent as consumer reports by the profile-key, bank-key and backlight commands.
constexpr uint16_t kConsumerProfileChanged = 0x0401;
constexpr uint16_t kConsumerBankToggle = 0x02FF;
constexpr uint16_t kConsumerBacklightOn = 0x1811;
constexpr uint16_t kConsumerBacklightOff = 0x1810;

// The last stretch before a delayed answer is due is waited for by polling without sleeping: a
// sleeping processor wakes for a timer some tens of microseconds late (more in a virtual
// machine), which would add to every modelled latency.
constexpr auto kAnswerSpin = std::chrono::microseconds(200);

// When the host sent the message just received, on the steady clock: the socket stamps each
// message as it is sent (on the real-time clock), so the modelled latency counts from the
// host's send, as it does on the wire, not from when this thread got round to reading it.
std::chrono::steady_clock::time_point SentAt(msghdr& header) {
    const auto now = std::chrono::steady_clock::now();
    // Only a well-formed SCM_TIMESTAMPNS entry is used; with none, the message counts as sent now.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS ||
            c->cmsg_len < CMSG_LEN(sizeof(timespec)))
            continue;
        timespec sent{}, real{};
        std::memcpy(&sent, CMSG_DATA(c), sizeof(sent));
        ::clock_gettime(CLOCK_REALTIME, &real);
        const auto age = std::chrono::seconds(real.tv_sec - sent.tv_sec) +
                         std::chrono::nanoseconds(real.tv_nsec - sent.tv_nsec);
        // A clock step makes the stamp meaningless; then the message counts as just sent.
        if (age < std::chrono::nanoseconds::zero() || age > std::chrono::seconds(1))
            return now;
        // The age measured on the real-time clock is carried over to the steady clock: a stamp 3
        // ms old gives now minus 3 ms, so a 5 ms delay falls due 2 ms after the read.
        return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
    }
    return now;
}

constexpr const char* kCommandHelp =
    "commands: plug | unplug | profile-key N | bank-key | backlight on|off |\n"
    "  fault drop N|echo N|status ff|fe N|delay MS [N]|delay-every K MS|\n"
    "  plain-answers|unplug-after N|clear |\n"
    "  dump settings|lighting|colours|keytable P|factory|macros|bank | log | clear-log\n";

bool FillAddress(sockaddr_un& address, const std::string& path) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The length must leave room for the terminating zero that the memset already put in sun_path.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool SomeoneListens(const std::string& path) {
    sockaddr_un address;
    if (!FillAddress(address, path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // connect succeeds only when a process is listening; a leftover socket file with no listener
    // is refused, so Start may remove it.
    const bool listens = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return listens;
}

// A count in decimal or 0x-hexadecimal, within [low, high].
bool ParseNumber(const std::string& text, long low, long high, long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal or a 0x prefix: "0x10" gives 16. Trailing text fails, so "5x" is
    // rejected, as is any value outside [low, high].
    value = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && end != nullptr && *end == '\0' && value >= low && value <= high;
}

void HexDump(const std::vector<uint8_t>& bytes, std::string& out) {
    char text[32];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Sixteen bytes per line, each line opened by its offset: 20 bytes give "0000:" with 16
        // bytes, then "0010:" with 4. Empty input writes nothing.
        if (i % 16 == 0) {
            std::snprintf(text, sizeof(text), "%s%04zx:", i == 0 ? "" : "\n", i);
            out += text;
        }
        std::snprintf(text, sizeof(text), " %02x", bytes[i]);
        out += text;
    }
    if (!bytes.empty())
        out += '\n';
}

} // namespace

SimServer::SimServer(VirtualKeyboard& keyboard, std::string socketPath)
    : keyboard_(keyboard), socketPath_(std::move(socketPath)) {}

SimServer::~SimServer() {
    Stop();
}

bool SimServer::Start(std::string* problem) {
    // Every failure closes the listening socket already made, so a failed Start leaves no
    // descriptor behind.
    auto fail = [&](const std::string& text) {
        if (problem != nullptr)
            *problem = text;
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        return false;
    };
    if (thread_.joinable())
        return fail("the virtual keyboard already runs");
    sockaddr_un address;
    if (!FillAddress(address, socketPath_))
        return fail("socket path too long or empty: " + socketPath_);
    // Checked before the unlink so that a keyboard that is already running keeps its socket file.
    if (SomeoneListens(socketPath_))
        return fail("a virtual keyboard already listens on " + socketPath_);
    ::unlink(socketPath_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return fail(std::string("cannot create a socket: ") + std::strerror(errno));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd_, 16) != 0)
        return fail("cannot listen on " + socketPath_ + ": " + std::strerror(errno));
    // The wake pipe is non-blocking at both ends: Run drains it without blocking, and Wake never
    // blocks on a full pipe.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    // Reset so that a server stopped once can be started again.
    stopping_ = false;
    {
        std::lock_guard lock(mutex_);
        // A newly started keyboard is plugged in.
        attached_ = true;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SimServer::Stop() {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    Wake();
    // Joined before anything is closed, so Run never polls a descriptor that has been closed or
    // reused.
    thread_.join();
    // Saved while the socket still accepts: a keyboard started once this one stops listening
    // must load what this one held.
    keyboard_.SaveIfChanged();
    std::lock_guard lock(mutex_);
    for (const Client& c : clients_)
        ::close(c.fd);
    clients_.clear();
    pending_.clear();
    ::close(listenFd_);
    listenFd_ = -1;
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
    ::unlink(socketPath_.c_str());
}

void SimServer::Wake() {
    const uint8_t byte = 1;
    // When the pipe is full the write fails, but the pipe is then already readable, so Run still
    // wakes.
    [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
}

bool SimServer::Attached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

size_t SimServer::ClientCount() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

void SimServer::Run() {
    // Delayed answers model a latency of a few ms; the default 50 us timer slack would add to
    // every one of them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<pollfd> fds;
    std::vector<Client> polled;
    while (!stopping_) {
        // Delayed answers model the keyboard's latency (a few ms), so the wait is kept to the
        // microsecond rather than rounded up to whole milliseconds.
        bool timed = false;
        bool answerDue = false;
        Clock::duration timeout{};
        {
            // The lock covers only the bookkeeping; the wait below runs unlocked so that
            // RunCommand from other threads is not held up.
            std::lock_guard lock(mutex_);
            const Clock::time_point now = Clock::now();
            // Delayed answers whose time has come.
            while (!pending_.empty() && pending_.front().due <= now) {
                const PendingAnswer answer = std::move(pending_.front());
                pending_.pop_front();
                for (const Client& c : clients_)
                    if (c.id == answer.client)
                        SendLocked(c.fd, answer.message);
            }
            if (saveDue_ && saveAt_ <= now) {
                saveDue_ = false;
                keyboard_.SaveIfChanged();
            }
            // The timeout becomes the earliest of the next answer's due time and the save time,
            // never negative. With neither, ppoll waits with no timeout until a socket or the wake
            // pipe stirs.
            auto until = [&](Clock::time_point t) {
                const Clock::duration wait = std::max<Clock::duration>(t - now, {});
                timeout = timed ? std::min(timeout, wait) : wait;
                timed = true;
            };
            answerDue = !pending_.empty();
            if (answerDue)
                until(pending_.front().due);
            if (saveDue_)
                until(saveAt_);
            // A copy, so poll and the loop below see a fixed list while Accept and Receive may
            // change clients_.
            polled = clients_;
        }
        fds.clear();
        // Fixed layout: fds[0] is the wake pipe, fds[1] the listening socket, and client i sits at
        // fds[i + 2].
        fds.push_back({wakePipe_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (const Client& c : polled)
            fds.push_back({c.fd, POLLIN, 0});
        timespec wait{};
        if (timed) {
            // Sleep until shortly before a delayed answer is due, then poll until it is.
            if (answerDue)
                timeout = timeout > kAnswerSpin ? timeout - kAnswerSpin : Clock::duration{};
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
            wait.tv_sec = static_cast<time_t>(ns / 1000000000);
            wait.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        const int ready = ::ppoll(fds.data(), fds.size(), timed ? &wait : nullptr, nullptr);
        // Any ppoll error other than EINTR ends the thread, and with it all service.
        if (ready < 0 && errno != EINTR)
            break;
        // A timeout or an interrupt goes straight back to sending due answers and saving.
        if (ready <= 0)
            continue;
        if (fds[0].revents != 0) {
            uint8_t drain[64];
            while (::read(wakePipe_[0], drain, sizeof(drain)) > 0) {
            }
        }
        if (fds[1].revents & POLLIN)
            Accept();
        for (size_t i = 0; i < polled.size(); ++i) {
            const short events = fds[i + 2].revents;
            if (events == 0)
                continue;
            // Receive returns false when the peer has closed or the read failed; the client is
            // then closed like one that hung up.
            if ((events & POLLIN) && Receive(polled[i]))
                continue;
            if (events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
                std::lock_guard lock(mutex_);
                // Looked up by id rather than by position or descriptor, since clients_ may have
                // changed since the copy was taken.
                auto it = std::find_if(clients_.begin(), clients_.end(),
                                       [&](const Client& c) { return c.id == polled[i].id; });
                if (it != clients_.end()) {
                    ::close(it->fd);
                    clients_.erase(it);
                }
            }
        }
    }
}

void SimServer::Accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A client that stops reading must not stall the keyboard for everybody else.
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    const int stamp = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof(stamp));
    std::lock_guard lock(mutex_);
    // Ids only grow, so a pending answer never reaches a later client that got the same
    // descriptor.
    clients_.push_back({fd, nextClientId_++});
    // Every new client first learns whether the keyboard is attached.
    const uint8_t state = attached_ ? 1 : 0;
    SendLocked(fd, EncodeSimMessage(SimMessageType::kDeviceState, SimInterface::kNone,
                                    std::span<const uint8_t>(&state, 1)));
}

bool SimServer::Receive(const Client& client) {
    uint8_t buffer[kSimMaxMessage];
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(timespec))];
    iovec io{buffer, sizeof(buffer)};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    // MSG_DONTWAIT so that a spurious wake-up cannot block the loop; EAGAIN and EINTR keep the
    // client.
    const ssize_t n = ::recvmsg(client.fd, &header, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0)
        return false;
    const auto message = DecodeSimMessage(std::span<const uint8_t>(buffer, size_t(n)));
    // Undecodable messages are ignored but the client stays connected.
    if (!message)
        return true; // not ours: ignored
    std::lock_guard lock(mutex_);
    if (message->type == SimMessageType::kControl) {
        std::string line(message->body.begin(), message->body.end());
        std::istringstream words(line);
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w);
        std::string out;
        const uint8_t status = static_cast<uint8_t>(RunCommandLocked(args, out));
        // Output is sent in pieces of at most kSimMaxBody bytes: 40000 bytes go out as 16384,
        // 16384 and 7232, followed always by one kControlDone with the status byte.
        for (size_t at = 0; at < out.size(); at += kSimMaxBody) {
            const size_t piece = std::min(kSimMaxBody, out.size() - at);
            SendLocked(
                client.fd,
                EncodeSimMessage(SimMessageType::kControlOutput, SimInterface::kNone,
                                 std::span<const uint8_t>(
                                     reinterpret_cast<const uint8_t*>(out.data()) + at, piece)));
        }
        SendLocked(client.fd, EncodeSimMessage(SimMessageType::kControlDone, SimInterface::kNone,
                                               std::span<const uint8_t>(&status, 1)));
        return true;
    }
    // Control commands above run whether or not the keyboard is attached; reports only when it is.
    if (message->type != SimMessageType::kReport || !attached_)
        return true; // a keyboard that is not plugged in receives nothing
    const KeyboardReaction reaction = keyboard_.HandleReport(message->iface, message->body);
    saveDue_ = true;
    saveAt_ = Clock::now() + std::chrono::milliseconds(kSaveIdleMs);
    if (reaction.answer) {
        auto answer = EncodeSimMessage(SimMessageType::kReport, SimInterface::kControl,
                                       std::span<const uint8_t>(*reaction.answer));
        // The keyboard answers in order: an answer due at once still waits behind a late one.
        if ((reaction.delayMs > 0 || !pending_.empty()) && !reaction.leave)
            pending_.push_back({SentAt(header) + std::chrono::milliseconds(reaction.delayMs),
                                client.id, std::move(answer)});
        else
            SendLocked(client.fd, answer);
    }
    if (reaction.leave)
        SetAttachedLocked(false);
    return true;
}

bool SimServer::SendLocked(int fd, const std::vector<uint8_t>& message) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; success means the whole message went
    // out in one send.
    return ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(message.size());
}

void SimServer::BroadcastLocked(const std::vector<uint8_t>& message) {
    for (const Client& c : clients_)
        SendLocked(c.fd, message);
}

void SimServer::SetAttachedLocked(bool attached) {
    // No change means no broadcast, so clients never see the same state twice in a row.
    if (attached_ == attached)
        return;
    attached_ = attached;
    if (!attached)
        pending_.clear(); // answers of a keyboard that left never arrive
    const uint8_t state = attached ? 1 : 0;
    BroadcastLocked(EncodeSimMessage(SimMessageType::kDeviceState, SimInterface::kNone,
                                     std::span<const uint8_t>(&state, 1)));
}

bool SimServer::NotifyLocked(uint16_t consumerCode, std::string& out) {
    if (!attached_) {
        out += "the keyboard is unplugged\n";
        return false;
    }
    // Report id, then the code low byte first: 0x1811 becomes {3, 0x11, 0x18}.
    const uint8_t report[3] = {kSimConsumerReportId, static_cast<uint8_t>(consumerCode & 0xFF),
                               static_cast<uint8_t>(consumerCode >> 8)};
    BroadcastLocked(EncodeSimMessage(SimMessageType::kReport, SimInterface::kConsumer, report));
    return true;
}

// Takes the lock itself, so it must not be called with mutex_ held; output is appended to what the
// caller already had.
int SimServer::RunCommand(const std::string& line, std::string* output) {
    std::istringstream words(line);
    std::vector<std::string> args;
    for (std::string w; words >> w;)
        args.push_back(w);
    std::string out;
    int status;
    {
        std::lock_guard lock(mutex_);
        status = RunCommandLocked(args, out);
    }
    if (output != nullptr)
        *output += out;
    return status;
}

int SimServer::RunCommandLocked(const std::vector<std::string>& args, std::string& out) {
    // Exit statuses: 0 done, 1 refused because the keyboard is unplugged, 2 bad usage with the
    // help text added.
    constexpr int kOk = 0, kFailed = 1, kUsage = 2;
    auto usage = [&](const std::string& why) {
        out += why + "\n" + kCommandHelp;
        return kUsage;
    };
    if (args.empty())
        return usage("no command");
    const std::string& name = args[0];
    const size_t argc = args.size();
    long value = 0;

    if (name == "plug" || name == "unplug") {
        if (argc != 1)
            return usage(name + " takes no argument");
        // Setting the state it already has does nothing.
        SetAttachedLocked(name == "plug");
        return kOk;
    }
    if (name == "profile-key") {
        if (argc != 2 || !ParseNumber(args[1], 0, kProfileCount - 1, value))
            return usage("profile-key needs a profile 0, 1 or 2");
        if (!attached_) {
            out += "the keyboard is unplugged\n";
            return kFailed;
        }
        keyboard_.SwitchProfile(static_cast<uint8_t>(value));
        saveDue_ = true;
        // The save falls due at once rather than after the idle time, and Wake makes Run notice it
        // without waiting for its current timeout.
        saveAt_ = Clock::now();
        Wake();
        return NotifyLocked(kConsumerProfileChanged, out) ? kOk : kFailed;
    }
    if (name == "bank-key") {
        if (argc != 1)
            return usage("bank-key takes no argument");
        return NotifyLocked(kConsumerBankToggle, out) ? kOk : kFailed;
    }
    if (name == "backlight") {
        if (argc != 2 || (args[1] != "on" && args[1] != "off"))
            return usage("backlight needs on or off");
        return NotifyLocked(args[1] == "on" ? kConsumerBacklightOn : kConsumerBacklightOff, out)
                   ? kOk
                   : kFailed;
    }
    if (name == "fault") {
        if (argc < 2)
            return usage("fault needs a kind");
        // Starts from the current faults, so each command changes only its own kind and keeps the
        // others.
        KeyboardFaults faults = keyboard_.Faults();
        const std::string& kind = args[1];
        if (kind == "clear" && argc == 2) {
            faults = KeyboardFaults{};
        } else if ((kind == "drop" || kind == "echo") && argc == 3 &&
                   ParseNumber(args[2], 0, 1000000, value)) {
            (kind == "drop" ? faults.dropAnswers : faults.wrongEcho) = static_cast<int>(value);
        } else if (kind == "status" && argc == 4 && (args[2] == "ff" || args[2] == "fe") &&
                   ParseNumber(args[3], 0, 1000000, value)) {
            faults.statusValue = args[2] == "ff" ? kStatusBadRequest : kStatusOutOfRange;
            faults.badStatus = static_cast<int>(value);
        } else if (kind == "delay" && (argc == 3 || argc == 4) &&
                   ParseNumber(args[2], 0, 600000, value)) {
            faults.delayMs = static_cast<int>(value);
            faults.delayCount = -1;
            faults.delayEvery = 1;
            if (argc == 4) {
                if (!ParseNumber(args[3], 0, 1000000, value))
                    return usage("fault delay MS [N]: N is a count");
                faults.delayCount = static_cast<int>(value);
            }
        } else if (kind == "delay-every" && argc == 4 && ParseNumber(args[2], 1, 1000000, value)) {
            // Every K-th answer late, starting with the next one: a keyboard that is only
            // sometimes slow.
            faults.delayEvery = static_cast<int>(value);
            faults.delayPhase = 0;
            faults.delayCount = -1;
            if (!ParseNumber(args[3], 0, 600000, value))
                return usage("fault delay-every K MS: MS is a count of milliseconds");
            faults.delayMs = static_cast<int>(value);
        } else if (kind == "plain-answers" && argc == 2) {
            faults.plainAnswers = true;
        } else if (kind == "unplug-after" && argc == 3 && ParseNumber(args[2], 0, 1000000, value)) {
            faults.unplugAfter = static_cast<int>(value);
            // A count of 0 detaches at once and stores -1 instead.
            if (value == 0) {
                faults.unplugAfter = -1;
                SetAttachedLocked(false);
            }
        } else {
            return usage("unknown fault: fault drop N|echo N|status ff|fe N|delay MS [N]|"
                         "delay-every K MS|unplug-after N|clear");
        }
        keyboard_.SetFaults(faults);
        return kOk;
    }
    if (name == "dump") {
        if (argc < 2)
            return usage("dump needs an area");
        const std::string& area = args[1];
        // keytable is the one area that takes a profile number; every other area takes no
        // argument.
        if (area == "keytable") {
            if (argc != 3 || !ParseNumber(args[2], 0, kProfileCount - 1, value))
                return usage("dump keytable needs a profile 0, 1 or 2");
            HexDump(keyboard_.KeyTable(static_cast<int>(value)), out);
            return kOk;
        }
        if (argc != 2)
            return usage("dump " + area + " takes no further argument");
        if (area == "settings")
            HexDump(keyboard_.Settings(), out);
        else if (area == "lighting")
            HexDump(keyboard_.Lighting(), out);
        else if (area == "colours")
            HexDump(keyboard_.Colours(), out);
        else if (area == "factory")
            HexDump(keyboard_.FactoryTable(), out);
        else if (area == "macros")
            HexDump(keyboard_.Macros(), out);
        else if (area == "bank")
            HexDump(keyboard_.BankStatus(), out);
        else
            return usage("unknown area: " + area);
        return kOk;
    }
    // log and clear-log with extra arguments fall through to unknown command.
    if (name == "log" && argc == 1) {
        for (const std::string& line : keyboard_.Log())
            out += line + "\n";
        return kOk;
    }
    if (name == "clear-log" && argc == 1) {
        keyboard_.ClearLog();
        return kOk;
    }
    return usage("unknown command: " + name);
}

} // namespace brindle
