#include "gui/desktop/IdleLights.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QPointer>
#include <unistd.h>

#include "gui/desktop/SessionRunner.h"

namespace brindle {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLockedHint = QStringLiteral("LockedHint");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// Whether a bus can be reached without starting anything: libdbus would otherwise "autolaunch" a
// session bus of its own when none is announced, and leave that daemon running after us.
bool BusAnnounced(QDBusConnection::BusType type) {
    if (type == QDBusConnection::SessionBus) {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return true;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
    }
    return !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
           QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
           QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

// A call that never starts a service to answer it: no screen saver is started just to be asked
// whether it runs.
QDBusMessage Call(const QString& service, const QString& path, const QString& interfaceName,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return call;
}

// Runs `call` without waiting and hands its reply to `done` on this thread.
template <class Done>
void CallAsync(QDBusConnection bus, const QDBusMessage& call, QObject* context, Done done) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
                         done(QDBusMessage(finished->reply()));
                         finished->deleteLater();
                     });
}

} // namespace

IdleLights::IdleLights(SessionRunner& runner, QObject* parent, std::string_view settingsKeyPath,
                       std::string markerPath)
    : QObject(parent), runner_(runner), settings_(settingsKeyPath),
      dark_(std::make_shared<DarkLighting>(std::move(markerPath))), mayBeDark_(dark_->Dark()) {}

IdleLights::~IdleLights() = default;

void IdleLights::Start() {
    if (started_)
        return;
    started_ = true;
    WatchScreenSaver();
    WatchLogind();
    // A lighting left dark by an earlier run comes back now: the keyboard may have arrived
    // before this object was made, and then no arrival is reported to it.
    Settle();
}

bool IdleLights::Enabled() const {
    return IdleLightsEnabled(settings_);
}

bool IdleLights::SetEnabled(bool on) {
    const bool written = SetIdleLightsEnabled(settings_, on);
    Settle();
    return written;
}

void IdleLights::KeyboardArrived() {
    Settle();
}

void IdleLights::Settle() {
    state_.enabled = Enabled();
    const bool dark = state_.WantsDark();
    // Lit and asked to stay lit (the setting off, or the desktop in use): no keyboard traffic.
    if (!dark && !mayBeDark_)
        return;
    if (dark)
        mayBeDark_ = true;
    const unsigned request = ++requests_;
    QPointer<IdleLights> self = this;
    runner_.Run([keeper = dark_, dark](KeyboardSession& s) { return keeper->Settle(s, dark); },
                [self, dark, request](DarkOutcome outcome) {
                    if (!self)
                        return;
                    // Only the newest request tells how the keyboard was left.
                    if (!dark && request == self->requests_ &&
                        (outcome == DarkOutcome::Restored || outcome == DarkOutcome::Unchanged))
                        self->mayBeDark_ = false;
                    if (outcome == DarkOutcome::Darkened)
                        emit self->lightingChanged(true);
                    else if (outcome == DarkOutcome::Restored)
                        emit self->lightingChanged(false);
                });
}

// ---- the session bus: the screen saver ----

void IdleLights::WatchScreenSaver() {
    if (!BusAnnounced(QDBusConnection::SessionBus))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // From whichever service and path sends it: desktops publish the screen saver under
    // /ScreenSaver, /org/freedesktop/ScreenSaver or their own name.
    for (const QString& interfaceName : {kScreenSaver, QStringLiteral("org.gnome.ScreenSaver")})
        bus.connect(QString(), QString(), interfaceName, QStringLiteral("ActiveChanged"), this,
                    SLOT(OnScreenSaverActive(bool)));
    CallAsync(bus,
              Call(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                   QStringLiteral("GetActive")),
              this, [this](const QDBusMessage& reply) {
                  const QVariantList values = reply.arguments();
                  if (reply.type() == QDBusMessage::ReplyMessage && values.size() == 1 &&
                      values[0].toBool() && !state_.screenSaver)
                      OnScreenSaverActive(true);
              });
}

void IdleLights::OnScreenSaverActive(bool active) {
    state_.screenSaver = active;
    Settle();
}

// ---- the system bus: logind's session ----

void IdleLights::WatchLogind() {
    if (!BusAnnounced(QDBusConnection::SystemBus))
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    auto bySession = [this, bus](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            FollowSession(qvariant_cast<QDBusObjectPath>(reply.arguments()[0]).path());
            return;
        }
        // Not started by a session manager ($XDG_SESSION_ID unset or unknown): the session
        // this process belongs to.
        CallAsync(
            bus,
            Call(kLogindService, kLogindPath, kLogindManager, QStringLiteral("GetSessionByPID"),
                 {uint(getpid())}),
            this, [this](const QDBusMessage& byPid) {
                if (byPid.type() == QDBusMessage::ReplyMessage && byPid.arguments().size() == 1)
                    FollowSession(qvariant_cast<QDBusObjectPath>(byPid.arguments()[0]).path());
            });
    };
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty())
        bySession(QDBusMessage());
    else
        CallAsync(
            bus,
            Call(kLogindService, kLogindPath, kLogindManager, QStringLiteral("GetSession"), {id}),
            this, bySession);
}

void IdleLights::FollowSession(const QString& sessionPath) {
    if (sessionPath.isEmpty() || !sessionPath_.isEmpty())
        return;
    sessionPath_ = sessionPath;
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.connect(kLogindService, sessionPath, kLogindSession, QStringLiteral("Lock"), this,
                SLOT(OnLock()));
    bus.connect(kLogindService, sessionPath, kLogindSession, QStringLiteral("Unlock"), this,
                SLOT(OnUnlock()));
    bus.connect(kLogindService, sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(OnSessionProperties(QString, QVariantMap, QStringList)));
    // Locked already when the program started (a restart while the screen is locked).
    CallAsync(bus,
              Call(kLogindService, sessionPath, kProperties, QStringLiteral("Get"),
                   {kLogindSession, kLockedHint}),
              this, [this](const QDBusMessage& reply) {
                  const QVariantList values = reply.arguments();
                  if (reply.type() != QDBusMessage::ReplyMessage || values.size() != 1)
                      return;
                  const bool locked = qvariant_cast<QDBusVariant>(values[0]).variant().toBool();
                  if (locked && !state_.locked)
                      SetLocked(true);
              });
}

void IdleLights::OnLock() {
    SetLocked(true);
}

void IdleLights::OnUnlock() {
    SetLocked(false);
}

void IdleLights::OnSessionProperties(const QString& interfaceName, const QVariantMap& changed,
                                     const QStringList&) {
    if (interfaceName != kLogindSession)
        return;
    const auto hint = changed.constFind(kLockedHint);
    if (hint != changed.constEnd())
        SetLocked(hint->toBool());
}

void IdleLights::SetLocked(bool locked) {
    state_.locked = locked;
    Settle();
}

} // namespace brindle
