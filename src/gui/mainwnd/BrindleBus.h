// The program on the session bus: while it runs it owns the name org.brindle.Brindle with one
// object, /org/brindle/Brindle, interface org.brindle.Brindle1:
//
//   properties (read; org.freedesktop.DBus.Properties.PropertiesChanged when they change)
//     ActiveProfile   i  the keyboard's active profile, 1-3 (0 while unknown)
//     KeyboardPresent b  the keyboard is attached
//     Brightness      i  the shown profile's brightness, 0-5
//     Effect          i  the shown profile's effect code
//     Visible         b  the window is shown
//     Device          s  the keyboard the program runs on ("hidraw", "sim:PATH")
//   methods
//     SwitchProfile(i profile)  1-3, through the window's profile switch (which asks about
//                               edits not yet applied); answered when the switch is done
//     SetBrightness(i level), SetEffect(i code)  on the active profile, as brindlectl sets them
//     Show(), Hide()            the window
//     RunCommand(as words, s folder, b inputGiven, ay input) -> (i exit, s out, s err)
//                               a brindlectl command line, run on the program's own keyboard
//                               session: while the program runs it is the keyboard's one writer
//
// The window follows every change whatever made it; the properties follow the window.
#pragma once

#include <optional>

#include <QByteArray>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace brindle {

class CKeyweaveDlg;

class BrindleBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.brindle.Brindle1")
    Q_PROPERTY(int ActiveProfile READ ActiveProfile)
    Q_PROPERTY(bool KeyboardPresent READ KeyboardPresent)
    Q_PROPERTY(int Brightness READ Brightness)
    Q_PROPERTY(int Effect READ Effect)
    Q_PROPERTY(bool Visible READ Visible)
    Q_PROPERTY(QString Device READ Device)
public:
    // Takes the name on the session bus; without a bus, or with the name taken, the program
    // goes on without it (Registered() false).
    explicit BrindleBus(CKeyweaveDlg& window);
    ~BrindleBus() override;

    bool Registered() const { return registered_; }

    int ActiveProfile() const;
    bool KeyboardPresent() const;
    int Brightness() const;
    int Effect() const;
    bool Visible() const;
    QString Device() const { return device_; }

public slots:
    void SwitchProfile(int profile);
    void SetBrightness(int level);
    void SetEffect(int code);
    void Show();
    void Hide();
    void RunCommand(const QStringList& words, const QString& workingFolder, bool inputGiven,
                    const QByteArray& input, int& exitCode, QString& out, QString& err);

protected:
    // Shown and hidden: the Visible property.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Compares every property with what was last told and announces the ones that changed.
    void Publish();
    // Publish once the events being handled now have run (the window updates first).
    void PublishSoon();
    QVariantMap Values() const;
    // Runs a command line on the session's worker; `done` gets exit code, output and errors on
    // the GUI thread, after the window has followed what it wrote.
    void RunOnSession(const QStringList& words, const QString& workingFolder, bool inputGiven,
                      const QByteArray& input,
                      std::function<void(int, const QString&, const QString&)> done);
    // A lighting setting through brindlectl's own command line, answered as a method.
    void SetLighting(const char* setting, int value);
    // The call being handled, to be answered later; nothing when Brindle is ending, which the
    // caller has then been told.
    std::optional<QDBusMessage> AnswerLater();
    void Unregister();

    CKeyweaveDlg& window_;
    QString device_;
    bool registered_ = false;
    bool publishQueued_ = false;
    QVariantMap told_;
};

} // namespace brindle
