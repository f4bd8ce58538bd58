#include "gui/desktop/WlrToplevelWatcher.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <wayland-client.h>

#include <wlr-foreign-toplevel-management-unstable-v1-client.h>

namespace brindle {

// The version this client speaks: 3 added the parent event, which is read and ignored.
constexpr uint32_t kManagerVersion = 3;

struct WlrToplevelWatcher::Toplevel {
    WlrToplevelWatcher* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    uint64_t serial = 0; // never reused, unlike the handle's address
    // What the last "done" made true, and what has arrived since.
    std::string appId, pendingAppId;
    bool activated = false, pendingActivated = false;
};

namespace {

WlrToplevelWatcher::Toplevel* Of(void* data) {
    return static_cast<WlrToplevelWatcher::Toplevel*>(data);
}

const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}, // title
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        Of(data)->pendingAppId = appId != nullptr ? appId : "";
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}, // output_enter
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}, // output_leave
    [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        // Every state the toplevel is in now, as 32-bit values; a state not listed is off.
        bool activated = false;
        const auto* state = static_cast<const uint32_t*>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        Of(data)->pendingActivated = activated;
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*) { Of(data)->owner->ToplevelDone(Of(data)); },
    [](void* data, zwlr_foreign_toplevel_handle_v1*) { Of(data)->owner->ToplevelClosed(Of(data)); },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}, // parent
};

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        static_cast<WlrToplevelWatcher*>(data)->ToplevelAnnounced(handle);
    },
    [](void* data, zwlr_foreign_toplevel_manager_v1*) {
        static_cast<WlrToplevelWatcher*>(data)->ManagerFinished();
    },
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        static_cast<WlrToplevelWatcher*>(data)->GlobalAnnounced(registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {}, // global_remove: the manager is not taken away
};

} // namespace

WlrToplevelWatcher::WlrToplevelWatcher(Reports reports, std::vector<std::string> ownAppIds)
    : FocusSource(std::move(reports)), ownAppIds_(std::move(ownAppIds)) {}

WlrToplevelWatcher::~WlrToplevelWatcher() {
    Stop();
}

bool WlrToplevelWatcher::Start() {
    if (display_ != nullptr)
        return true;
    // Without WAYLAND_DISPLAY the library would try "wayland-0" on its own: not this session's.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0')
        return false;
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr)
        return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The first round trip brings the globals (the manager among them, if offered), the second
    // the toplevels that exist now and their first descriptions.
    if (wl_display_roundtrip(display_) < 0 || manager_ == nullptr ||
        wl_display_roundtrip(display_) < 0) {
        Stop();
        return false;
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    ReportFocus();
    return true;
}

void WlrToplevelWatcher::Stop() {
    notifier_.reset();
    for (const std::unique_ptr<Toplevel>& toplevel : toplevels_)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    toplevels_.clear();
    if (manager_ != nullptr)
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    manager_ = nullptr;
    if (registry_ != nullptr)
        wl_registry_destroy(registry_);
    registry_ = nullptr;
    if (display_ != nullptr)
        wl_display_disconnect(display_);
    display_ = nullptr;
    reported_ = false;
}

void WlrToplevelWatcher::GlobalAnnounced(wl_registry* registry, uint32_t name,
                                         const char* interface, uint32_t version) {
    if (manager_ != nullptr ||
        std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                         std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
}

void WlrToplevelWatcher::ToplevelAnnounced(zwlr_foreign_toplevel_handle_v1* handle) {
    static uint64_t serials = 0;
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->owner = this;
    toplevel->handle = handle;
    toplevel->serial = ++serials;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
    toplevels_.push_back(std::move(toplevel));
}

void WlrToplevelWatcher::ToplevelDone(Toplevel* toplevel) {
    toplevel->appId = toplevel->pendingAppId;
    toplevel->activated = toplevel->pendingActivated;
    // Until the watcher has started, the whole first picture is reported once at its end.
    if (notifier_ != nullptr)
        ReportFocus();
}

void WlrToplevelWatcher::ToplevelClosed(Toplevel* toplevel) {
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    std::erase_if(toplevels_,
                  [toplevel](const std::unique_ptr<Toplevel>& t) { return t.get() == toplevel; });
    if (notifier_ != nullptr)
        ReportFocus();
}

void WlrToplevelWatcher::ManagerFinished() {
    // The compositor lists no more toplevels: nothing more to follow. Reported once the events
    // read with this one are handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            Stop();
            Ended();
        },
        Qt::QueuedConnection);
}

void WlrToplevelWatcher::ReportFocus() {
    // With several seats more than one toplevel may be active: the newest one counts.
    const Toplevel* active = nullptr;
    for (const std::unique_ptr<Toplevel>& toplevel : toplevels_)
        if (toplevel->activated)
            active = toplevel.get();
    const uint64_t serial = active != nullptr ? active->serial : 0;
    const std::string appId = active != nullptr ? active->appId : std::string();
    // A state batch that leaves the same window active (a title change) is no move of focus.
    if (reported_ && serial == focusedSerial_ && appId == focusedAppId_)
        return;
    reported_ = true;
    focusedSerial_ = serial;
    focusedAppId_ = appId;
    FocusedApp app;
    app.appId = appId;
    app.own = !appId.empty() &&
              std::find(ownAppIds_.begin(), ownAppIds_.end(), appId) != ownAppIds_.end();
    Focused(app);
}

void WlrToplevelWatcher::ReadEvents() {
    if (display_ == nullptr)
        return;
    // Events already queued are dispatched first; otherwise the socket is read (a wake-up
    // without data reads nothing and is no error).
    if (wl_display_prepare_read(display_) == 0)
        wl_display_read_events(display_);
    wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    if (display_ != nullptr && wl_display_get_error(display_) != 0) {
        // The compositor went away: nothing more to follow.
        Stop();
        Ended();
    }
}

} // namespace brindle
