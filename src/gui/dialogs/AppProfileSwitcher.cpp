#include "gui/dialogs/AppProfileSwitcher.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <chrono>

#include "gui/dialogs/ProfileSwitcher.h"

namespace brindle {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AppProfileSwitcher::AppProfileSwitcher(AppProfileSwitcherSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
    later_.setSingleShot(true);
    connect(&later_, &QTimer::timeout, this, [this] { Evaluate(); });
    connect(&watcher_, &ActiveWindowWatcher::focusChanged, this, [this] { Wish(); });
}

bool AppProfileSwitcher::Start() {
    watcher_.SetProgramFolder(setup_.programFolder);
    if (!watcher_.Start())
        return false;
    // A dialog that closes may free a held wish.
    qApp->installEventFilter(this);
    return true;
}

FocusSupport AppProfileSwitcher::Support() const {
    return FocusSupportOfSession();
}

void AppProfileSwitcher::KeyboardArrived() {
    if (watcher_.Watching())
        Wish();
}

void AppProfileSwitcher::ConditionsChanged() {
    if (wish_)
        Evaluate();
}

bool AppProfileSwitcher::eventFilter(QObject* watched, QEvent* event) {
    if (wish_ && event->type() == QEvent::Hide && watched->isWidgetType() &&
        qobject_cast<QDialog*>(watched) != nullptr)
        // After the dialog is really gone (its own hide handling ends first).
        QTimer::singleShot(0, this, [this] { ConditionsChanged(); });
    return false;
}

void AppProfileSwitcher::Wish() {
    wish_ = true;
    later_.stop();
    Evaluate();
}

void AppProfileSwitcher::Evaluate() {
    if (!wish_)
        return;
    FollowState state;
    ProfileSwitcher& switcher = *setup_.switcher;
    state.activeProfile = switcher.Keyboard().ActiveProfile();
    state.editsPending = setup_.editsPending && setup_.editsPending();
    state.dialogOpen = setup_.dialogOpen && setup_.dialogOpen();
    state.switching = switching_ || switcher.Switching();
    const int64_t now = NowMs();
    const FollowDecision decision =
        follower_.Decide(LoadAppProfileRules(*setup_.rules), watcher_.Current(), state, now);
    switch (decision.action) {
    case FollowAction::Nothing:
        wish_ = false;
        SetHeld(HeldBy::Nothing);
        return;
    case FollowAction::Held:
        SetHeld(decision.heldBy);
        return;
    case FollowAction::Later:
        SetHeld(HeldBy::Nothing);
        later_.start(static_cast<int>(decision.retryAtMs - now));
        return;
    case FollowAction::Switch:
        break;
    }
    SetHeld(HeldBy::Nothing);
    follower_.SwitchStarted(now);
    switching_ = true;
    // Nothing is pending, so the fast switch asks nothing; it refuses only while a key is being
    // assigned, which counts as an open dialog above.
    QPointer<AppProfileSwitcher> self(this);
    const bool started = switcher.SwitchProfile(decision.profile, [self](SwitchOutcome outcome) {
        if (!self)
            return;
        self->switching_ = false;
        // A keyboard that refused is not asked again until the focus moves; otherwise the
        // focus may have moved on while the keyboard was busy.
        if (outcome == SwitchOutcome::Switched)
            self->Evaluate();
        else
            self->wish_ = false;
    });
    if (!started)
        switching_ = false;
}

void AppProfileSwitcher::SetHeld(HeldBy held) {
    if (held == held_)
        return;
    held_ = held;
    emit heldChanged(static_cast<int>(held));
}

} // namespace brindle
