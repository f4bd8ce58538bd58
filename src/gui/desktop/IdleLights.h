// Lights off while the desktop is locked or idle, as the desktop tells it over D-Bus:
//  - logind on the system bus: this session's object (found with the Manager's GetSession for
//    $XDG_SESSION_ID, else GetSessionByPID) and its LockedHint property, read at start and
//    followed through PropertiesChanged, and its Lock and Unlock signals;
//  - org.freedesktop.ScreenSaver's ActiveChanged(bool) on the session bus (GNOME's
//    org.gnome.ScreenSaver says the same), and its GetActive at start.
// Both work on X11 and Wayland alike. A bus that is not there is simply not heard.
//
// The setting is read again at every change the desktop reports, so `brindlectl idle-lights`
// takes effect at the next lock or screen saver start. The keyboard work (DarkLighting) runs on the
// session's worker, after any keyboard write already queued, and never blocks the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "core/app/DarkLighting.h"
#include "core/platform/KeyStore.h"

class QDBusPendingCallWatcher;

namespace brindle {

class SessionRunner;

class IdleLights : public QObject {
    Q_OBJECT
public:
    // The setting in `settingsKeyPath`'s key (the program's settings) and the marker at
    // `markerPath`; a marker left by an earlier run is brought back at the keyboard's arrival.
    IdleLights(SessionRunner& runner, QObject* parent = nullptr,
               std::string_view settingsKeyPath = kSettingsKeyPath,
               std::string markerPath = DarkLightingMarkerPath());
    ~IdleLights() override;

    // Starts listening to the buses and asks them for the state they are in now, and brings back
    // a lighting an earlier run left dark (the keyboard may have arrived before this was made).
    void Start();

    bool Enabled() const;
    // Writes the setting (false when it cannot be written) and brings the keyboard in line.
    bool SetEnabled(bool on);
    const DesktopIdleState& State() const { return state_; }

public slots:
    // The keyboard arrived: a lighting left dark by an earlier run comes back, and a keyboard
    // plugged in while the desktop is locked goes dark.
    void KeyboardArrived();

signals:
    // The keyboard's lighting changed (gone dark or come back): views that show it read it again.
    void lightingChanged(bool dark);

private slots:
    void OnScreenSaverActive(bool active);
    void OnLock();
    void OnUnlock();
    void OnSessionProperties(const QString& interfaceName, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    void WatchScreenSaver();
    void WatchLogind();
    void FollowSession(const QString& sessionPath);
    void SetLocked(bool locked);
    // Reads the setting again and has the worker bring the keyboard to what the state asks.
    void Settle();

    SessionRunner& runner_;
    KeyStore settings_;
    // Used only by jobs on the session's worker, which run one at a time; shared with them so a
    // job still queued when this object goes finds it alive.
    std::shared_ptr<DarkLighting> dark_;
    DesktopIdleState state_;
    // The keyboard may be dark because of us: a marker was left, or a request to darken was
    // made and no later request has found it lit again. While false, staying lit needs no job.
    bool mayBeDark_ = false;
    unsigned requests_ = 0; // requests handed to the worker, to know the newest result
    QString sessionPath_;
    bool started_ = false;
};

} // namespace brindle
