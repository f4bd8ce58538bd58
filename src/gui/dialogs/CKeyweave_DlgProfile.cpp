/*
 * A skinned dialog that lists the keyboard's profile snapshots and any profile files the user
 * adds, with a radio-like check mark in column 0 for the profile that should be active. `rows_`
 * runs parallel to the tree's top-level items, and `filling_` mutes `OnItemChanged` while the code
 * itself changes items. Apply saves the row list to the settings and then either imports a marked
 * file row into the keyboard or switches to a marked keyboard profile on the worker. `busy_`
 * blocks every command but Cancel until that work reports back. `Prepare` registers the dialog
 * with the switcher as its manager, and `done` or the destructor releases it.
 */
#include "gui/dialogs/CKeyweave_DlgProfile.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "core/config/ProfileFile.h"
#include "core/lang/TextSlots.h"
#include "core/profiles/ProfileSwitch.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/QtText.h"
#include "gui/skin/SkinPictures.h"
#include "gui/widgets/CColorStatic.h"

namespace brindle {

namespace {

// Shared by every instance and exposed through `Open()`. Each dialog counts itself at most once,
// guarded by `counted_`.
OpenCounter gOpenProfileManagers;

// Ids 1 and 2 are dispatched in `OnCommand` as OK and Cancel; Cancel is the only command that
// still works while `busy_` is set.
constexpr SkinButton kButtons[] = {
    {1, "CONTROL_OK", u"IDS_MAIN_OK"},
    {2, "CONTROL_CANCEL", u"IDS_MAIN_Cancel"},
    {CKeyweave_DlgProfile::kAdd, "FUNC_ADD", u"IDS_PROFILE_ADD"},
    {CKeyweave_DlgProfile::kLoad, "FUNC_LOAD", u"IDS_PROFILE_LOAD"},
    {CKeyweave_DlgProfile::kDelete, "FUNC_DELETE", u"IDS_PROFILE_DELETE"},
    {CKeyweave_DlgProfile::kApply, "CONTROL2_APPLY", u"IDS_MAIN_Apply"},
};

constexpr SkinnedDialogLook kLook{CKeyweave_DlgProfile::kDialogId, "Profile.ini", "Profile",
                                  SkinButtonPictures::States::NormalHotPressed};

// The snapshots of the keyboard's profiles ("$Profile0" to "$Profile2") are profile files
// without the suffix: the profile filter lists them too.
constexpr char kProfileFilter[] = "(*.kwv)|*.kwv;$Profile?|(*.*)|*.*||";

// Replaces only the first "%s". Without a lookup, the key itself serves as the text. For example,
// "Import %s?" with path "/p/a.kwv" gives "Import /p/a.kwv?".
std::u16string WithPath(const TextLookup& lookup, std::u16string_view key,
                        const std::string& path) {
    std::u16string text = lookup ? lookup(key) : std::u16string(key);
    if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, QString::fromStdString(path).toStdU16String());
    return text;
}

} // namespace

CKeyweave_DlgProfile::CKeyweave_DlgProfile(ProfileDialogSetup setup, QWidget* parent)
    : SkinnedDialog(kLook, kButtons, setup.skinFolder, setup.exitProcess, setup.openHelp, parent),
      setup_(std::move(setup)) {
    setObjectName(QStringLiteral("CKeyweave_DlgProfile"));
    AddButton(kTest, false)->hide(); // the resource's test button: hidden, no effect

    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kList));
    list_->setColumnCount(3);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true); // full-row selection
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(true);
    list_->header()->setSectionsMovable(false);
    // Grid lines and the skin's colours.
    list_->setStyleSheet(QStringLiteral(
        "QTreeWidget { background: #0f1114; color: #e8eaed; border: 1px solid #30353e;"
        " selection-background-color: #3a2c18; selection-color: #f2a33a; }"
        "QTreeWidget::item { border-bottom: 1px solid #23272e; border-right: 1px solid #23272e;"
        " padding: 3px; }"
        "QHeaderView::section { background: #1c1f24; color: #aab0ba; border: none;"
        " border-right: 1px solid #30353e; border-bottom: 1px solid #30353e; padding: 4px; }"
        // One profile is active: the mark looks like a radio button.
        "QTreeWidget::indicator { width: 12px; height: 12px; border-radius: 7px;"
        " border: 1px solid #5a606b; background: #1c1f24; }"
        "QTreeWidget::indicator:checked { border-color: #f2a33a; background: qradialgradient("
        "cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #f2a33a, stop:0.5 #f2a33a,"
        " stop:0.6 #1c1f24, stop:1 #1c1f24); }"));
    title_ = MakeDialogTitle(this);
    // Programmatic check changes also emit itemChanged; the handler drops them while `filling_` is
    // true.
    connect(list_, &QTreeWidget::itemChanged, this, &CKeyweave_DlgProfile::OnItemChanged);
    // Nothing has a place before the skin gives it one when the dialog opens.
    for (QWidget* control : {static_cast<QWidget*>(list_), static_cast<QWidget*>(title_)})
        control->setGeometry(0, 0, 0, 0);
    // The buttons also wait for the skin to place them.
    for (auto& [id, button] : Buttons().All())
        button->setGeometry(0, 0, 0, 0);
}

CKeyweave_DlgProfile::~CKeyweave_DlgProfile() {
    // Only a dialog still counted is released here, so one that already went through `done` is not
    // counted down twice.
    if (counted_) {
        gOpenProfileManagers.Closed();
        setup_.switcher->SetManager(nullptr);
    }
}

const OpenCounter& CKeyweave_DlgProfile::Open() {
    return gOpenProfileManagers;
}

// May run on every opening: `counted_` keeps the registration single, and the list is rebuilt from
// the store each time.
bool CKeyweave_DlgProfile::Prepare() {
    if (!counted_) {
        gOpenProfileManagers.Opened();
        setup_.switcher->SetManager(this);
        counted_ = true;
    }
    list_->setColumnWidth(0, 60);
    list_->setColumnWidth(1, 120);
    list_->setColumnWidth(2, 230);
    PlaceControl(list_, "PROGRAM_LIST");
    PlaceControl(title_, "CONTROL_TITLE");
    ApplyLanguage(setup_.lookup ? setup_.lookup() : TextLookup());
    FillProfileList();
    busy_ = false;
    return true;
}

// Registration is dropped before the base class closes the dialog; resetting `counted_` lets a
// later `Prepare` register again and keeps the destructor from repeating this.
void CKeyweave_DlgProfile::done(int result) {
    if (counted_) {
        gOpenProfileManagers.Closed();
        setup_.switcher->SetManager(nullptr);
        counted_ = false;
    }
    SkinnedDialog::done(result);
}

void CKeyweave_DlgProfile::ApplyLanguage(const TextLookup& lookup) {
    auto text = [&](std::u16string_view key) { return LookUpText(lookup, key); };
    SetButtonCaptions(lookup);
    list_->setHeaderLabels({text(u"IDS_PROFILE_COLUMN_ACTIVE"), text(u"IDS_PROFILE_COLUMN_NAME"),
                            text(u"IDS_PROFILE_COLUMN_PATH")});
    setWindowTitle(text(u"IDS_PROFILE_TITLE"));
    title_->setText(windowTitle());
}

// `filling_` covers `clear()`; `AppendRow` and `MarkActiveRow` set the flag themselves. The active
// profile number doubles as a row index because the keyboard's rows come first.
void CKeyweave_DlgProfile::FillProfileList() {
    filling_ = true;
    list_->clear();
    rows_.clear();
    filling_ = false;
    for (const ProfileRow& row : SnapshotRows(setup_.switcher->Store()))
        AppendRow(row);
    MarkActiveRow(setup_.keyboard->ActiveProfile(), true);
}

// Item and `rows_` entry are appended together, so list row r always describes `rows_[r]`;
// `Delete` and `Apply` index `rows_` by list row.
void CKeyweave_DlgProfile::AppendRow(const ProfileRow& row) {
    filling_ = true;
    auto* item = new QTreeWidgetItem(list_);
    item->setText(1, QString::fromStdString(row.name));
    item->setText(2, QString::fromStdString(row.folder));
    item->setToolTip(2, QString::fromStdString(row.path));
    // Every row can take the mark: a file row marked and applied is written to the keyboard.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    rows_.push_back(row);
    filling_ = false;
}

// `MarkActiveRow` leaves at most one row checked, so the first checked row found is the only one.
// Returns -1 when none is checked.
int CKeyweave_DlgProfile::CheckedRow() const {
    for (int r = 0; r < list_->topLevelItemCount(); ++r)
        if (list_->topLevelItem(r)->checkState(0) == Qt::Checked)
            return r;
    return -1;
}

// A profile outside the list, such as -1, leaves every row unchecked. With four rows and profile
// 1, only row 1 is checked.
void CKeyweave_DlgProfile::MarkActiveRow(int profile, bool disableApply) {
    filling_ = true;
    for (int r = 0; r < list_->topLevelItemCount(); ++r)
        list_->topLevelItem(r)->setCheckState(0, r == profile ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    if (disableApply)
        SetPending(false);
}

// Only column 0 carries the check state. Unchecking the marked row re-checks it through
// `MarkActiveRow` and still enables Apply.
void CKeyweave_DlgProfile::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (filling_ || column != 0)
        return;
    const int row = list_->indexOfTopLevelItem(item);
    if (row < 0)
        return;
    // One profile is active: checking a row moves the mark there, and the mark cannot be
    // taken away without putting it somewhere else.
    MarkActiveRow(row, false);
    SetPending(true);
}

void CKeyweave_DlgProfile::SetPending(bool pending) {
    pending_ = pending;
    Button(kApply)->setEnabled(pending);
}

// While a worker task runs, only Cancel (id 2) gets through; unknown ids do nothing.
void CKeyweave_DlgProfile::OnCommand(int id) {
    if (busy_ && id != 2)
        return;
    switch (id) {
    case kAdd:
        Add();
        break;
    case kLoad:
        Load();
        break;
    case kDelete:
        Delete();
        break;
    case kApply:
        Apply();
        break;
    case 1:
        Ok();
        break;
    case 2:
        reject();
        break;
    default:
        break;
    }
}

// The store's folder is created before the save dialog opens on it, so the folder can be offered
// as the starting location.
void CKeyweave_DlgProfile::Add() {
    const std::string folder = setup_.switcher->Store().Folder();
    setup_.switcher->Store().EnsureFolder();
    std::u16string name = TextSlots().Resolve(TextSlot::NewProfileFileName,
                                              setup_.lookup ? setup_.lookup() : TextLookup());
    // Leading slashes are stripped so that joining adds only one separator: "/New" becomes folder
    // + "/New".
    while (!name.empty() && (name.front() == u'\\' || name.front() == u'/'))
        name.erase(0, 1);
    FileChoice choice;
    choice.extension = "kwv";
    choice.defaultName = folder + "/" + QString::fromStdU16String(name).toStdString();
    choice.folder = folder;
    choice.filter = kProfileFilter;
    const std::string path = setup_.files->ChooseFileToSave(choice);
    // An empty path means the user cancelled.
    if (path.empty())
        return;
    // A location that cannot be written gets no file; the row is listed all the same, as the
    // user chose it.
    WriteDefaultProfileFile(path);
    AppendRow(RowForFile(path));
    SetPending(true);
}

// The chosen file is not checked here; `ImportRow` validates it only when the row is marked and
// applied.
void CKeyweave_DlgProfile::Load() {
    FileChoice choice;
    choice.extension = "kwv";
    choice.defaultName = "*.kwv";
    choice.folder = setup_.switcher->Store().Folder();
    choice.filter = kProfileFilter;
    const std::string path = setup_.files->ChooseFileToOpen(choice);
    if (path.empty())
        return;
    AppendRow(RowForFile(path));
    SetPending(true);
}

void CKeyweave_DlgProfile::Delete() {
    QTreeWidgetItem* item = list_->currentItem();
    // A current item that is not selected is left alone, so Delete acts only on a visible
    // selection.
    if (!item || !item->isSelected())
        return;
    const int row = list_->indexOfTopLevelItem(item);
    if (row < 0)
        return;
    // The keyboard's three profiles always stay: their row is their profile number.
    if (rows_[static_cast<size_t>(row)].keyboardProfile) {
        if (setup_.messages)
            setup_.messages->ShowInfo(Text(u"IDS_PROFILE_DELETE_KEYBOARD_ROW"));
        return;
    }
    filling_ = true;
    delete list_->takeTopLevelItem(row);
    filling_ = false;
    rows_.erase(rows_.begin() + row);
    SetPending(true);
}

// The row list is saved before anything else, whatever the outcome. A marked file row goes to
// `ImportRow`, which asks its own question. Otherwise `checked` is a keyboard row or -1 (no mark).
// With -1, only pending edits are applied when the plan says to apply them first. The keyboard is
// reloaded only after success.
void CKeyweave_DlgProfile::Apply(std::function<void()> then) {
    if (setup_.profileSettings)
        WriteProfileList(*setup_.profileSettings, rows_);
    const int checked = CheckedRow();
    if (checked >= 0 && !rows_[static_cast<size_t>(checked)].keyboardProfile) {
        ImportRow(rows_[static_cast<size_t>(checked)].path, std::move(then));
        return;
    }
    // The window's edits would be replaced by the reload: ask about them like a switch does.
    SwitchPlan plan = setup_.switcher->Plan(checked, setup_.keyboard->ApplyPending());
    busy_ = true;
    RunOnWorker(
        *setup_.keyboard, this,
        [plan, checked](ProfileKeyboard& keyboard) {
            SwitchOutcome outcome = SwitchOutcome::Switched;
            if (checked >= 0)
                outcome = RunProfileSwitch(plan, keyboard);
            else if (plan.edits == PendingEdits::ApplyFirst && !keyboard.ApplyEdits())
                outcome = SwitchOutcome::ApplyFailed;
            if (outcome == SwitchOutcome::Switched)
                (void)keyboard.Reload();
            return outcome;
        },
        [this, then = std::move(then)](SwitchOutcome outcome) {
            // Apply stays enabled unless the switch succeeded. `then` runs whatever the outcome.
            busy_ = false;
            if (outcome == SwitchOutcome::Switched)
                SetPending(false);
            setup_.switcher->AfterProfileChange();
            emit applied();
            if (then)
                then();
        },
        Busy::Show);
}

// Falls back to built-in English only for the key below. Any other key comes back exactly as the
// lookup gave it.
std::u16string CKeyweave_DlgProfile::Text(std::u16string_view key) const {
    const TextLookup lookup = setup_.lookup ? setup_.lookup() : TextLookup();
    std::u16string text = lookup ? lookup(key) : std::u16string();
    if (text.empty() || text == key || text == u"#Error") {
        // Built-in English for the texts a language file may still lack.
        if (key == u"IDS_PROFILE_DELETE_KEYBOARD_ROW")
            return u"The first three rows are the keyboard's three profiles: they always stay. "
                   u"Only rows added with New... or Add File... can be removed.";
    }
    return text;
}

// Returns without calling `then` when the file is invalid or the user answers No, so `Ok` leaves
// the dialog open.
void CKeyweave_DlgProfile::ImportRow(const std::string& path, std::function<void()> then) {
    const TextLookup lookup = setup_.lookup ? setup_.lookup() : TextLookup();
    // A file that is no profile file is refused before anything is asked or written.
    if (ValidateProfileFile(path) != ProfileFileResult::Valid) {
        setup_.messages->ShowInfo(Text(u"IDS_MAIN_PROMPT_INPORT"));
        return;
    }
    // Everything the keyboard holds is replaced: the user says so first, knowing the file.
    std::u16string question = WithPath(lookup, u"IDS_MAIN_PROMPT_IMPORT_CONFIRM", path);
    // Edits not yet applied are lost with the import, so the question mentions them.
    if (setup_.keyboard->ApplyPending())
        question += u" " + Text(u"IDS_MAIN_PROMPT_UNDO_PENDING");
    if (!setup_.messages->AskYesNo(question))
        return;
    if (setup_.profileSettings)
        WriteProfileList(*setup_.profileSettings, rows_);
    busy_ = true;
    RunOnWorker(
        *setup_.keyboard, this,
        [path](ProfileKeyboard& keyboard) { return keyboard.ImportFile(path); },
        [this, path, then = std::move(then)](bool written) {
            busy_ = false;
            // The mark goes back to the profile the keyboard has active, which now holds the
            // file's contents.
            MarkActiveRow(setup_.keyboard->ActiveProfile(), written);
            if (written)
                setup_.messages->ShowInfo(WithPath(setup_.lookup ? setup_.lookup() : TextLookup(),
                                                   u"IDS_MAIN_PROMPT_IMPORT_DONE", path));
            setup_.switcher->AfterProfileChange();
            emit applied();
            if (written && then)
                then();
        },
        Busy::Show);
}

void CKeyweave_DlgProfile::Ok() {
    // The worker may finish after the dialog is gone, or after Cancel closed it. The guard and the
    // visibility check keep it from accepting a dialog that no longer exists or is already closed.
    QPointer<CKeyweave_DlgProfile> self = this;
    Apply([self] {
        if (self && self->isVisible())
            self->accept();
    });
}

} // namespace brindle
