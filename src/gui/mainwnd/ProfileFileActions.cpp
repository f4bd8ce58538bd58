#include "gui/mainwnd/ProfileFileActions.h"

#include "core/config/ProfileFile.h"
#include "core/device/KeyboardSession.h"
#include "core/platform/Utf.h"
#include "gui/desktop/SessionRunner.h"

namespace brindle {

namespace {

// A text of the language with its "%s" replaced by a file's path.
std::u16string WithPath(const TextLookup& lookup, std::u16string_view key,
                        const std::string& path) {
    std::u16string text = lookup(key);
    if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, Utf8ToUtf16(path));
    return text;
}

} // namespace

const FileChoice ProfileFileActions::kProfileFileChoice{"kwv", "*.kwv",
                                                        "(*.kwv)|*.kwv|(*.*)|*.*||"};

ProfileFileActions::ProfileFileActions(KeyboardSession& session, SessionRunner& runner,
                                       ProfileFileActionsSetup setup)
    : session_(session), runner_(runner), setup_(std::move(setup)) {}

void ProfileFileActions::Import() {
    if (setup_.ended())
        return;
    const std::string path = setup_.files->ChooseFileToOpen(kProfileFileChoice);
    if (path.empty())
        return;
    // A write may have started while the dialog was open; the import waits for it.
    setup_.runOrDefer([this, path] {
        if (setup_.ended())
            return;
        // A broken header shows the wrong-format message here, before the prompt.
        if (ValidateProfileFile(path, setup_.messages) != ProfileFileResult::Valid) {
            setup_.messages->ShowInfo(setup_.lookup()(u"IDS_MAIN_PROMPT_INPORT"));
            return;
        }
        // Everything the keyboard holds is replaced: the user says so first, knowing the file.
        if (!setup_.messages->AskYesNo(
                WithPath(setup_.lookup(), u"IDS_MAIN_PROMPT_IMPORT_CONFIRM", path)))
            return;
        runner_.Run([path](KeyboardSession& s) { return s.Import(path); },
                    [this, path](ImportOutcome outcome) {
                        if (outcome.status == ImportStatus::BadFile)
                            setup_.messages->ShowInfo(setup_.lookup()(u"IDS_MAIN_PROMPT_INPORT"));
                        else if (outcome.status == ImportStatus::Written)
                            setup_.messages->ShowInfo(
                                WithPath(setup_.lookup(), u"IDS_MAIN_PROMPT_IMPORT_DONE", path));
                        setup_.imageChanged();
                        setup_.importFinished();
                    },
                    Busy::Show);
    });
}

void ProfileFileActions::Backup() {
    if (setup_.ended())
        return;
    const std::string path = setup_.files->ChooseFileToSave(kProfileFileChoice);
    if (path.empty())
        return;
    setup_.runOrDefer([this, path] {
        if (setup_.ended())
            return;
        if (!session_.SaveLiveToFile(path))
            setup_.messages->ShowInfo(setup_.lookup()(u"MAIN_UPDATE_BACKUP_NG"));
    });
}

} // namespace brindle
