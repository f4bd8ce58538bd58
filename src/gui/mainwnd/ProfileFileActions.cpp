#include "gui/mainwnd/ProfileFileActions.h"

#include "core/config/ProfileFile.h"
#include "core/device/KeyboardSession.h"
#include "gui/app/SessionRunner.h"

namespace brindle {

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
        runner_.Run([path](KeyboardSession& s) { return s.Import(path); },
                    [this](ImportOutcome outcome) {
                        if (outcome.status == ImportStatus::BadFile)
                            setup_.messages->ShowInfo(setup_.lookup()(u"IDS_MAIN_PROMPT_INPORT"));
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
