/*
 * Publishes the running window on the session bus. Read-only properties are read live from the
 * window, its session and its lighting model. Methods act either through the window or through
 * brindlectl command lines run on the window's own keyboard session. The constructor registers the
 * object and then the service name, and it hooks the window's change signals only if both succeed;
 * every such signal goes through PublishSoon. PublishSoon folds a burst of changes into one
 * zero-delay Publish, which compares the current values with told_ and announces only those that
 * differ. Calls that cannot answer at once take a delayed reply and answer later from a copied
 * message.
 */
#include "gui/mainwnd/BrindleBus.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <cstdlib>

#include "core/device/KeyboardSession.h"
#include "ctl/CtlBus.h"
#include "ctl/CtlHost.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/lighting/LightingPanelControls.h"
#include "gui/mainwnd/CKeyweaveDlg.h"

namespace brindle {

namespace {

// These error names go into replies so that bus clients can tell the failures apart.
const QString kErrorNoKeyboard = QStringLiteral("org.brindle.Brindle1.Error.NoKeyboard");
const QString kErrorRefused = QStringLiteral("org.brindle.Brindle1.Error.Refused");
const QString kErrorFailed = QStringLiteral("org.brindle.Brindle1.Error.Failed");

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

} // namespace

BrindleBus::BrindleBus(CKeyweaveDlg& window) : QObject(&window), window_(window) {
    // When BRINDLE_DEVICE is unset, KeyboardOfChoice gets an empty string.
    const char* device = std::getenv("BRINDLE_DEVICE");
    device_ = QString::fromStdString(ctl::KeyboardOfChoice(device != nullptr ? device : ""));
    // Any early return here leaves registered_ false and connects no signals, so the program runs
    // without the interface.
    if (!ctl::SessionBusReachable())
        return;
    QDBusConnection bus = Bus();
    if (!bus.isConnected())
        return;
    if (!bus.registerObject(QString::fromLatin1(ctl::kBusPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties))
        return;
    // If the name is already taken, the object is unexported again, so nothing stays registered
    // under the path without the name.
    if (!bus.registerService(QString::fromLatin1(ctl::kBusService))) {
        bus.unregisterObject(QString::fromLatin1(ctl::kBusPath));
        return;
    }
    registered_ = true;
    // This is the baseline: the first Publish announces only values that differ from those at
    // registration.
    told_ = Values();

    // The window tells each change of what it shows; the properties follow.
    connect(&window_.Switcher(), &ProfileSwitcher::captionChanged, this, [this] { PublishSoon(); });
    connect(&window_, &CKeyweaveDlg::keyboardAttached, this, [this] { PublishSoon(); });
    connect(&window_, &CKeyweaveDlg::keyboardRemoved, this, [this] { PublishSoon(); });
    connect(&window_, &CKeyweaveDlg::applyFinished, this, [this] { PublishSoon(); });
    // Ending: brindlectl opens the keyboard itself again from now on.
    connect(&window_, &CKeyweaveDlg::ended, this, [this] { Unregister(); });
    LightingPanel& lighting = window_.Lighting();
    connect(&lighting, &LightingPanel::refreshed, this, [this] { PublishSoon(); });
    // Only the lighting controls that exist at this point, and only sliders and lists, are
    // watched; a control of any other type triggers no publish.
    for (const auto& [id, control] : lighting.Controls().Controls()) {
        if (auto* slider = qobject_cast<QAbstractSlider*>(control))
            connect(slider, &QAbstractSlider::valueChanged, this, [this] { PublishSoon(); });
        else if (auto* list = qobject_cast<QComboBox*>(control))
            connect(list, &QComboBox::currentIndexChanged, this, [this] { PublishSoon(); });
    }
    // The window's Show and Hide events reach eventFilter, which keeps Visible current.
    window_.installEventFilter(this);
}

BrindleBus::~BrindleBus() {
    Unregister();
}

void BrindleBus::Unregister() {
    if (!registered_)
        return;
    // The flag is cleared first, so a second call (from the ended signal and then the destructor)
    // does nothing.
    registered_ = false;
    QDBusConnection bus = Bus();
    bus.unregisterService(QString::fromLatin1(ctl::kBusService));
    bus.unregisterObject(QString::fromLatin1(ctl::kBusPath));
}

bool BrindleBus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        PublishSoon();
    // The base result is returned, so the event still reaches the window.
    return QObject::eventFilter(watched, event);
}

// ---- properties ----

int BrindleBus::ActiveProfile() const {
    const KeyboardSession& session = window_.Session();
    const int active = session.Present() ? session.ActiveProfile() : -1;
    // The session's 0-based profile 0..2 becomes 1..3; an absent keyboard or any other value gives
    // 0. Example: 2 gives 3, and -1 gives 0.
    return active >= 0 && active <= 2 ? active + 1 : 0;
}

bool BrindleBus::KeyboardPresent() const {
    return window_.Session().Present();
}

int BrindleBus::Brightness() const {
    return window_.Lighting().Model().BrightnessPosition();
}

int BrindleBus::Effect() const {
    return window_.Lighting().Model().modeCode;
}

bool BrindleBus::Visible() const {
    return window_.isVisible();
}

QVariantMap BrindleBus::Values() const {
    // The keys are sent as property names in PropertiesChanged, so they must match the Q_PROPERTY
    // names. Device is not included and is never announced.
    return {{QStringLiteral("ActiveProfile"), ActiveProfile()},
            {QStringLiteral("KeyboardPresent"), KeyboardPresent()},
            {QStringLiteral("Brightness"), Brightness()},
            {QStringLiteral("Effect"), Effect()},
            {QStringLiteral("Visible"), Visible()}};
}

void BrindleBus::PublishSoon() {
    // A queued publish already covers later changes, because Publish reads the values only when it
    // runs.
    if (publishQueued_ || !registered_)
        return;
    publishQueued_ = true;
    // A zero-delay timer runs after the events being handled now, so several signals from one
    // change produce one announcement.
    QTimer::singleShot(0, this, [this] {
        publishQueued_ = false;
        Publish();
    });
}

void BrindleBus::Publish() {
    if (!registered_)
        return;
    const QVariantMap now = Values();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (told_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    if (changed.isEmpty())
        return;
    told_ = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(ctl::kBusPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // PropertiesChanged takes the interface name, the changed values and a list of invalidated
    // properties, which is empty here.
    signal << QString::fromLatin1(ctl::kBusInterface) << changed << QStringList();
    Bus().send(signal);
}

// ---- methods ----

void BrindleBus::SwitchProfile(int profile) {
    if (profile < 1 || profile > 3) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("the profile is 1, 2 or 3"));
        return;
    }
    // A window that has ended is treated like a missing keyboard.
    if (!KeyboardPresent() || window_.Ended()) {
        sendErrorReply(kErrorNoKeyboard, QStringLiteral("no keyboard is attached"));
        return;
    }
    // The switch may ask about edits not yet applied: it runs from the event loop, and the
    // answer goes when it is done.
    setDelayedReply(true);
    // message() is valid only while this slot runs, so it is copied for the later reply.
    const QDBusMessage call = message();
    QPointer<BrindleBus> self(this);
    QTimer::singleShot(0, this, [this, self, call, profile] {
        // If the keyboard is already on that profile, the call is answered at once without going
        // through the switcher.
        if (window_.Session().ActiveProfile() == profile - 1) {
            Bus().send(call.createReply());
            return;
        }
        const bool started =
            window_.Switcher().SwitchProfile(profile - 1, [self, call](SwitchOutcome outcome) {
                if (outcome == SwitchOutcome::Switched)
                    Bus().send(call.createReply());
                else if (outcome == SwitchOutcome::Refused)
                    Bus().send(call.createErrorReply(kErrorRefused,
                                                     QStringLiteral("the switch was cancelled")));
                else
                    Bus().send(call.createErrorReply(
                        kErrorFailed, QStringLiteral("the keyboard did not switch its profile")));
                if (self)
                    self->PublishSoon();
            });
        // A switch that did not start is answered as refused.
        if (!started)
            Bus().send(call.createErrorReply(
                kErrorRefused, QStringLiteral("a key assignment is open in Brindle's window")));
    });
}

std::optional<QDBusMessage> BrindleBus::AnswerLater() {
    // An ending window gets kBusErrorEnding at once, and no delayed reply is set up.
    if (window_.Ended()) {
        sendErrorReply(QString::fromLatin1(ctl::kBusErrorEnding),
                       QStringLiteral("Brindle is ending"));
        return std::nullopt;
    }
    setDelayedReply(true);
    return message();
}

void BrindleBus::SetLighting(const char* setting, int value) {
    const std::optional<QDBusMessage> later = AnswerLater();
    if (!later)
        return;
    // The command line is "lighting set <setting> <value>", with no working folder and no input.
    RunOnSession({QStringLiteral("lighting"), QStringLiteral("set"), QString::fromLatin1(setting),
                  QString::number(value)},
                 QString(), false, QByteArray(),
                 [call = *later](int exitCode, const QString&, const QString& err) {
                     // A usage exit maps to the standard InvalidArgs error, and any other failure
                     // maps to Failed. In both cases the message is the trimmed error output.
                     if (exitCode == ctl::kExitOk)
                         Bus().send(call.createReply());
                     else
                         Bus().send(call.createErrorReply(
                             exitCode == ctl::kExitUsage
                                 ? QDBusError::errorString(QDBusError::InvalidArgs)
                                 : kErrorFailed,
                             err.trimmed()));
                 });
}

void BrindleBus::SetBrightness(int level) {
    SetLighting("brightness", level);
}

void BrindleBus::SetEffect(int code) {
    SetLighting("mode", code);
}

void BrindleBus::Show() {
    // Without a keyboard the show request tells so in a message box: after the answer.
    QTimer::singleShot(0, &window_, [this] {
        if (!window_.Ended())
            window_.ShowRequest();
    });
}

void BrindleBus::Hide() {
    window_.hide();
}

// The out parameters stay unused: with a delayed reply Qt sends nothing for them. The reply built
// in the callback carries the exit code, output and errors.
void BrindleBus::RunCommand(const QStringList& words, const QString& workingFolder, bool inputGiven,
                            const QByteArray& input, int&, QString&, QString&) {
    // Answered when the command has run on the session's worker.
    const std::optional<QDBusMessage> later = AnswerLater();
    if (!later)
        return;
    RunOnSession(words, workingFolder, inputGiven, input,
                 [call = *later](int exitCode, const QString& out, const QString& err) {
                     Bus().send(call.createReply({exitCode, out, err}));
                 });
}

void BrindleBus::RunOnSession(const QStringList& words, const QString& workingFolder,
                              bool inputGiven, const QByteArray& input,
                              std::function<void(int, const QString&, const QString&)> done) {
    ctl::HostedCommand command;
    for (const QString& word : words)
        command.words.push_back(word.toStdString());
    command.workingFolder = workingFolder.toStdString();
    command.inputGiven = inputGiven;
    command.input = input.toStdString();
    // The session is captured as a raw pointer; only the bus object is guarded by QPointer.
    KeyboardSession* session = &window_.Session();
    QPointer<BrindleBus> self(this);
    // Its turn on the worker, after the window's own keyboard work and before what follows.
    session->Submit(
        [session, self, command = std::move(command), done = std::move(done)] {
            // This runs on the session's worker thread, not the GUI thread.
            const ctl::HostedResult result = ctl::RunHostedCommand(*session, command);
            // The result is posted back through qApp as a queued call, so the window update and
            // `done` run on the GUI thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, result, done] {
                    if (self) {
                        // The window shows what the keyboard holds now.
                        self->window_.FollowKeyboardWrite();
                        self->PublishSoon();
                    }
                    // `done` runs even if the bus object is gone, since it holds only its copied
                    // call.
                    done(result.exitCode, QString::fromStdString(result.out),
                         QString::fromStdString(result.err));
                },
                Qt::QueuedConnection);
        },
        Busy::Show);
}

} // namespace brindle
