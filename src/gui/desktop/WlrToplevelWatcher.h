// Follows which window has the focus on a wlroots compositor (sway, labwc, river, Hyprland): the
// compositor lists every toplevel window through zwlr_foreign_toplevel_manager_v1, with its
// application id and its states, "activated" among them, each batch of changes ended by "done".
//
// The watcher has its own connection to $WAYLAND_DISPLAY, whatever Qt itself draws on (offscreen
// or XWayland included), and reads it on the GUI thread through a socket notifier. The compositor
// gives no process ids: the program's own windows are told by their application id.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/desktop/FocusSource.h"

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace brindle {

class WlrToplevelWatcher : public QObject, public FocusSource {
    Q_OBJECT
public:
    // `ownAppIds`: the application ids the program's own windows carry.
    WlrToplevelWatcher(Reports reports, std::vector<std::string> ownAppIds);
    ~WlrToplevelWatcher() override;

    // Connects to $WAYLAND_DISPLAY; false when it is not set, cannot be reached or the compositor
    // does not offer the foreign toplevel list.
    bool Start() override;

    // One toplevel as the compositor last described it. Public for the protocol's listeners.
    struct Toplevel;
    void ToplevelAnnounced(zwlr_foreign_toplevel_handle_v1* handle);
    void ToplevelDone(Toplevel* toplevel);
    void ToplevelClosed(Toplevel* toplevel);
    void ManagerFinished();
    void GlobalAnnounced(wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);

private:
    void ReadEvents();
    void Stop();
    void ReportFocus();

    std::vector<std::string> ownAppIds_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    uint64_t focusedSerial_ = 0; // the activated toplevel last reported, 0 for none
    std::string focusedAppId_;
    bool reported_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace brindle
