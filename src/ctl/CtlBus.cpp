#include "ctl/CtlBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace brindle::ctl {

namespace {

// A command may take long (an import writes three key tables and the macro area, reading each
// back); the bus's default of 25 s would give up on a slow keyboard that is still being written.
constexpr int kCommandTimeoutMs = 10 * 60 * 1000;

std::string WorkingFolder() {
    char folder[4096];
    return getcwd(folder, sizeof(folder)) != nullptr ? std::string(folder) : std::string();
}

} // namespace

bool SessionBusReachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat node {};
    return runtime != nullptr && *runtime != '\0' &&
           stat((std::string(runtime) + "/bus").c_str(), &node) == 0 && S_ISSOCK(node.st_mode);
}

std::string KeyboardOfChoice(const std::string& device) {
    return device.empty() ? std::string("hidraw") : device;
}

std::optional<int> RunInProgram(const CtlContext& context, const std::string& device) {
    if (!SessionBusReachable())
        return std::nullopt;
    // Qt's bus connection runs on the application's event machinery.
    std::optional<QCoreApplication> application;
    static char name[] = "brindlectl";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    if (QCoreApplication::instance() == nullptr)
        application.emplace(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return std::nullopt;
    const QString service = QString::fromLatin1(kBusService);
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
    if (!running.isValid() || !running.value())
        return std::nullopt;

    // The program on another keyboard is no writer of this one.
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(kBusPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QString::fromLatin1(kBusInterface) << QStringLiteral("Device");
    const QDBusReply<QDBusVariant> itsDevice = bus.call(get);
    if (!itsDevice.isValid() ||
        itsDevice.value().variant().toString().toStdString() != KeyboardOfChoice(device))
        return std::nullopt;

    if (context.options.trace)
        std::fprintf(stderr, "brindlectl: Brindle runs on this keyboard and writes it; --trace "
                             "shows no reports\n");
    // The program's session keeps every write in the history, which undo in its window relies on.
    if (context.options.noHistory)
        std::fprintf(stderr, "brindlectl: Brindle runs on this keyboard and writes it; the write "
                             "keeps its history entry (--no-history is not taken)\n");
    QStringList words;
    for (const std::string& word : context.commandLine)
        words << QString::fromStdString(word);
    const std::optional<std::string>& input = StandardInputRead();
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kBusPath),
                                                       QString::fromLatin1(kBusInterface),
                                                       QStringLiteral("RunCommand"));
    call << words << QString::fromStdString(WorkingFolder()) << input.has_value()
         << (input ? QByteArray::fromStdString(*input) : QByteArray());
    const QDBusMessage answer = bus.call(call, QDBus::Block, kCommandTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        // The program went away, or was ending, before it ran anything: the keyboard is free.
        if (answer.errorName() == QLatin1String(kBusErrorEnding) ||
            answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"))
            return std::nullopt;
        std::fprintf(stderr, "brindlectl: Brindle did not run the command: %s\n",
                     answer.errorMessage().toLocal8Bit().constData());
        return kExitFailed;
    }
    const QList<QVariant> values = answer.arguments();
    if (values.size() != 3) {
        std::fprintf(stderr, "brindlectl: Brindle's answer cannot be read\n");
        return kExitFailed;
    }
    const QByteArray out = values[1].toString().toUtf8();
    const QByteArray err = values[2].toString().toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return values[0].toInt();
}

} // namespace brindle::ctl
