#include "gui/mainwnd/MainController.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/Utf.h"
#include "gui/desktop/SessionRunner.h"

namespace brindle {

namespace {

// The name of a history operation in the undo question.
std::u16string_view HistoryOperationTextKey(KeyboardWrite write) {
    switch (write) {
    case KeyboardWrite::Import:
        return u"IDS_HISTORY_OP_IMPORT";
    case KeyboardWrite::Defaults:
        return u"IDS_HISTORY_OP_DEFAULTS";
    case KeyboardWrite::ProfileManager:
        return u"IDS_HISTORY_OP_PROFILES";
    case KeyboardWrite::Restore:
        return u"IDS_HISTORY_OP_RESTORE";
    case KeyboardWrite::Lighting:
        return u"IDS_HISTORY_OP_LIGHTING";
    case KeyboardWrite::Colours:
        return u"IDS_HISTORY_OP_COLOURS";
    case KeyboardWrite::ReportRate:
        return u"IDS_HISTORY_OP_RATE";
    case KeyboardWrite::Assign:
    case KeyboardWrite::MacroSet:
    case KeyboardWrite::MacroDelete:
        return u"IDS_HISTORY_OP_COMMAND_LINE";
    case KeyboardWrite::Apply:
        break;
    }
    return u"IDS_HISTORY_OP_APPLY";
}

constexpr std::u16string_view kPlaceholder = u"%s";

// Puts `value` in place of the first "%s" of `text` (a translation without one stays as it is).
void FillNextPlaceholder(std::u16string& text, std::u16string_view value) {
    const std::size_t at = text.find(kPlaceholder);
    if (at != std::u16string::npos)
        text.replace(at, kPlaceholder.size(), value);
}

// Puts `value` in place of every "%s" of `text`.
void FillPlaceholders(std::u16string& text, std::u16string_view value) {
    for (std::size_t at = text.find(kPlaceholder); at != std::u16string::npos;
         at = text.find(kPlaceholder, at + value.size()))
        text.replace(at, kPlaceholder.size(), value);
}

bool IsProfile(int profile) {
    return profile >= 0 && profile < kProfileCount;
}

} // namespace

MainController::MainController(KeyboardSession& session, SessionRunner& runner,
                               UserMessages& messages, std::function<TextLookup()> lookup,
                               MainControllerView view)
    : session_(session), runner_(runner), messages_(messages), lookup_(std::move(lookup)),
      view_(std::move(view)) {}

void MainController::RunOrDefer(std::function<void()> work) {
    if (ended_)
        return;
    if (Working())
        deferred_.push_back(std::move(work));
    else
        work();
}

void MainController::WorkEnded() {
    if (exitWhenIdle_) {
        Exit();
        return;
    }
    while (!deferred_.empty() && !Working() && !ended_) {
        auto work = std::move(deferred_.front());
        deferred_.pop_front();
        work();
    }
}

void MainController::Apply(KeyboardWrite write, Profiles profiles,
                           std::function<void(bool applied)> after) {
    if (ended_)
        return;
    // Runs after whatever the worker has queued; with nothing pending it only shows the busy
    // indicator and writes nothing.
    runner_.Run([write, profiles](KeyboardSession& s) { return s.Apply(profiles, write); },
                [this, after = std::move(after)](WriteOutcome outcome) {
                    if (ended_) {
                        view_.writeFinished();
                        return;
                    }
                    // The write started from a fresh read of the keyboard: the keys show what it
                    // holds now, changes made by others included.
                    if (outcome.ran)
                        view_.refreshKeys();
                    if (outcome.ran && !outcome.Applied() && outcome.messageKeys.empty()) {
                        // The edits stay pending: Apply stays enabled for another try.
                        std::u16string text = lookup_()(u"IDS_MAIN_APPLY_FAILED");
                        const std::string meaning =
                            outcome.snapshotSaved || !Succeeded(outcome.keyboard)
                                ? ResultMeaning(outcome.keyboard)
                                : "the snapshot file could not be saved";
                        FillPlaceholders(text, Utf8ToUtf16(meaning));
                        messages_.ShowInfo(text);
                    }
                    if (after)
                        after(!outcome.ran || outcome.Applied());
                    view_.writeFinished();
                },
                Busy::Show);
}

void MainController::UndoLastWrite() {
    if (ended_)
        return;
    const std::vector<HistoryEntry> entries = session_.History().List();
    if (entries.empty())
        return;
    const HistoryEntry entry = entries.front();
    const TextLookup lookup = lookup_();
    // "... before the %s of %s ...": what was done, then when.
    const std::optional<KeyboardWrite> write = KeyboardWriteFromName(entry.operation);
    std::u16string question =
        lookup(entry.lightingFile.empty()           ? u"IDS_MAIN_PROMPT_UNDO"
               : write == KeyboardWrite::ReportRate ? u"IDS_MAIN_PROMPT_UNDO_RATE"
                                                    : u"IDS_MAIN_PROMPT_UNDO_LIGHTING");
    FillNextPlaceholder(question,
                        lookup(HistoryOperationTextKey(write.value_or(KeyboardWrite::Apply))));
    FillNextPlaceholder(question, Utf8ToUtf16(entry.local));
    // The restore replaces the image the window edits: say so when it holds unapplied edits.
    if (entry.lightingFile.empty() && session_.ApplyPending())
        question += u" " + lookup(u"IDS_MAIN_PROMPT_UNDO_PENDING");
    if (!messages_.AskYesNo(question))
        return;
    runner_.Run(
        [entry](KeyboardSession& s) { return s.Restore(entry); },
        [this, lighting = !entry.lightingFile.empty()](ImportOutcome outcome) {
            if (ended_)
                return;
            // The keys and the lighting show what the keyboard holds now, restored or not.
            view_.refreshKeys();
            if (lighting && view_.reloadLighting)
                view_.reloadLighting();
            if (outcome.status != ImportStatus::Written && outcome.write.messageKeys.empty()) {
                std::u16string shown = lookup_()(u"IDS_MAIN_UNDO_FAILED");
                FillNextPlaceholder(shown, Utf8ToUtf16(ResultMeaning(outcome.write.keyboard)));
                messages_.ShowInfo(shown);
            }
            view_.writeFinished();
        },
        Busy::Show);
}

void MainController::RequestExit() {
    if (ended_)
        return;
    if (session_.ApplyPending()) {
        switch (messages_.AskYesNoCancel(lookup_()(u"IDS_MAIN_CLOSE_PENDING_PROMPT"))) {
        case Answer::Cancel:
            return;
        case Answer::Yes:
            // The program ends once the keyboard has them; a failed write keeps the window open
            // with the edits still pending (the apply says why).
            Apply(KeyboardWrite::Apply, Profiles::Active, [this](bool applied) {
                if (applied)
                    Exit();
            });
            return;
        case Answer::No:
            break;
        }
    }
    if (Working()) {
        // A write the keyboard is taking is finished, not cut off: the window goes now, the
        // program when the write is done.
        exitWhenIdle_ = true;
        view_.hide();
        return;
    }
    Exit();
}

void MainController::Exit() {
    if (ended_)
        return;
    view_.closeWindows();
    session_.Close();
    ended_ = true;
    deferred_.clear();
    view_.ended();
}

void MainController::FollowKeyboardProfile(int activeProfile) {
    if (ended_ || !IsProfile(activeProfile))
        return;
    if (!session_.ApplyPending()) {
        view_.showActiveProfile(activeProfile);
        return;
    }
    // The keyboard has already switched; the edits belong to the page they were made on, which
    // the live image still holds.
    auto show = [this] {
        if (!ended_)
            view_.showActiveProfile(session_.ActiveProfile());
    };
    // A second press while the question is up: its answer covers both, and `show` shows the
    // profile the keyboard runs by then.
    if (followQuestion_)
        return;
    followQuestion_ = true;
    const bool apply = messages_.AskYesNo(lookup_()(u"IDS_PROFILE_KEY_PROMPT"));
    followQuestion_ = false;
    if (ended_)
        return;
    if (apply) {
        Apply(KeyboardWrite::Apply, Profiles::All, [show](bool) { show(); });
        return;
    }
    // No: the window takes what the keyboard holds now.
    runner_.Run([](KeyboardSession& s) { return s.Reload(); }, [show](KeyboardResult) { show(); },
                Busy::Show);
}

void MainController::CheckKeyboardProfile() {
    if (ended_ || !session_.Present() || Working())
        return;
    const int shown = session_.ActiveProfile();
    runner_.Run(
        [](KeyboardSession& s) {
            int active = -1;
            return Succeeded(s.ReadActiveProfile(active)) ? active : -1;
        },
        [this, shown](int active) {
            if (IsProfile(active) && active != shown && !ended_)
                RunOrDefer([this, active] { FollowKeyboardProfile(active); });
        });
}

} // namespace brindle
