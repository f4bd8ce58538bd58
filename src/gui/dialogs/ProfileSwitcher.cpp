/*
 * Handles profile switching in three steps. A requested switch first becomes a SwitchPlan on the
 * GUI thread. The plan's keyboard steps then run on the keyboard's worker through RunOnWorker. The
 * finish comes back on the GUI thread: it marks the manager's row, redraws through the `switched`
 * callback, rebuilds the menu, reports a failure, calls `done` and emits switchFinished. running_
 * counts switches whose worker part has not finished yet. The manager pointer is only set while a
 * manager is open, so every use of it is guarded.
 */
#include "gui/dialogs/ProfileSwitcher.h"

#include <QAction>

#include "gui/desktop/SessionRunner.h"

namespace brindle {

ProfileSwitcher::ProfileSwitcher(ProfileSwitcherSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)),
      store_(setup_.userFolder.empty() ? ProfileStore() : ProfileStore(setup_.userFolder)) {}

ProfileSwitcher::~ProfileSwitcher() = default;

TextLookup ProfileSwitcher::Lookup() const {
    // With no lookup function set, the text comes from a default TextLookup.
    return setup_.lookup ? setup_.lookup() : TextLookup();
}

SwitchPlan ProfileSwitcher::Plan(int index, bool changesPending) {
    SwitchConditions conditions;
    // An unset editorOpen callback counts as the editor being closed.
    conditions.editorOpen = setup_.editorOpen && setup_.editorOpen();
    conditions.changesPending = changesPending;
    return PlanProfileSwitch(index, conditions, questionOnScreen_, *setup_.messages, Lookup());
}

bool ProfileSwitcher::SwitchProfile(int index, std::function<void(SwitchOutcome)> done) {
    // An enabled Apply in an open profile manager counts as pending edits, just like the
    // keyboard's own pending apply, so the plan may ask the question about them.
    const bool managerPending = manager_ && manager_->ManagerPending();
    const SwitchPlan plan = Plan(index, managerPending || setup_.keyboard->ApplyPending());
    // A refused plan queues nothing: running_ stays unchanged and `done` is never called.
    if (plan.refused)
        return false;
    // The count rises before the job is queued, so Switching() is true until the GUI-thread
    // completion lowers it. Overlapping switches each add one.
    ++running_;
    RunOnWorker(
        *setup_.keyboard, this,
        [plan](ProfileKeyboard& keyboard) { return RunProfileSwitch(plan, keyboard); },
        [this, plan, done = std::move(done)](SwitchOutcome outcome) {
            --running_;
            // The manager's Apply is disabled only when the plan kept the pending edits. Any
            // outcome other than Switched leaves the manager's row as it was.
            if (outcome == SwitchOutcome::Switched && manager_)
                manager_->MarkActiveRow(plan.profile, plan.edits == PendingEdits::Keep);
            // Even a failed switch may have applied or dropped edits: the view follows the image.
            AfterProfileChange();
            // Only these two outcomes produce a message. A refused or otherwise finished switch is
            // silent here.
            if (outcome == SwitchOutcome::SwitchFailed || outcome == SwitchOutcome::ApplyFailed)
                setup_.messages->ShowInfo(Lookup()(u"IDS_PROFILE_SWITCH_FAILED"));
            if (done)
                done(outcome);
            // Emitted last, so a listener sees the view redrawn and `done` already run.
            emit switchFinished(static_cast<int>(outcome));
        },
        Busy::Show);
    // True only means the steps were queued. The outcome arrives later through `done` and
    // switchFinished.
    return true;
}

void ProfileSwitcher::AfterProfileChange() {
    if (setup_.switched)
        setup_.switched(setup_.keyboard->ActiveProfile());
    BuildProfileMenu(false);
}

void ProfileSwitcher::FollowKeyboard() {
    const int active = setup_.keyboard->ActiveProfile();
    // Only profiles 0 to 2 move the manager's check mark. An unknown profile (-1) still rebuilds
    // the menu below.
    if (manager_ && active >= 0 && active <= 2)
        manager_->MarkActiveRow(active, false);
    BuildProfileMenu(false);
}

void ProfileSwitcher::BuildProfileMenu(bool create) {
    // `create` forces a fresh menu, and the unique_ptr deletes the old one. A menu is also made on
    // first use.
    if (create || !menu_) {
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("ProfileMenu"));
    }
    // The menu is emptied before refilling, so repeated rebuilds do not stack up items.
    menu_->clear();
    const ProfileMenuModel model =
        BuildProfileMenuModel(setup_.keyboard->ActiveProfile(), Lookup());
    for (const ProfileMenuItem& item : model.items) {
        if (item.IsSeparator()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdU16String(item.text));
        // The item's id rides along as action data, so whoever handles a triggered action can tell
        // which entry it was.
        action->setData(item.id);
        action->setCheckable(true);
        action->setChecked(item.checked);
    }
    // The caption is renewed and emitted on every rebuild, even when its text did not change.
    caption_ = QString::fromStdU16String(model.caption);
    emit captionChanged(caption_);
}

} // namespace brindle
