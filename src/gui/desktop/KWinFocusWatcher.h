// Follows which window has the focus on KDE Plasma (X11 or Wayland): KWin tells other programs
// nothing about its windows, but runs scripts. The watcher loads a small script from the program
// folder into KWin (org.kde.KWin /Scripting: loadScript, start; unloadScript when it stops) that
// calls back on the session bus whenever another window becomes active, with the window's
// resource class and name, its desktop file name and its process id.
//
// The watcher answers those calls under a bus name of its own (kServiceName), so it needs nothing
// else of the program on the bus. Calls to KWin are made without waiting: the GUI thread never
// blocks on another program.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "gui/desktop/FocusSource.h"

namespace brindle {

class KWinFocusWatcher : public QObject, public FocusSource {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.keyweave.Brindle.FocusWatcher")
public:
    // Where the script calls back (the script names them too).
    static constexpr const char* kServiceName = "io.github.keyweave.Brindle.FocusWatcher";
    static constexpr const char* kObjectPath = "/io/github/keyweave/Brindle/FocusWatcher";
    static constexpr const char* kInterface = "io.github.keyweave.Brindle.FocusWatcher";
    // The name KWin knows the script by.
    static constexpr const char* kPluginName = "brindle-focus";

    // `scriptPath`: the script file in the program folder.
    KWinFocusWatcher(Reports reports, QString scriptPath,
                     QDBusConnection bus = QDBusConnection::sessionBus());
    ~KWinFocusWatcher() override;

    // False when there is no session bus, no KWin on it, no script file, or the bus name is taken
    // (another Brindle of this user already follows KWin). The script is loaded after this
    // returns; a KWin that refuses it ends the watcher.
    bool Start() override;

public slots:
    // Called by the script when a window becomes active; all empty when none is. The process
    // id comes as text: a script's numbers may reach the bus as doubles.
    Q_SCRIPTABLE void WindowActivated(const QString& resourceClass, const QString& resourceName,
                                      const QString& desktopFileName, const QString& pid);

private:
    void LoadScript();
    void Stop();

    QString scriptPath_;
    QDBusConnection bus_;
    bool registered_ = false;
    // The load is on its way or done: KWin will hold the script until it is unloaded.
    bool loadSent_ = false;
};

} // namespace brindle
