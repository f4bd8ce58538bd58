// The smallest Qt tray program: an application, a hidden window and a tray icon. The footprint
// benchmark starts it beside Brindle and compares start time and resident memory with it.
//
// With BRINDLE_TRAY_READY set it writes "tray-ready" on standard error once the tray step has run
// (the icon shown, or no tray host found) and the window is hidden, the same line at the same
// point as Brindle. A line "show" on standard input shows the window, "hide" hides it again and
// "quit" ends the program; every command is answered with "done" on standard error once the event
// loop has handled it.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    // The same size as the window it is compared with (first argument WIDTHxHEIGHT), so a shown
    // window's backing store weighs the same on both sides.
    if (argc > 1) {
        int width = 0, height = 0;
        if (std::sscanf(argv[1], "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
            window.setFixedSize(width, height);
    }
    QPixmap picture(16, 16);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(picture)};

    const bool report = std::getenv("BRINDLE_TRAY_READY") != nullptr;
    QTimer::singleShot(0, &app, [&] {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            tray.show();
        window.hide();
        if (report)
            std::fputs("tray-ready\n", stderr);
    });

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            commands.setEnabled(false);
            return;
        }
        const QByteArray command = QByteArray(line, static_cast<int>(got)).trimmed();
        if (command == "show")
            window.show();
        else if (command == "hide")
            window.hide();
        QTimer::singleShot(0, &app, [&app, command] {
            std::fputs("done\n", stderr);
            if (command == "quit")
                app.quit();
        });
    });
    return app.exec();
}
