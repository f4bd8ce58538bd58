/*
 * Edits the page's own copy of the macros: an editable selector that also renames, a
 * MacroActionsEditor for the chosen macro's actions, a play count, a record-delay check box and
 * picture buttons. Load copies the live macros into macros_, and currentMacro_ indexes the one
 * shown. SaveCurrentMacro writes the editor's rows back into that record before the page switches
 * macro or adds one, and PrepareApply runs commit, stop, save and offer in that order before an
 * apply. Recording installs a handler on the KeyCaptureFilter that feeds the recorder, which
 * writes straight into the editor's rows, and locks the controls that would change under it.
 * updating_ marks changes the page makes itself, so its own handlers ignore them.
 */
#include "gui/dialogs/CompositeMacroPage.h"

#include <algorithm>
#include <span>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"
#include "core/keys/MacroRecordDelay.h"
#include "core/keys/MacroText.h"
#include "gui/dialogs/KeyCaptureFilter.h"
#include "gui/dialogs/MacroActionsEditor.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"

namespace brindle {

// This table drives both the constructor and ApplyLanguage. The two entries with a null caption
// (add and delete) get tooltips instead of text.
const std::array<CompositePictureButton, 9> CompositeMacroPage::kPictureButtons = {{
    {kMacroDelete, "FUNC_MACRO_DELETE", nullptr},
    {kMacroAdd, "FUNC_MACRO_ADD", nullptr},
    {kMoveTop, "FUNC_MACRO_UP_TOP", u"IDS_COMPOSITE_MACRO_ACTION_UPTOP"},
    {kMoveUp, "FUNC_MACRO_UP", u"IDS_COMPOSITE_MACRO_ACTION_UP"},
    {kMoveDown, "FUNC_MACRO_DOWN", u"IDS_COMPOSITE_MACRO_ACTION_DOWN"},
    {kMoveBottom, "FUNC_MACRO_DOWN_BOTTOM", u"IDS_COMPOSITE_MACRO_ACTION_DOWNBOTTOM"},
    {kActionDelete, "FUNC_MACRO_DELETE2", u"IDS_COMPOSITE_MACRO_ACTION_DELETE"},
    {kActionClear, "FUNC_MACRO_CLEAR", u"IDS_COMPOSITE_MACRO_ACTION_CLEAR"},
    {kRecord, "FUNC_MACRO_RECORD", u"IDS_COMPOSITE_MACRO_ACTION_RECORD"},
}};

CompositeMacroPage::CompositeMacroPage(CBaseDialog& dialog, const CompositeServices& services)
    : QWidget(&dialog), services_(services), lookup_(services.lookup),
      filter_(std::make_unique<KeyCaptureFilter>()) {
    setGeometry(dialog.rect());
    // Each click is dispatched by the button's id. The default branch serves kMoveBottom, the only
    // one of the nine ids without a case of its own.
    for (const CompositePictureButton& b : kPictureButtons) {
        CPngButton* button = MakePictureButton(this, b);
        buttons_[b.id] = button;
        // editor_ is created later in this constructor; the lambdas use it only on a click, which
        // comes after construction.
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] {
            switch (id) {
            case kMacroAdd:
                OnMacroAdd();
                break;
            case kMacroDelete:
                OnMacroDelete();
                break;
            case kRecord:
                OnRecord();
                break;
            case kActionDelete:
                editor_->DeleteSelected();
                break;
            case kActionClear:
                editor_->ClearAll();
                break;
            case kMoveTop:
                editor_->MoveSelected(MacroActionsEditor::Move::Top);
                break;
            case kMoveUp:
                editor_->MoveSelected(MacroActionsEditor::Move::Up);
                break;
            case kMoveDown:
                editor_->MoveSelected(MacroActionsEditor::Move::Down);
                break;
            default:
                editor_->MoveSelected(MacroActionsEditor::Move::Bottom);
                break;
            }
        });
    }

    auto place = [&](QWidget* control, int id, std::string_view key) {
        dialog.PlaceControl(control, key);
        controls_[id] = control;
    };
    macroLabel_ = new QLabel(this);
    place(macroLabel_, kMacroLabel, "MARCO_NAME_SETTING");
    recordDelayLabel_ = new QLabel(this);
    place(recordDelayLabel_, kRecordDelayLabel, "FUNC_MACRO_RECORD_DELAY2");
    playCountLabel_ = new QLabel(this);
    place(playCountLabel_, kPlayCountLabel, "FUNC_MACRO_CYCLES_PROMPT");

    macroList_ = new QComboBox(this);
    // The selector is editable so that its line edit renames the current macro. NoInsert keeps
    // Enter from adding items, because only the page adds macros.
    macroList_->setEditable(true);
    macroList_->setInsertPolicy(QComboBox::NoInsert);
    macroList_->lineEdit()->setMaxLength(static_cast<int>(kMaxMacroNameLength));
    place(macroList_, kMacroList, "FUNC_MACRO_LIST");
    // activated comes only from the user, so the page's own setCurrentIndex calls do not switch
    // macros.
    connect(macroList_, &QComboBox::activated, this, [this](int i) { OnMacroSelected(i); });
    connect(macroList_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& t) { OnMacroNameEdited(t); });

    // Through these hooks the editor can ask whether recording is running and stop it before it
    // edits rows.
    MacroActionsEditor::Hooks hooks;
    hooks.messages = services_.messages;
    hooks.recording = [this] { return Recording(); };
    hooks.stopRecording = [this] { StopRecording(); };
    editor_ = new MacroActionsEditor(std::move(hooks), this);
    place(editor_, kActions, "FUNC_MACRO_LIST2");
    connect(editor_, &MacroActionsEditor::Edited, this, &CompositeMacroPage::Modified);

    recordDelayCheck_ = new QCheckBox(this);
    place(recordDelayCheck_, kRecordDelay, "FUNC_MACRO_RECORD_DELAY");
    connect(recordDelayCheck_, &QCheckBox::toggled, this, [this] { OnRecordDelayToggled(); });

    playCount_ = new QLineEdit(this);
    // The validator allows empty text or up to six digits; OnPlayCountEdited then clamps the
    // value.
    playCount_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}")), playCount_));
    playCount_->setText(QStringLiteral("1"));
    place(playCount_, kPlayCount, "FUNC_MACRO_CYCLES");
    connect(playCount_, &QLineEdit::textEdited, this,
            [this](const QString& t) { OnPlayCountEdited(t); });
}

CompositeMacroPage::~CompositeMacroPage() {
    // Close stops any recording and clears the filter's handler, which captures this page.
    Close();
}

CPngButton* CompositeMacroPage::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* CompositeMacroPage::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

const MacroActionRows& CompositeMacroPage::Rows() const {
    return editor_->Rows();
}

void CompositeMacroPage::Load(MacroList liveMacros) {
    macros_ = std::move(liveMacros);
    // Every loaded macro gets newFlag 0. OnMacroDelete looks at this flag to decide whether to
    // check if keys play the macro.
    for (MacroRecord& m : macros_)
        m.newFlag = 0;
    FillMacroSelector();

    settings_ = services_.settings;
    if (settings_) {
        // Any stored value other than 1 becomes 0. Writing it back normalises it and also shows
        // whether the settings can be written at all.
        recordDelay_ = ReadRecordDelay(*settings_, lookup_) == 1 ? 1 : 0;
        if (!WriteRecordDelay(*settings_, recordDelay_))
            settings_ = nullptr; // nowhere to keep it: the page keeps it alone
    }
    // OnRecordDelayToggled flips recordDelay_ rather than reading the box, so this programmatic
    // setChecked must not reach it.
    updating_ = true;
    recordDelayCheck_->setChecked(recordDelay_ == 1);
    updating_ = false;
}

void CompositeMacroPage::Showing(bool first, std::uint32_t payload) {
    // On the first page the macro whose id equals the payload's low 16 bits is shown. A payload of
    // 0x00010005 shows the macro with id 5; a payload of 0, or no match, shows the first macro.
    if (first) {
        shown_ = true;
        if (!macros_.empty()) {
            int at = 0;
            for (std::size_t i = 0; i < macros_.size(); ++i) {
                if (payload != 0 && macros_[i].id == (payload & 0xFFFF)) {
                    at = static_cast<int>(i);
                    break;
                }
            }
            ShowMacro(at);
        }
    } else if (!shown_) {
        shown_ = true;
        // Opened on another page: the first macro is ready to be chosen, as on a first show.
        if (currentMacro_ < 0 && !macros_.empty())
            ShowMacro(0);
    }
}

void CompositeMacroPage::ApplyLanguage(const TextLookup& lookup) {
    lookup_ = lookup;
    for (const CompositePictureButton& b : kPictureButtons) {
        if (b.caption != nullptr)
            Button(b.id)->setText(LanguageText(lookup_, b.caption));
    }
    // The Record button's text follows the recording state, overriding the caption that the loop
    // set just above.
    Button(kRecord)->setText(LanguageText(lookup_, Recording()
                                                       ? u"IDS_MACRO_ACTION_STOP_RECORD"
                                                       : u"IDS_COMPOSITE_MACRO_ACTION_RECORD"));
    Button(kMacroAdd)->SetTooltip(LanguageText(lookup_, u"IDS_COMPOSITE_MACRO_ADD_PROMPT"), true);
    Button(kMacroDelete)
        ->SetTooltip(LanguageText(lookup_, u"IDS_COMPOSITE_MACRO_DELETE_PROMPT"), true);
    macroLabel_->setText(LanguageText(lookup_, u"IDS_MACRO_NAME"));
    recordDelayLabel_->setText(LanguageText(lookup_, u"IDS_MACRO_RECORD_DELAY"));
    playCountLabel_->setText(LanguageText(lookup_, u"IDS_MACRO_CYCLES"));
    SetAccessibleTexts(macroList_, macroLabel_->text());
    SetAccessibleTexts(recordDelayCheck_, recordDelayLabel_->text());
    SetAccessibleTexts(playCount_, playCountLabel_->text());
    editor_->ApplyLanguage(lookup_);
}

std::uint8_t CompositeMacroPage::PlayCount() const {
    bool ok = false;
    const long long typed = playCount_->text().toLongLong(&ok);
    // Empty or unparsable text counts as 1 before it is clamped.
    return ClampPlayCount(ok ? typed : 1);
}

void CompositeMacroPage::PrepareApply() {
    // The order matters. An open cell edit reaches the rows first, recording stops so the rows
    // stop changing, the rows go into the macro, and only then are the saved actions checked for
    // keys left pressed.
    editor_->CommitOpenEditor();
    StopRecording();
    SaveCurrentMacro();
    OfferMissingReleases();
}

void CompositeMacroPage::Applied(const MacroList& live) {
    // After an apply the page's copy is what the window now holds.
    macros_ = live;
}

void CompositeMacroPage::Close() {
    if (recorder_.IsRecording())
        recorder_.StopRecording();
    if (filter_)
        filter_->SetHandler({});
    macros_.clear();
    if (editor_ != nullptr)
        editor_->Rows() = {};
}

void CompositeMacroPage::FillMacroSelector() {
    // updating_ marks the refill as the page's own, so the selection and name handlers ignore it.
    updating_ = true;
    macroList_->clear();
    for (const MacroRecord& m : macros_)
        macroList_->addItem(Q(MacroName(m)));
    // currentMacro_ of -1 leaves nothing selected, and the name field is then emptied.
    macroList_->setCurrentIndex(currentMacro_);
    if (currentMacro_ < 0)
        macroList_->setEditText(QString());
    updating_ = false;
}

void CompositeMacroPage::SaveCurrentMacro() {
    if (currentMacro_ < 0 || currentMacro_ >= static_cast<int>(macros_.size()))
        return;
    MacroRecord& m = macros_[static_cast<std::size_t>(currentMacro_)];
    const std::vector<MacroAction>& actions = editor_->Rows().actions;
    // Actions beyond kMaxMacroActions are dropped.
    const std::size_t count = std::min(actions.size(), kMaxMacroActions);
    // Old slots are cleared, so a shorter list leaves no stale actions after actionCount.
    std::fill(std::begin(m.actions), std::end(m.actions), MacroAction{});
    std::copy_n(actions.begin(), count, m.actions);
    m.actionCount = static_cast<std::uint16_t>(count);
    m.playCount = PlayCount();
}

void CompositeMacroPage::OfferMissingReleases() {
    // The window's live macros serve as the reference: a macro whose id and actions match one of
    // them was not changed on this page.
    const MacroList live = services_.keys.macros();
    // Actions are compared by count and then by delay, key code and released flag only.
    auto sameActions = [](const MacroRecord& a, const MacroRecord& b) {
        const std::size_t n = MacroActionCount(a);
        if (n != MacroActionCount(b))
            return false;
        return std::equal(a.actions, a.actions + n, b.actions, [](const auto& x, const auto& y) {
            return x.delayMs == y.delayMs && x.keyCode == y.keyCode && x.released == y.released;
        });
    };
    for (std::size_t i = 0; i < macros_.size(); ++i) {
        MacroRecord& m = macros_[i];
        const std::span<const MacroAction> actions(m.actions, MacroActionCount(m));
        // held lists the keys these actions press without releasing them.
        const std::vector<HeldKey> held = KeysLeftPressed(actions);
        if (held.empty())
            continue;
        // A macro the page left as the window had it was asked about when it was edited.
        const bool unchanged = std::any_of(live.begin(), live.end(), [&](const MacroRecord& l) {
            return l.id == m.id && sameActions(l, m);
        });
        if (unchanged)
            continue;
        std::u16string keys;
        for (const HeldKey& h : held) {
            if (!keys.empty())
                keys += u", ";
            keys += KeyNameByCode(h.key, lookup_);
        }
        // The built-in English text is used when there is no lookup, or when it returns the key
        // itself, nothing or #Error.
        std::u16string text = lookup_ ? lookup_(u"IDS_MACRO_KEYS_LEFT_PRESSED") : std::u16string();
        if (text.empty() || text == u"IDS_MACRO_KEYS_LEFT_PRESSED" || text == u"#Error")
            text = u"The macro \"%s\" ends with %s still pressed: the keyboard would hold it down "
                   u"after the macro plays. Add the missing releases at its end?";
        // The first %s receives the macro name and the second the list of keys, for example a name
        // and "A, Shift".
        for (const std::u16string& part : {MacroName(m), keys}) {
            if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
                text.replace(at, 2, part);
        }
        if (!services_.messages->AskYesNo(text))
            continue;
        // The missing releases are appended after the existing actions until the macro is full;
        // releases that do not fit are dropped.
        std::size_t count = actions.size();
        for (const MacroAction& release : MissingReleases(actions)) {
            if (count >= kMaxMacroActions)
                break;
            m.actions[count++] = release;
        }
        m.actionCount = static_cast<std::uint16_t>(count);
        // If the macro is the one shown, the editor's rows are replaced so that the screen matches
        // the record.
        if (static_cast<int>(i) == currentMacro_) {
            editor_->Rows().actions.assign(m.actions, m.actions + count);
            editor_->Refresh();
        }
    }
}

void CompositeMacroPage::ShowMacro(int position) {
    // An out-of-range position clears the selection and empties the editor.
    if (position < 0 || position >= static_cast<int>(macros_.size())) {
        currentMacro_ = -1;
        FillMacroSelector();
        editor_->SetActions({});
        return;
    }
    currentMacro_ = position;
    const MacroRecord& m = macros_[static_cast<std::size_t>(position)];
    updating_ = true;
    macroList_->setCurrentIndex(position);
    macroList_->setEditText(Q(MacroName(m)));
    // A stored play count of 0 is shown as 1.
    playCount_->setText(QString::number(std::max<int>(m.playCount, 1)));
    updating_ = false;
    editor_->SetActions({m.actions, m.actions + MacroActionCount(m)});
}

void CompositeMacroPage::OnMacroAdd() {
    // Adding is refused while recording.
    if (Recording())
        return;
    if (!CanAddMacro(macros_)) {
        services_.messages->ShowInfo(MacroLimitText(lookup_));
        return;
    }
    // The current macro is saved first so that switching to the new one keeps its edits.
    SaveCurrentMacro();
    const std::u16string name = NewMacroName(macros_, lookup_, nameCounter_);
    // When NewMacroRecord returns nothing, the list stays as it was.
    std::optional<MacroRecord> record = NewMacroRecord(name, macros_);
    if (!record)
        return;
    macros_.push_back(*record);
    currentMacro_ = static_cast<int>(macros_.size()) - 1;
    FillMacroSelector();
    ShowMacro(currentMacro_);
    emit Modified();
}

void CompositeMacroPage::OnMacroDelete() {
    if (Recording() || currentMacro_ < 0 || currentMacro_ >= static_cast<int>(macros_.size()))
        return;
    const MacroRecord& m = macros_[static_cast<std::size_t>(currentMacro_)];
    // Confirmation is asked only for macros that came from Load, and only when keys play them.
    if (m.newFlag == 0) {
        if (services_.keys.macroPlayed(m.id) &&
            !services_.messages->AskYesNo(
                LanguageString(lookup_, u"IDS_KEY_MACRO_DELETE_CONFIRM_OF_KEYS")))
            return;
    }
    const int at = currentMacro_;
    macros_.erase(macros_.begin() + at);
    currentMacro_ = -1;
    FillMacroSelector();
    // The previous macro is shown next: deleting position 3 shows 2, deleting position 0 shows the
    // new position 0, and deleting the last macro shows none.
    ShowMacro(macros_.empty() ? -1 : std::max(at - 1, 0));
    emit Modified();
}

void CompositeMacroPage::OnMacroSelected(int index) {
    // Ignores the page's own refills and the choice of the macro already shown.
    if (updating_ || index == currentMacro_)
        return;
    SaveCurrentMacro();
    ShowMacro(index);
    emit Modified();
}

void CompositeMacroPage::OnMacroNameEdited(const QString& text) {
    if (updating_)
        return;
    // The name is cut to kMaxMacroNameLength characters.
    const std::u16string name = text.toStdU16String().substr(0, kMaxMacroNameLength);
    // Typing a name into an empty list creates a macro with that name, with play count 1 and no
    // actions.
    if (macros_.empty()) {
        if (name.empty())
            return;
        std::optional<MacroRecord> record = NewMacroRecord(name, macros_);
        if (!record)
            return;
        macros_.push_back(*record);
        currentMacro_ = 0;
        updating_ = true;
        macroList_->addItem(text);
        macroList_->setCurrentIndex(0);
        macroList_->setEditText(text);
        updating_ = false;
        playCount_->setText(QStringLiteral("1"));
        editor_->SetActions({});
    } else if (currentMacro_ >= 0) {
        SetMacroName(macros_[static_cast<std::size_t>(currentMacro_)], name);
        updating_ = true;
        // The cursor position is kept because setEditText would move it to the end.
        const int cursor = macroList_->lineEdit()->cursorPosition();
        macroList_->setItemText(currentMacro_, QString::fromStdU16String(name));
        macroList_->setEditText(QString::fromStdU16String(name));
        macroList_->lineEdit()->setCursorPosition(cursor);
        updating_ = false;
    }
    emit Modified();
}

void CompositeMacroPage::OnPlayCountEdited(const QString& text) {
    bool ok = false;
    const long long typed = text.toLongLong(&ok);
    // Empty text becomes ClampPlayCount(0). Text that differs from the clamped number's digits,
    // such as leading zeros, is replaced by them.
    const std::uint8_t count = ClampPlayCount(ok ? typed : 0);
    const QString shown = QString::number(count);
    if (shown != text)
        playCount_->setText(shown);
    if (currentMacro_ >= 0 && currentMacro_ < static_cast<int>(macros_.size()))
        macros_[static_cast<std::size_t>(currentMacro_)].playCount = count;
    emit Modified();
}

void CompositeMacroPage::OnRecord() {
    if (Recording())
        StopRecording();
    else
        StartRecording();
    emit Modified();
}

void CompositeMacroPage::StartRecording() {
    if (Recording())
        return;
    // Recording needs a macro to record into.
    if (currentMacro_ < 0) {
        OnMacroAdd();
        if (currentMacro_ < 0)
            return;
    }
    // The delay setting is read when recording starts.
    recorder_.SetRecordDelay(recordDelay_ == 1);
    // Clearing stampBase_ lets the first stamped event of this recording set a new base.
    stampBase_.reset();
    // The recorder writes straight into the editor's rows.
    recorder_.StartRecording(editor_->Rows(), services_.clockMs());
    filter_->SetHandler([this](const HookKeyEvent& e) { return OnRecordEvent(e); });
    SetRecordingLocks(true);
    Button(kRecord)->SetSelected(true, Redraw::Now);
    Button(kRecord)->setText(Q(lookup_ ? lookup_(u"IDS_MACRO_ACTION_STOP_RECORD") : u"Stop"));
    // The list must not keep the focus: a recorded Space would otherwise reach nothing, but a
    // stray release could still start an edit.
    window()->setFocus();
    emit RecordingChanged();
}

void CompositeMacroPage::StopRecording() {
    if (!Recording())
        return;
    recorder_.StopRecording();
    filter_->SetHandler({});
    SetRecordingLocks(false);
    Button(kRecord)->SetSelected(false, Redraw::Now);
    Button(kRecord)->setText(Q(lookup_ ? lookup_(u"IDS_MACRO_ACTION_RECORD") : u"Record"));
    emit RecordingChanged();
}

bool CompositeMacroPage::OnRecordEvent(const HookKeyEvent& e) {
    const std::size_t before = editor_->Rows().actions.size();
    std::uint64_t now = services_.clockMs();
    // Event stamps are mapped onto the clock from the first stamped event: a first stamp of 1000
    // at clock 50000, followed by a stamp of 1250, gives now = 50250.
    if (e.timestampMs != 0) {
        if (!stampBase_)
            stampBase_.emplace(e.timestampMs, now);
        // Unsigned difference: one wrap of the 32-bit server time is fine.
        now = stampBase_->second + static_cast<std::uint32_t>(e.timestampMs - stampBase_->first);
    }
    (void)recorder_.OnKeyEvent(e.key, e.released, e.repeat, now);
    // The list is redrawn and Modified emitted only when the recorder added an action.
    if (editor_->Rows().actions.size() != before) {
        editor_->Refresh();
        emit Modified();
    }
    // While recording every key belongs to the recorder: what it does not record (media keys,
    // repeats, keys without a code) reaches no control either.
    return true;
}

void CompositeMacroPage::SetRecordingLocks(bool recording) {
    // What recording writes into (the macro, its list of actions) and what would change under it
    // cannot be used meanwhile; Record (to stop), OK, Cancel and the page buttons stay.
    for (int id : {kMacroAdd, kMacroDelete, kActionDelete, kActionClear, kMoveTop, kMoveUp,
                   kMoveDown, kMoveBottom})
        Button(id)->setEnabled(!recording);
    for (QWidget* w :
         std::initializer_list<QWidget*>{macroList_, playCount_, recordDelayCheck_,
                                         recordDelayLabel_, playCountLabel_, macroLabel_, editor_})
        w->setEnabled(!recording);
}

void CompositeMacroPage::OnRecordDelayToggled() {
    if (updating_)
        return;
    // The value is flipped rather than read from the box; the updating_ guard in Load keeps the
    // two in step.
    recordDelay_ = recordDelay_ == 0 ? 1 : 0;
    recorder_.SetRecordDelay(recordDelay_ == 1);
    // settings_ is null when Load found the settings could not be written, so the value then lives
    // only in the page.
    if (settings_)
        (void)WriteRecordDelay(*settings_, recordDelay_);
    emit Modified();
}

} // namespace brindle
