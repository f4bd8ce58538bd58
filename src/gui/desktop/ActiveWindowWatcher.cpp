#include "gui/desktop/ActiveWindowWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/desktop/KWinFocusWatcher.h"
#include "gui/desktop/WlrToplevelWatcher.h"
#include "gui/desktop/X11FocusWatcher.h"

namespace brindle {

namespace {

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// The application ids Qt gives this program's own Wayland windows: the desktop file name when
// one is set, else the executable's name (after the reversed organisation domain, if any).
std::vector<std::string> OwnAppIds() {
    std::vector<std::string> ids;
    const QString desktop = QGuiApplication::desktopFileName();
    if (!desktop.isEmpty())
        ids.push_back(desktop.toStdString());
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    if (!base.isEmpty()) {
        ids.push_back(base.toStdString());
        QStringList domain = QCoreApplication::organizationDomain().split('.', Qt::SkipEmptyParts);
        if (!domain.isEmpty()) {
            std::reverse(domain.begin(), domain.end());
            ids.push_back((domain.join('.') + '.' + base).toStdString());
        }
    }
    return ids;
}

} // namespace

ActiveWindowWatcher::ActiveWindowWatcher(QObject* parent) : QObject(parent) {}

ActiveWindowWatcher::~ActiveWindowWatcher() = default;

std::unique_ptr<FocusSource> ActiveWindowWatcher::Make(FocusBackend backend) {
    FocusSource::Reports reports;
    reports.focused = [this](const FocusedApp& app) { Focused(app); };
    reports.ended = [this] { Ended(); };
    switch (backend) {
    case FocusBackend::Wlroots:
        return std::make_unique<WlrToplevelWatcher>(reports, OwnAppIds());
    case FocusBackend::KWin:
        if (programFolder_.isEmpty())
            return nullptr;
        return std::make_unique<KWinFocusWatcher>(
            reports, QDir(programFolder_).filePath(QStringLiteral("kwin/brindle-focus.js")));
    case FocusBackend::X11:
        return std::make_unique<X11FocusWatcher>(reports);
    case FocusBackend::None:
        break;
    }
    return nullptr;
}

bool ActiveWindowWatcher::Start() {
    if (Watching())
        return true;
    // On Wayland the compositor's own word covers every window; the X server there knows only
    // the XWayland ones, so it comes last.
    std::vector<FocusBackend> order;
    if (Set(std::getenv("WAYLAND_DISPLAY")))
        order = {FocusBackend::Wlroots, FocusBackend::KWin};
    order.push_back(FocusBackend::X11);
    for (FocusBackend backend : order) {
        std::unique_ptr<FocusSource> source = Make(backend);
        // The source reports the focus as it is now while it starts: it counts for this backend.
        backend_ = backend;
        if (source && source->Start()) {
            source_ = std::move(source);
            return true;
        }
        backend_ = FocusBackend::None;
    }
    return false;
}

bool ActiveWindowWatcher::SeesEveryWindow() const {
    if (backend_ == FocusBackend::X11)
        return FocusSupportOfSession() == FocusSupport::X11;
    return Watching();
}

void ActiveWindowWatcher::Focused(const FocusedApp& app) {
    current_ = app;
    if (current_.Known() && !current_.own)
        lastOther_ = current_;
    emit focusChanged();
}

void ActiveWindowWatcher::Ended() {
    // The source is kept until the watcher goes: it may be the caller of this very report.
    backend_ = FocusBackend::None;
    current_ = {};
    emit focusChanged();
}

} // namespace brindle
