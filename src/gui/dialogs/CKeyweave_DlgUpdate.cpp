/*
 * Lets the user pick an updater program, switches the keyboard into boot mode and starts the
 * updater detached, or saves the keyboard's live settings to a file as a backup. The chosen path
 * is kept in one file-scope string, shared by every instance and still there after the dialog
 * closes, readable and settable through the static accessors. Keyboard steps run on the keyboard's
 * worker; busy_ makes OnCommand ignore buttons until the result callback runs on the GUI thread.
 * Each Update and Backup attempt that reaches the keyboard, and each Update refused for a missing
 * file, ends by emitting finished with the command's id.
 */
#include "gui/dialogs/CKeyweave_DlgUpdate.h"

#include <QComboBox>
#include <sys/stat.h>

#include "core/app/DetachedProgram.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/QtText.h"
#include "gui/skin/SkinPictures.h"
#include "gui/widgets/CColorStatic.h"

namespace brindle {

namespace {

// Static storage, so a path chosen in one dialog is shown again the next time one opens.
std::string gUpdaterPath;

constexpr SkinButton kButtons[] = {
    {CKeyweave_DlgUpdate::kCancelUpdate, "CONTROL_CUPButton", u"IDS_UPDATE_CANCEL"},
    {CKeyweave_DlgUpdate::kUpdate, "CONTROL_UPButton", u"IDS_UPDATE_START"},
    {CKeyweave_DlgUpdate::kOpen, "CONTROL_OPENButton", u"IDS_UPDATE_OPEN"},
    {CKeyweave_DlgUpdate::kBackup, "CONTROL_BACKUPButton", u"IDS_UPDATE_BACKUP"},
};

constexpr SkinnedDialogLook kLook{CKeyweave_DlgUpdate::kDialogId, "UpdateDlg.ini", "update",
                                  SkinButtonPictures::States::NormalHot};

// An updater must be a file; a folder is no program to start.
bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CKeyweave_DlgUpdate::CKeyweave_DlgUpdate(UpdateDialogSetup setup, QWidget* parent)
    : SkinnedDialog(kLook, kButtons, setup.skinFolder, setup.exitProcess, setup.openHelp, parent),
      setup_(std::move(setup)) {
    setObjectName(QStringLiteral("CKeyweave_DlgUpdate"));
    // Tests or callers may supply their own starter; otherwise the program is started detached
    // from this process.
    if (!setup_.startProgram)
        setup_.startProgram = [](const std::string& program) {
            return StartProgramDetached(program);
        };
    pathText_ = new CColorStatic(this);
    pathText_->setObjectName(QString::number(kPathText));
    pathText_->SetTextFont(9);
    pathText_->setContentsMargins(8, 0, 8, 0);
    pathText_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    title_ = MakeDialogTitle(this);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QString::number(kCombo));
    combo_->hide(); // placed, never used
    // Nothing has a place before the skin gives it one when the dialog opens.
    for (QWidget* control : findChildren<QWidget*>())
        control->setGeometry(0, 0, 0, 0);
}

CKeyweave_DlgUpdate::~CKeyweave_DlgUpdate() = default;

const std::string& CKeyweave_DlgUpdate::UpdaterPath() {
    return gUpdaterPath;
}

void CKeyweave_DlgUpdate::SetUpdaterPath(const std::string& path) {
    gUpdaterPath = path;
}

bool CKeyweave_DlgUpdate::Prepare() {
    PlaceControl(pathText_, "CONTROL_UPStatic");
    PlaceControl(combo_, "CONTROL_UPCombox");
    PlaceControl(title_, "CONTROL_TITLE");
    ApplyLanguage(setup_.lookup ? setup_.lookup() : TextLookup());
    // Reset on each opening, so a dialog reopened after an earlier run accepts commands.
    busy_ = false;
    return true;
}

std::u16string CKeyweave_DlgUpdate::Text(TextSlot slot) const {
    return TextSlots().Resolve(slot, setup_.lookup ? setup_.lookup() : TextLookup());
}

void CKeyweave_DlgUpdate::ApplyLanguage(const TextLookup& lookup) {
    auto text = [&](std::u16string_view key) { return LookUpText(lookup, key); };
    SetButtonCaptions(lookup);
    setWindowTitle(text(u"IDS_UPDATE_TITLE"));
    title_->setText(windowTitle());
    pathText_->setToolTip(text(u"IDS_UPDATE_PATH_PROMPT"));
    ShowPath();
}

void CKeyweave_DlgUpdate::ShowPath() {
    if (gUpdaterPath.empty()) {
        pathText_->SetTextColor(CaptionColours::Disabled());
        const TextLookup lookup = setup_.lookup ? setup_.lookup() : TextLookup();
        // Without a text table the field is left empty instead of showing the key.
        pathText_->setText(Q(lookup ? lookup(u"IDS_UPDATE_NO_FILE") : u""));
    } else {
        pathText_->SetTextColor(CaptionColours::Normal());
        const QString path = QString::fromStdString(gUpdaterPath);
        // Subtracts the 8-pixel left and right margins; elided in the middle so both the folder
        // start and the file name stay visible, with at least 20 pixels of room.
        const int room = std::max(20, pathText_->width() - 16);
        pathText_->setText(pathText_->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    }
    pathText_->repaint();
}

void CKeyweave_DlgUpdate::OnCommand(int id) {
    // While a keyboard step runs, every button is ignored, including Cancel.
    if (busy_)
        return;
    switch (id) {
    case kOpen:
        Open();
        break;
    case kCancelUpdate:
        CancelUpdate();
        break;
    case kUpdate:
        Update();
        break;
    case kBackup:
        Backup();
        break;
    default:
        break;
    }
}

void CKeyweave_DlgUpdate::Open() {
    FileChoice choice;
    // Any executable file is an updater here, so every file is listed.
    choice.filter = "(*.*)|*.*||";
    choice.folder = setup_.programFolder;
    const std::string path = setup_.files->ChooseFileToOpen(choice);
    // An empty path means the user closed the file chooser, so the previous choice stays.
    if (path.empty())
        return;
    gUpdaterPath = path;
    ShowPath();
}

void CKeyweave_DlgUpdate::CancelUpdate() {
    // Cancel also forgets the chosen updater for every later dialog.
    gUpdaterPath.clear();
    reject();
}

void CKeyweave_DlgUpdate::Update() {
    // Checked before the keyboard is touched, so a vanished or folder path never puts the keyboard
    // into boot mode.
    if (!IsExistingFile(gUpdaterPath)) {
        setup_.messages->ShowInfo(Text(TextSlot::UpdateErrorText));
        emit finished(kUpdate);
        return;
    }
    busy_ = true;
    RunOnWorker(
        *setup_.keyboard, this, [](ProfileKeyboard& keyboard) { return keyboard.EnterBootMode(); },
        [this](KeyboardResult result) {
            busy_ = false;
            if (!Succeeded(result)) {
                setup_.messages->ShowInfo(Text(TextSlot::BootErrorText));
                emit finished(kUpdate);
                return;
            }
            // The path is copied and cleared before starting, so the same updater is not offered
            // again after it ran.
            const std::string program = gUpdaterPath;
            gUpdaterPath.clear();
            ShowPath();
            if (setup_.startProgram(program)) {
                reject();
            } else {
                // The keyboard waits in boot mode; the user can choose another updater.
                setup_.messages->ShowInfo(Text(TextSlot::ShellErrorText));
            }
            emit finished(kUpdate);
        },
        Busy::Show);
}

void CKeyweave_DlgUpdate::Backup() {
    FileChoice choice;
    // A backup defaults to the .kwv extension, but the filter also allows saving under any name.
    choice.extension = "kwv";
    choice.defaultName = "*.kwv";
    choice.filter = "(*.kwv)|*.kwv|(*.*)|*.*||";
    const std::string path = setup_.files->ChooseFileToSave(choice);
    if (path.empty())
        return;
    busy_ = true;
    RunOnWorker(
        *setup_.keyboard, this,
        [path](ProfileKeyboard& keyboard) { return keyboard.SaveLiveToFile(path); },
        [this](bool saved) {
            // The path was captured by value for the worker, so the dialog keeps nothing of it
            // after the step.
            busy_ = false;
            setup_.messages->ShowInfo(
                Text(saved ? TextSlot::UpdateBackupOk : TextSlot::UpdateBackupNg));
            emit finished(kBackup);
        },
        Busy::Show);
}

} // namespace brindle
