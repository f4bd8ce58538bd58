/*
 * Finds hidraw nodes, opens each one, reads its input on a thread per node and writes output
 * reports. Start opens the wake pipe, rescans once and starts the monitor thread, which rescans
 * after rescanInterval or when woken. Each rescan closes nodes that left the scan or died, opens
 * new nodes with their readers, and reports the sorted live interfaces only when they differ from
 * the last report. nodes_ and problem_ are guarded by mutex_, and each Node's io mutex orders its
 * reader's read against Write's drain and write. Stop joins the monitor before it closes the
 * nodes.
 */
#include "hidserv/HidrawBackend.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/hidraw.h>
#include <poll.h>
#include <unistd.h>

#include "hidserv/ReportDescriptor.h"

namespace brindle {

namespace {

constexpr size_t kReadSize = 4096;
static_assert(ReportDescriptor::kMaxSize == HID_MAX_DESCRIPTOR_SIZE);

int DefaultOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    // A failure is returned as a negative errno, which Rescan negates to word the problem.
    return fd >= 0 ? fd : -errno;
}

// "Permission denied" -> "permission denied on /dev/hidraw3".
std::string OpenProblem(int error, const std::string& path) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text + " on " + path;
}

} // namespace

struct HidrawBackend::Node {
    HidInterfaceInfo info;
    int fd = -1;
    // A byte written to the second end wakes the reader's poll and makes the reader return.
    int stopPipe[2] = {-1, -1};
    std::thread reader;
    std::mutex io; // the reader's read against a writer's drain and write
    // The reader sets this when its node fails; Write then skips the node and the next Rescan
    // closes it.
    std::atomic<bool> dead{false};
};

HidrawBackend::HidrawBackend(HidrawOptions options) : options_(std::move(options)) {
    if (!options_.openNode)
        options_.openNode = DefaultOpen;
}

HidrawBackend::~HidrawBackend() {
    Stop();
}

bool HidrawBackend::Start(HidBackendEvents& events) {
    // When the monitor is already running, a second Start returns true and keeps the first events.
    if (monitor_.joinable())
        return true;
    events_ = &events;
    // The pipe is non-blocking so that WakeMonitor never blocks and Monitor can drain it fully.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    stopping_ = false;
    reported_.clear();
    // The first scan runs on the caller's thread, so devices present at start are reported before
    // Start returns.
    Rescan();
    monitor_ = std::thread([this] { Monitor(); });
    return true;
}

void HidrawBackend::Stop() {
    if (!monitor_.joinable())
        return;
    // The flag is set before the wake, so the monitor sees it once its poll returns.
    stopping_ = true;
    WakeMonitor();
    monitor_.join();
    // The nodes are taken out under the lock and closed after the lock is released.
    std::map<std::string, std::unique_ptr<Node>> nodes;
    {
        std::lock_guard lock(mutex_);
        nodes.swap(nodes_);
    }
    for (auto& [name, node] : nodes)
        Close(std::move(node));
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
    // Clearing this makes a later Start report from an empty set.
    reported_.clear();
}

void HidrawBackend::WakeMonitor() {
    const uint8_t byte = 1;
    // The result is ignored, because a full pipe already holds a pending wake-up.
    [[maybe_unused]] const ssize_t n = ::write(wakePipe_[1], &byte, 1);
}

void HidrawBackend::Close(std::unique_ptr<Node> node) {
    const uint8_t byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(node->stopPipe[1], &byte, 1);
    // The reader is joined before its descriptor is closed, so it never polls a closed fd.
    if (node->reader.joinable())
        node->reader.join();
    ::close(node->fd);
    ::close(node->stopPipe[0]);
    ::close(node->stopPipe[1]);
}

std::string HidrawBackend::LastProblem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

std::vector<HidrawBackend::Candidate> HidrawBackend::ScanSysfs(std::string& problem) const {
    return ScanHidrawNodes(options_, problem);
}

void HidrawBackend::Rescan() {
    std::string problem;
    std::vector<Candidate> candidates = ScanSysfs(problem);

    // Nodes that vanished from sysfs or whose reader saw them go away.
    std::vector<std::unique_ptr<Node>> gone;
    std::vector<std::string> goneNames;
    {
        std::lock_guard lock(mutex_);
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            const bool listed =
                std::any_of(candidates.begin(), candidates.end(),
                            [&](const Candidate& c) { return c.name == it->first; });
            // A node is kept only when it is still listed and alive.
            if (listed && !it->second->dead) {
                ++it;
                continue;
            }
            goneNames.push_back(it->first);
            gone.push_back(std::move(it->second));
            it = nodes_.erase(it);
        }
    }
    for (auto& node : gone)
        Close(std::move(node));

    for (const Candidate& c : candidates) {
        {
            std::lock_guard lock(mutex_);
            if (nodes_.count(c.name) != 0)
                continue;
        }
        // A node that just went away is reported absent first; it is tried again next time.
        if (std::find(goneNames.begin(), goneNames.end(), c.name) != goneNames.end())
            continue;
        const int fd = options_.openNode(c.info.path);
        if (fd < 0) {
            // Only the first open failure of a pass is kept as the problem.
            if (problem.empty())
                problem = OpenProblem(-fd, c.info.path);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        auto node = std::make_unique<Node>();
        node->info = c.info;
        node->fd = fd;
        // Without a stop pipe the fd is closed, and the node is tried again on the next rescan.
        if (::pipe2(node->stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(fd);
            continue;
        }
        Node* raw = node.get();
        // The Node keeps one address inside its unique_ptr until Close has joined this thread.
        node->reader = std::thread([this, raw] { ReadLoop(*raw); });
        std::lock_guard lock(mutex_);
        nodes_[c.name] = std::move(node);
    }

    std::vector<HidInterfaceInfo> attached;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, node] : nodes_)
            if (!node->dead)
                attached.push_back(node->info);
        // The default problem applies only when the scan found nothing and nothing else went
        // wrong.
        if (candidates.empty() && problem.empty())
            problem = "no keyboard 0C45:5204 among the hidraw devices";
        problem_ = problem;
    }
    // The nodes are sorted by node number, so the comparison with reported_ does not depend on the
    // map's name order.
    std::sort(attached.begin(), attached.end(),
              [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) { return a.node < b.node; });
    auto same = [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) {
        return a.node == b.node && a.path == b.path && a.collections == b.collections;
    };
    if (attached.size() != reported_.size() ||
        !std::equal(attached.begin(), attached.end(), reported_.begin(), same)) {
        reported_ = attached;
        // No report is sent once Stop has begun.
        if (!stopping_)
            events_->OnDevicesChanged(attached);
    }
}

void HidrawBackend::Monitor() {
    while (!stopping_) {
        pollfd wake{wakePipe_[0], POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(options_.rescanInterval.count()));
        uint8_t drain[64];
        // The loop reads until the pipe is empty, so several wakes lead to a single rescan.
        while (::read(wakePipe_[0], drain, sizeof(drain)) > 0) {
        }
        if (stopping_)
            break;
        Rescan();
    }
}

void HidrawBackend::ReadLoop(Node& node) {
    uint8_t buffer[kReadSize];
    for (;;) {
        pollfd fds[2] = {{node.stopPipe[0], POLLIN, 0}, {node.fd, POLLIN, 0}};
        // With no timeout, the poll ends only for a stop byte, input or an error.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A stop byte is checked first and wins over pending input.
        if (fds[0].revents != 0)
            return; // closed by the monitor or Stop
        if (fds[1].revents & POLLIN) {
            ssize_t n;
            int error;
            {
                std::lock_guard lock(node.io);
                n = ::read(node.fd, buffer, sizeof(buffer));
                // errno is saved inside the lock, before any other call can change it.
                error = errno;
            }
            if (n > 0) {
                // OnInput runs on this reader thread with no lock held.
                events_->OnInput(node.info, buffer, static_cast<size_t>(n));
                continue;
            }
            // EAGAIN after poll reported input means Write's drain took the data first.
            if (n < 0 && (error == EAGAIN || error == EINTR))
                continue; // a writer drained it first
            break;        // 0 bytes, ENODEV, EIO, ...: the node is gone
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            break;
    }
    // The next Rescan closes the node and reports it absent, and the same pass does not reopen it.
    node.dead = true;
    WakeMonitor();
}

// Returns 1 only when the whole report went to a live node with that id, and 0 otherwise,
// including when no node has that id.
int HidrawBackend::Write(uint32_t nodeId, const uint8_t* data, size_t size) {
    // mutex_ is held throughout, so Rescan cannot close the node during the write.
    std::lock_guard lock(mutex_);
    for (auto& [name, node] : nodes_) {
        if (node->info.node != nodeId || node->dead)
            continue;
        std::lock_guard io(node->io);
        // Input still queued from before this request (a late answer to an earlier one) is
        // dropped, so the next report read belongs to this request.
        uint8_t stale[kReadSize];
        // The fd is non-blocking, so the drain stops as soon as nothing is queued.
        while (::read(node->fd, stale, sizeof(stale)) > 0) {
        }
        // hidraw takes the report id as the first byte of every output report.
        const ssize_t n = ::write(node->fd, data, size);
        return n == static_cast<ssize_t>(size) ? 1 : 0;
    }
    return 0;
}

} // namespace brindle
