/*
 * Edits the per-application profile rules in the profile manager's skin: a list whose rows pair an
 * editable application name with a profile choice, a choice for every other application, a check
 * box for following the focus, and a note on how focus is learned. Prepare reads the rules from
 * the store through Fill, and every edit signal marks the dialog pending unless filling_ says the
 * change came from the code itself. Apply checks each name, saves the rules and refills the dialog
 * from what was saved, which clears the pending state. ApplyLanguage sets the texts again, and
 * LayoutLines places the lines under the list once Prepare has set initialised_.
 */
#include "gui/dialogs/CKeyweave_DlgRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>

#include "gui/skin/CPngButton.h"
#include "gui/skin/QtText.h"
#include "gui/skin/SkinPictures.h"
#include "gui/widgets/CColorStatic.h"

namespace brindle {

namespace {

// The profile manager's places: Add and Remove take its first two buttons.
constexpr SkinButton kButtons[] = {
    {1, "CONTROL_OK", u"IDS_MAIN_OK"},
    {2, "CONTROL_CANCEL", u"IDS_MAIN_Cancel"},
    {CKeyweave_DlgRules::kAdd, "FUNC_ADD", u"IDS_RULES_ADD"},
    {CKeyweave_DlgRules::kRemove, "FUNC_LOAD", u"IDS_PROFILE_DELETE"},
    {CKeyweave_DlgRules::kApply, "CONTROL2_APPLY", u"IDS_MAIN_Apply"},
};

// The profile manager's skin.
constexpr SkinnedDialogLook kLook{CKeyweave_DlgRules::kDialogId, "Profile.ini", "Profile",
                                  SkinButtonPictures::States::NormalHotPressed};

// The three profile names, indexed by profile number 0 to 2; the same indices are the data of
// every profile choice.
constexpr const char16_t* kProfileNames[] = {u"IDS_MAIN_PROFILE1", u"IDS_MAIN_PROFILE2",
                                             u"IDS_MAIN_PROFILE3"};

// Under the list: the default profile's line and the note's line.
constexpr int kLineHeight = 26, kLineGap = 6, kNoteHeight = 44;

// The list and its cells in the skin's colours; the QLineEdit rule styles the editor opened on a
// name.
const char kListStyle[] =
    "QTreeWidget { background: #0f1114; color: #e8eaed; border: 1px solid #30353e;"
    " selection-background-color: #3a2c18; selection-color: #f2a33a; }"
    "QTreeWidget::item { border-bottom: 1px solid #23272e; border-right: 1px solid #23272e;"
    " padding: 3px; }"
    "QHeaderView::section { background: #1c1f24; color: #aab0ba; border: none;"
    " border-right: 1px solid #30353e; border-bottom: 1px solid #30353e; padding: 4px; }"
    "QLineEdit { background: #1c1f24; color: #f2a33a; border: 1px solid #f2a33a; }";

// The choices and the check box in the skin's colours, in the list and under it.
const char kControlStyle[] =
    "QComboBox { color: #e6e9ef; background: #101216; border: 1px solid #2c313a;"
    " padding: 1px 6px; selection-background-color: #f2a33a; selection-color: #16181c;"
    " combobox-popup: 0; }"
    "QComboBox QAbstractItemView { color: #e6e9ef; background: #15181d;"
    " selection-background-color: #f2a33a; selection-color: #16181c; }"
    "QCheckBox { color: #e6e9ef; background: transparent; }"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #6b7280;"
    " background: #101216; border-radius: 3px; }"
    "QCheckBox::indicator:checked { background: #e08a1e; border-color: #f2a33a; }";

} // namespace

CKeyweave_DlgRules::CKeyweave_DlgRules(RulesDialogSetup setup, QWidget* parent)
    : SkinnedDialog(kLook, kButtons, setup.skinFolder, setup.exitProcess, setup.openHelp, parent),
      setup_(std::move(setup)) {
    setObjectName(QStringLiteral("CKeyweave_DlgRules"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kList));
    list_->setColumnCount(2);
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    list_->header()->setStretchLastSection(true);
    list_->header()->setSectionsMovable(false);
    list_->setStyleSheet(QString::fromLatin1(kListStyle) + QString::fromLatin1(kControlStyle));
    // filling_ is set while the code itself fills the list, so only the user's edits enable Apply.
    connect(list_, &QTreeWidget::itemChanged, this, [this] {
        if (!filling_)
            SetPending(true);
    });
    // The label is created as a QLabel member but coloured through CColorStatic, so the casts
    // below depend on it being built as one.
    title_ = MakeDialogTitle(this);
    defaultLabel_ = new CColorStatic(this);
    static_cast<CColorStatic*>(defaultLabel_)->SetTextColor(CaptionColours::Normal());
    default_ = new QComboBox(this);
    default_->setObjectName(QString::number(kDefault));
    default_->setStyleSheet(QString::fromLatin1(kControlStyle));
    connect(default_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            SetPending(true);
    });
    follow_ = new QCheckBox(this);
    follow_->setObjectName(QString::number(kFollow));
    follow_->setStyleSheet(QString::fromLatin1(kControlStyle));
    // The skin draws three buttons under the profile manager's list; this dialog has two, and
    // the third place shows the plain background beside it instead of an empty button.
    unusedPlace_ = new QLabel(this);
    // The toggle connection is made after unusedPlace_ is created; its order among the
    // constructions has no effect on the result.
    connect(follow_, &QCheckBox::toggled, this, [this] {
        if (!filling_)
            SetPending(true);
    });
    note_ = new CColorStatic(this);
    note_->setObjectName(QString::number(kNote));
    static_cast<CColorStatic*>(note_)->SetTextColor(QColor(0xF2, 0xA3, 0x3A));
    note_->setWordWrap(true);
    // Stays hidden until LayoutLines places it, so it does not show at the origin before the skin
    // gives it a place.
    note_->hide();
}

CKeyweave_DlgRules::~CKeyweave_DlgRules() = default;

QString CKeyweave_DlgRules::Text(std::u16string_view key) const {
    return LookUpText(setup_.lookup ? setup_.lookup() : TextLookup(), key);
}

bool CKeyweave_DlgRules::Prepare() {
    PlaceControl(title_, "CONTROL_TITLE");
    // The skin's third button place, which this dialog leaves without a button.
    const SkinRect third = Layout().Rect("FUNC_DELETE");
    const SkinRect second = Layout().Rect("FUNC_LOAD");
    if (!third.IsParked() && !second.IsParked()) {
        // The same stretch of background one button further on, where the skin draws nothing.
        const int step = third.x - second.x;
        // Copies the background from one button step to the right of the third place, e.g. second
        // at x 100 and third at x 180 give step 80, so the copy starts at x 260.
        unusedPlace_->setPixmap(
            Pictures().Normal().copy(third.x + step, third.y, third.w, third.h));
        unusedPlace_->setGeometry(third.x, third.y, third.w, third.h);
        // The copy is shown only when it lies inside the background picture; a copy reaching past
        // the edge would be partly empty.
        unusedPlace_->setVisible(third.x + step + third.w <= Background().width());
    } else {
        unusedPlace_->hide();
    }
    // The list's place holds the list and, below it, the default profile's line and the note.
    initialised_ = true;
    ApplyLanguage(setup_.lookup ? setup_.lookup() : TextLookup());
    // Fill reads the stored rules each time the dialog opens, so edits that were cancelled earlier
    // are gone.
    Fill(LoadAppProfileRules(*setup_.rules));
    return true;
}

void CKeyweave_DlgRules::ApplyLanguage(const TextLookup& lookup) {
    auto text = [&](std::u16string_view key) { return LookUpText(lookup, key); };
    SetButtonCaptions(lookup);
    list_->setHeaderLabels({text(u"IDS_RULES_COLUMN_APP"), text(u"IDS_RULES_COLUMN_PROFILE")});
    setWindowTitle(text(u"IDS_RULES_TITLE"));
    title_->setText(windowTitle());
    defaultLabel_->setText(text(u"IDS_RULES_OTHER"));
    follow_->setText(text(u"IDS_RULES_FOLLOW"));
    // Which desktop interface tells the program about the focus, or what is missing.
    QColor noteColour(0xF2, 0xA3, 0x3A);
    if (setup_.backend == FocusBackend::None) {
        // No focus interface at all: the note says what per-application profiles need.
        note_->setText(text(kFocusNeedsX11Key));
    } else if (!setup_.focusVisible) {
        note_->setText(text(u"IDS_RULES_XWAYLAND_ONLY"));
    } else {
        note_->setText(
            text(u"IDS_RULES_BACKEND")
                .replace(QStringLiteral("%s"),
                         QString::fromUtf8(
                             FocusBackendName(setup_.backend).data(),
                             static_cast<qsizetype>(FocusBackendName(setup_.backend).size()))));
        // An informative note gets a plain colour; the two warnings above keep the amber set at
        // the start.
        noteColour = QColor(0xA8, 0xAE, 0xB8);
    }
    // The notes are shared with brindlectl, which prints them after "brindlectl: " in lower case;
    // here each stands alone as a sentence.
    QString note = note_->text();
    if (!note.isEmpty())
        note[0] = note[0].toUpper();
    note_->setText(note);
    static_cast<CColorStatic*>(note_)->SetTextColor(noteColour);
    // Rebuilding the choice fires currentIndexChanged, which must not mark the dialog pending.
    filling_ = true;
    // Is -1 on the first call, when the choice is still empty, so the restore below falls back to
    // index 0.
    const int chosen = default_->currentIndex();
    default_->clear();
    // Index 0 is "leave as is"; indices 1 to 3 hold profiles 0 to 2, so the data, not the index,
    // is the profile.
    default_->addItem(text(u"IDS_RULES_LEAVE"), kLeaveProfile);
    for (int p = 0; p < 3; ++p)
        default_->addItem(text(kProfileNames[p]), p);
    default_->setCurrentIndex(std::max(chosen, 0));
    // Existing rows keep their selection; only the item texts change, and item p is profile p.
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (auto* combo = qobject_cast<QComboBox*>(list_->itemWidget(list_->topLevelItem(row), 1)))
            for (int p = 0; p < 3; ++p)
                combo->setItemText(p, text(kProfileNames[p]));
    filling_ = false;
    LayoutLines();
}

// Called after any change of texts, because the label and choice widths follow the text in the
// current language.
void CKeyweave_DlgRules::LayoutLines() {
    if (!initialised_)
        return;
    // The list's place holds the list and, below it, the line of the other applications'
    // profile, the line of the check box and the note on following the focus.
    const SkinRect area = Layout().Rect("PROGRAM_LIST");
    const int line = kLineHeight + kLineGap;
    const int below = 2 * line + kNoteHeight + kLineGap;
    // The list is never made shorter than 60, even if the lines below then overlap the place's
    // end.
    list_->setGeometry(area.x, area.y, area.w, std::max(60, area.h - below));
    // The application name takes three fifths of the width, e.g. 300 of 500; the profile column
    // stretches over the rest.
    list_->setColumnWidth(0, area.w * 3 / 5);
    const int top = list_->geometry().bottom() + 1 + kLineGap;
    // The label as wide as its text in this language, the choice as wide as its longest item.
    const int labelWidth = std::min(
        area.w / 2, defaultLabel_->fontMetrics().horizontalAdvance(defaultLabel_->text()) + 12);
    defaultLabel_->setGeometry(area.x, top, labelWidth, kLineHeight);
    const int choiceWidth =
        std::min(area.w - labelWidth, std::max(160, default_->sizeHint().width()));
    default_->setGeometry(area.x + labelWidth, top, choiceWidth, kLineHeight);
    follow_->setGeometry(area.x, top + line, std::min(area.w, follow_->sizeHint().width()),
                         kLineHeight);
    note_->setGeometry(area.x, top + 2 * line, area.w, kNoteHeight);
    note_->setVisible(true);
}

void CKeyweave_DlgRules::Fill(const AppProfileRules& rules) {
    filling_ = true;
    list_->clear();
    for (const AppRule& rule : rules.rules)
        AppendRow(rule.app, rule.profile);
    // findData returns -1 for a stored profile no item carries, which then shows as "leave as is"
    // at index 0.
    default_->setCurrentIndex(std::max(0, default_->findData(rules.defaultProfile)));
    follow_->setChecked(rules.follow);
    filling_ = false;
    // A freshly filled dialog matches the store, so Apply is disabled.
    SetPending(false);
}

QTreeWidgetItem* CKeyweave_DlgRules::AppendRow(const std::string& app, int profile) {
    auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(app)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The tree takes ownership of the choice through setItemWidget below, so it is created without
    // a parent.
    auto* combo = new QComboBox;
    for (int p = 0; p < 3; ++p)
        combo->addItem(Text(kProfileNames[p]), p);
    // A stored profile outside 0 to 2 is shown, and would be saved, as profile 0.
    combo->setCurrentIndex(profile >= 0 && profile <= 2 ? profile : 0);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_)
            SetPending(true);
    });
    // Rows as tall as the choice in them, so its text is not cut.
    item->setSizeHint(0, QSize(0, kLineHeight));
    list_->setItemWidget(item, 1, combo);
    return item;
}

AppProfileRules CKeyweave_DlgRules::Edited() const {
    AppProfileRules rules;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        const auto* combo = qobject_cast<QComboBox*>(list_->itemWidget(item, 1));
        // A row without a choice widget is treated as profile 0.
        rules.Set(item->text(0).toStdString(), combo ? combo->currentData().toInt() : 0);
    }
    rules.defaultProfile = default_->currentData().toInt();
    rules.follow = follow_->isChecked();
    return rules;
}

void CKeyweave_DlgRules::Add() {
    // An empty name when no suggestion function is given.
    std::string app = setup_.suggestedApp ? setup_.suggestedApp() : std::string();
    // A name that already has its row is not offered twice.
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->text(0).compare(QString::fromStdString(app),
                                                      Qt::CaseInsensitive) == 0)
            app.clear();
    QTreeWidgetItem* item = AppendRow(app, 0);
    list_->setCurrentItem(item);
    // Opens the name for editing at once, so the user types over the suggestion.
    list_->editItem(item, 0);
    SetPending(true);
}

void CKeyweave_DlgRules::Remove() {
    QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr)
        return;
    // Deleting the item also removes it from the list and destroys its choice widget.
    delete item;
    // Also updates Remove, which is disabled once the last row is gone.
    SetPending(true);
}

bool CKeyweave_DlgRules::Apply() {
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        // Every name is checked before anything is saved, so a single bad row stops the whole
        // Apply.
        if (!ValidAppName(item->text(0).toStdString())) {
            list_->setCurrentItem(item);
            setup_.messages->ShowInfo(Text(u"IDS_RULES_BAD_NAME").toStdU16String());
            // The editor opens on the offending name so the user can correct it at once.
            list_->editItem(item, 0);
            return false;
        }
    }
    const AppProfileRules rules = Edited();
    if (!SaveAppProfileRules(*setup_.rules, rules)) {
        setup_.messages->ShowInfo(Text(u"IDS_RULES_SAVE_FAILED").toStdU16String());
        return false;
    }
    // Refilling shows the rules as saved and disables Apply again.
    Fill(rules);
    emit applied();
    return true;
}

void CKeyweave_DlgRules::SetPending(bool pending) {
    Button(kApply)->setEnabled(pending);
    // Remove follows the row count, not the pending state.
    Button(kRemove)->setEnabled(list_->topLevelItemCount() > 0);
}

void CKeyweave_DlgRules::OnCommand(int id) {
    switch (id) {
    case 1:
        // With nothing pending OK closes at once; otherwise it closes only if Apply succeeds, so a
        // bad name or a failed save keeps the dialog open.
        if (!Button(kApply)->isEnabled() || Apply())
            accept();
        break;
    case 2:
        reject();
        break;
    case kAdd:
        Add();
        break;
    case kRemove:
        Remove();
        break;
    case kApply:
        Apply();
        break;
    default:
        break;
    }
}

void CKeyweave_DlgRules::keyPressEvent(QKeyEvent* event) {
    // Enter ends the editing of a name, not the dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && list_->hasFocus()) {
        event->accept();
        return;
    }
    SkinnedDialog::keyPressEvent(event);
}

} // namespace brindle
