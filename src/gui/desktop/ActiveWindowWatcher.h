// Follows which application has the focus, through whatever this session offers: on Wayland a
// wlroots compositor's toplevel list, else KWin's scripting, else the X server (which then sees
// only the XWayland windows); in an X11 session the X server. Each source has its own connection,
// independent of what Qt itself draws on (offscreen included), and reports on the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "core/platform/FocusSupport.h"
#include "core/profiles/AppProfileRules.h"

namespace brindle {

class FocusSource;

class ActiveWindowWatcher : public QObject {
    Q_OBJECT
public:
    explicit ActiveWindowWatcher(QObject* parent = nullptr);
    ~ActiveWindowWatcher() override;

    // The program folder, which holds the KWin script (kwin/brindle-focus.js). Without it KWin
    // is not asked.
    void SetProgramFolder(const QString& folder) { programFolder_ = folder; }

    // Starts the first source this session offers and reads the focus as it is now. False when
    // there is none: the program cannot see other applications' windows.
    bool Start();
    bool Watching() const { return backend_ != FocusBackend::None; }
    // The source in use; None before Start, without one, or once its connection is gone.
    FocusBackend Backend() const { return backend_; }
    // Whether every application's windows are seen (not only the X programs' ones on Wayland).
    bool SeesEveryWindow() const;

    // The window that has the focus; nothing known when no window has it or it is not seen.
    const FocusedApp& Current() const { return current_; }
    // The last window of another application that had the focus (what a new rule is made for).
    const FocusedApp& LastOtherApp() const { return lastOther_; }

signals:
    // The focus went to another window (Current() tells which).
    void focusChanged();

private:
    std::unique_ptr<FocusSource> Make(FocusBackend backend);
    void Focused(const FocusedApp& app);
    void Ended();

    QString programFolder_;
    std::unique_ptr<FocusSource> source_;
    FocusBackend backend_ = FocusBackend::None;
    FocusedApp current_;
    FocusedApp lastOther_;
};

} // namespace brindle
