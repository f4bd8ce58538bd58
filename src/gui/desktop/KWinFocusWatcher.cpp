#include "gui/desktop/KWinFocusWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QFileInfo>
#include <unistd.h>
#include <utility>

namespace brindle {

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");

QDBusMessage Scripting(const QString& method) {
    return QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface,
                                          method);
}

} // namespace

KWinFocusWatcher::KWinFocusWatcher(Reports reports, QString scriptPath, QDBusConnection bus)
    : FocusSource(std::move(reports)), scriptPath_(std::move(scriptPath)), bus_(std::move(bus)) {}

KWinFocusWatcher::~KWinFocusWatcher() {
    Stop();
}

bool KWinFocusWatcher::Start() {
    if (registered_)
        return true;
    if (!bus_.isConnected() || bus_.interface() == nullptr || !QFileInfo(scriptPath_).isReadable())
        return false;
    const QDBusReply<bool> kwin = bus_.interface()->isServiceRegistered(kKWinService);
    if (!kwin.isValid() || !kwin.value())
        return false;
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                             QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus_.registerService(QString::fromLatin1(kServiceName))) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    registered_ = true;
    LoadScript();
    return true;
}

void KWinFocusWatcher::LoadScript() {
    // A script of this name left behind by a Brindle that did not end cleanly is dropped first:
    // KWin refuses to load a second one under the same name.
    bus_.asyncCall(Scripting(QStringLiteral("unloadScript")) << QString::fromLatin1(kPluginName));
    QDBusMessage load = Scripting(QStringLiteral("loadScript"));
    load << scriptPath_ << QString::fromLatin1(kPluginName);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(load), this);
    loadSent_ = true;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<int> id = *call;
                if (!registered_)
                    return;
                // KWin gives the script's number, or -1 when it did not take it.
                if (id.isError() || id.value() < 0) {
                    loadSent_ = false; // nothing of ours to unload
                    Stop();
                    Ended();
                    return;
                }
                // Runs every script loaded and not yet running: ours, which reports the window
                // active now at once.
                bus_.asyncCall(Scripting(QStringLiteral("start")));
            });
}

void KWinFocusWatcher::Stop() {
    if (!registered_)
        return;
    registered_ = false;
    // Also when KWin has not answered the load yet: the unload goes after it on the same
    // connection, so a program closed right after its start leaves no script behind. Sent without
    // waiting for the answer: the program may be ending.
    if (loadSent_)
        bus_.call(Scripting(QStringLiteral("unloadScript")) << QString::fromLatin1(kPluginName),
                  QDBus::NoBlock);
    loadSent_ = false;
    bus_.unregisterService(QString::fromLatin1(kServiceName));
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

void KWinFocusWatcher::WindowActivated(const QString& resourceClass, const QString& resourceName,
                                       const QString& desktopFileName, const QString& pid) {
    if (!registered_)
        return;
    FocusedApp app;
    app.instance = resourceName.toStdString();
    app.appClass = resourceClass.toStdString();
    app.appId = desktopFileName.toStdString();
    bool number = false;
    const qint64 process = pid.toLongLong(&number);
    app.own = number && process > 0 && process == static_cast<qint64>(getpid());
    Focused(app);
}

} // namespace brindle
