#include "gui/dialogs/Keyweave_DlgComposite.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWindow>

#include "core/config/ConfigImage.h"
#include "core/keys/KeyTables.h"
#include "core/keys/MacroBlock.h"
#include "core/keys/MacroList.h"
#include "core/keys/MacroRecordDelay.h"
#include "core/keys/MacroText.h"
#include "gui/dialogs/KeyCaptureFilter.h"
#include "gui/dialogs/MediaKeyPassThrough.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

namespace {

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

constexpr int kDialogTemplate = 134;
const QString kPressed = QStringLiteral("\u2193");
const QString kReleased = QStringLiteral("  \u2191");

// The picture buttons of the dialog, their skin keys and caption keys (empty: no caption).
struct PictureButton {
    int id;
    const char* skinKey;
    const char16_t* caption;
};
constexpr PictureButton kPictureButtons[] = {
    {Keyweave_DlgComposite::kPagePicture, "CONTROL_MASK", nullptr},
    {Keyweave_DlgComposite::kTitlePicture, "CONTROL_TITLE", nullptr},
    {Keyweave_DlgComposite::kOnScreenKeyboard, "CONTROL_OSK", nullptr},
    {Keyweave_DlgComposite::kClear, "CONTROL_CLEAR", u"IDS_KEYBOARD_MARCO_RESET"},
    {Keyweave_DlgComposite::kPageMedia, "CONTROL_MEDIA", u"IDS_COMPOSITE_SELECT_MEDIA"},
    {Keyweave_DlgComposite::kPageMacro, "CONTROL_MACRO", u"IDS_COMPOSITE_SELECT_MACRO"},
    {Keyweave_DlgComposite::kPageKey, "CONTROL_KEY", u"IDS_COMPOSITE_SELECT_KEY"},
    {Keyweave_DlgComposite::kPageFunction, "CONTROL_FUNCTION", u"IDS_COMPOSITE_SELECT_FUNCTION"},
    {Keyweave_DlgComposite::kOk, "CONTROL_OK", u"IDS_COMPOSITE_OK"},
    {Keyweave_DlgComposite::kCancel, "CONTROL_CANCEL", u"IDS_COMPOSITE_CANCEL"},
    {Keyweave_DlgComposite::kMacroDelete, "FUNC_MACRO_DELETE", nullptr},
    {Keyweave_DlgComposite::kMacroAdd, "FUNC_MACRO_ADD", nullptr},
    {Keyweave_DlgComposite::kMoveTop, "FUNC_MACRO_UP_TOP", u"IDS_COMPOSITE_MACRO_ACTION_UPTOP"},
    {Keyweave_DlgComposite::kMoveUp, "FUNC_MACRO_UP", u"IDS_COMPOSITE_MACRO_ACTION_UP"},
    {Keyweave_DlgComposite::kMoveDown, "FUNC_MACRO_DOWN", u"IDS_COMPOSITE_MACRO_ACTION_DOWN"},
    {Keyweave_DlgComposite::kMoveBottom, "FUNC_MACRO_DOWN_BOTTOM",
     u"IDS_COMPOSITE_MACRO_ACTION_DOWNBOTTOM"},
    {Keyweave_DlgComposite::kActionDelete, "FUNC_MACRO_DELETE2",
     u"IDS_COMPOSITE_MACRO_ACTION_DELETE"},
    {Keyweave_DlgComposite::kActionClear, "FUNC_MACRO_CLEAR", u"IDS_COMPOSITE_MACRO_ACTION_CLEAR"},
    {Keyweave_DlgComposite::kRecord, "FUNC_MACRO_RECORD", u"IDS_COMPOSITE_MACRO_ACTION_RECORD"},
};

constexpr int kMacroPageButtons[] = {
    Keyweave_DlgComposite::kMacroAdd,    Keyweave_DlgComposite::kMacroDelete,
    Keyweave_DlgComposite::kRecord,      Keyweave_DlgComposite::kActionDelete,
    Keyweave_DlgComposite::kActionClear, Keyweave_DlgComposite::kMoveTop,
    Keyweave_DlgComposite::kMoveUp,      Keyweave_DlgComposite::kMoveDown,
    Keyweave_DlgComposite::kMoveBottom};

const QString kControlStyle =
    QStringLiteral("QLabel, QCheckBox { color: rgb(228,228,228); background: transparent; }"
                   "QLineEdit, QComboBox, QTableWidget { color: #e6e9ef; background: #101216;"
                   " border: 1px solid #2c313a; selection-background-color: #f2a33a;"
                   " selection-color: #16181c; }"
                   // A list as tall as its visible items, scrolling inside, not the screen.
                   "QComboBox { combobox-popup: 0; }"
                   "QComboBox QAbstractItemView { color: #e6e9ef; background: #15181d;"
                   " selection-background-color: #f2a33a; selection-color: #16181c; }"
                   "QHeaderView::section { color: #c9ced8; background: #1a1d22; border: 0;"
                   " border-right: 1px solid #2c313a; padding: 2px; }"
                   "QTableWidget { gridline-color: #22262d; }"
                   "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #6b7280;"
                   " background: #101216; border-radius: 3px; }"
                   "QCheckBox::indicator:checked { background: #e08a1e; border-color: #f2a33a; }"
                   // While a macro records, the controls it locks look locked.
                   "QLabel:disabled, QCheckBox:disabled, QLineEdit:disabled, QComboBox:disabled,"
                   " QTableWidget:disabled { color: #5d6470; background: #1a1c20;"
                   " border-color: #23262c; }"
                   "QCheckBox::indicator:disabled { background: #1a1c20; border-color: #3a3f48; }");

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

// In-place editors of the actions list: the key cell offers the 106 key names, the action cell
// press and release, the delay cell a number.
class ActionCellDelegate : public QStyledItemDelegate {
public:
    ActionCellDelegate(Keyweave_DlgComposite& dialog, QObject* parent)
        : QStyledItemDelegate(parent), dialog_(dialog) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        QWidget* editor = nullptr;
        if (index.column() == 0) {
            auto* box = new QComboBox(parent);
            box->setMaxVisibleItems(20);
            for (KeyNumber n = 0; n < kStandardKeyNumberCount; ++n)
                box->addItem(Q(KeyNameByNumber(n, dialog_.lookup_)));
            editor = box;
        } else if (index.column() == 1) {
            auto* box = new QComboBox(parent);
            box->setMaxVisibleItems(6);
            box->addItem(kPressed);
            box->addItem(kReleased);
            editor = box;
        } else {
            // Editing a delay while recording would mix typed and recorded times.
            if (dialog_.Recording())
                dialog_.StopRecording();
            auto* edit = new QLineEdit(parent);
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
            editor = edit;
        }
        open_ = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const std::size_t row = static_cast<std::size_t>(index.row());
        if (row >= dialog_.rows_.actions.size())
            return;
        const MacroAction& a = dialog_.rows_.actions[row];
        if (index.column() == 0) {
            const KeyNumber n = KeyCodeToNumber(a.keyCode);
            static_cast<QComboBox*>(editor)->setCurrentIndex(
                n < kStandardKeyNumberCount ? static_cast<int>(n) : -1);
        } else if (index.column() == 1) {
            static_cast<QComboBox*>(editor)->setCurrentIndex(a.released ? 1 : 0);
        } else {
            static_cast<QLineEdit*>(editor)->setText(QString::number(a.delayMs));
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        int value = 0;
        if (index.column() < 2) {
            value = static_cast<QComboBox*>(editor)->currentIndex();
            if (value < 0)
                return;
        } else {
            bool ok = false;
            const qlonglong typed = static_cast<QLineEdit*>(editor)->text().toLongLong(&ok);
            // Nine digits at most: a value the dialog can compare with its limit.
            value = ok ? static_cast<int>(std::min<qlonglong>(typed, 999999999)) : 0;
        }
        open_ = nullptr;
        dialog_.CommitCell(index.row(), index.column(), value);
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (open_ == editor)
            open_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // Apply ends a running edit as if the user had left the cell.
    void CommitOpenEditor() {
        if (QWidget* editor = open_) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    Keyweave_DlgComposite& dialog_;
    mutable QPointer<QWidget> open_;
};

std::string FindOnScreenKeyboard() {
    for (const char* name : {"onboard", "florence", "maliit-keyboard", "kvkbd", "xvkbd"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path.toStdString();
    }
    return {};
}

Keyweave_DlgComposite::Keyweave_DlgComposite(const CompositeTarget& target,
                                             CompositeServices services, QWidget* parent)
    : CBaseDialog(kDialogTemplate, parent, services.skinFolder + QStringLiteral("Composite.ini"),
                  services.skinFolder),
      target_(target), services_(std::move(services)), lookup_(services_.lookup),
      macroOnly_(target.controlId == kMacroOnlyControl),
      filter_(std::make_unique<KeyCaptureFilter>()),
      mediaKeys_(std::make_unique<MediaKeyPassThrough>()) {
    if (!services_.clockMs)
        services_.clockMs = SteadyMs;
    if (!services_.activePage)
        services_.activePage = [] { return 0; };
    setObjectName(QStringLiteral("Keyweave_DlgComposite"));
    SetCentredOnOwner(false); // placed beside the clicked key, or on the screen's middle
}

Keyweave_DlgComposite::~Keyweave_DlgComposite() {
    CloseDialog();
}

CPngButton* Keyweave_DlgComposite::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* Keyweave_DlgComposite::Control(int id) const {
    if (CPngButton* b = Button(id))
        return b;
    switch (id) {
    case kTitle:
        return title_;
    case kSinglePrompt:
        return singlePrompt_;
    case kKeyName:
        return keyName_;
    case kKeyPickerPrompt:
        return keyPickerPrompt_;
    case kKeyPicker:
        return keyPicker_;
    case kMacroLabel:
        return macroLabel_;
    case kMacroList:
        return macroList_;
    case kActions:
        return actions_;
    case kRecordDelay:
        return recordDelayCheck_;
    case kRecordDelayLabel:
        return recordDelayLabel_;
    case kPlayCount:
        return playCount_;
    case kPlayCountLabel:
        return playCountLabel_;
    case kMediaPrompt:
        return mediaPrompt_;
    case kMediaList:
        return mediaList_;
    case kFunctionPrompt:
        return functionPrompt_;
    case kFunctionList:
        return functionList_;
    default:
        return nullptr;
    }
}

bool Keyweave_DlgComposite::Capturing() const {
    return capturing_;
}

bool Keyweave_DlgComposite::LoadPictures() {
    // One set of full-window pictures per page; the buttons cut their rectangles from them.
    static const char* const kSets[] = {"key", "macro", "macro2", "media", "function"};
    const QSize size = Background().size();
    bool allLoaded = true;
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const QString prefix = SkinFolder() + QString::fromLatin1(kSets[i]);
        const bool withDisable = i == 1 || i == 2;
        bool loaded = true;
        pictures_[i].normal = LoadSkinPicture(prefix + "_normal.jpg", size, &loaded);
        allLoaded = allLoaded && loaded;
        pictures_[i].over = LoadSkinPicture(prefix + "_over.jpg", size, &loaded);
        allLoaded = allLoaded && loaded;
        pictures_[i].down = LoadSkinPicture(prefix + "_down.jpg", size, &loaded);
        allLoaded = allLoaded && loaded;
        if (withDisable) {
            pictures_[i].disable = LoadSkinPicture(prefix + "_disable.jpg", size, &loaded);
            allLoaded = allLoaded && loaded;
        } else {
            pictures_[i].disable = pictures_[i].normal;
        }
    }
    return allLoaded;
}

bool Keyweave_DlgComposite::Initialise() {
    if (LoadSkin() != SkinResult::Loaded || !LoadPictures()) {
        if (services_.exitProcess)
            services_.exitProcess(0);
        return false;
    }
    if (services_.openCount)
        ++*services_.openCount;
    initialised_ = true;
    setStyleSheet(kControlStyle);
    PlaceControls();

    // The selector's copies of the live macros, all counted as applied.
    {
        std::lock_guard<std::mutex> guard(services_.live->lock);
        macros_ = services_.live->macros;
        const int page = services_.activePage() + target_.layer;
        if (services_.live->image && page >= 0 && page < static_cast<int>(kKeyPageCount) &&
            target_.entryIndex >= 0 && target_.entryIndex < static_cast<int>(kKeyPageEntries)) {
            const KeyEntry& e = services_.live->image->pages[page].entries[target_.entryIndex];
            type_ = e.type;
            payload_ = e.payload;
        }
    }
    for (MacroRecord& m : macros_)
        m.newFlag = 0;
    FillMacroSelector();
    modified_ = false;

    if (macroOnly_) {
        type_ = kKeyPlayMacro;
        for (int id : {kPageKey, kPageMedia, kPageFunction, kClear})
            Button(id)->setEnabled(false);
    }

    if (services_.settings) {
        recordDelay_ = ReadRecordDelay(*services_.settings, lookup_) == 1 ? 1 : 0;
        if (!WriteRecordDelay(*services_.settings, recordDelay_))
            services_.settings = nullptr; // nowhere to keep it: the dialog keeps it alone
    }
    updating_ = true;
    recordDelayCheck_->setChecked(recordDelay_ == 1);
    updating_ = false;

    capturedKey_ = kNoKey;
    ShowPage(true);

    QRect screen = services_.screen ? services_.screen() : QRect();
    if (screen.isEmpty()) {
        QScreen* s = QGuiApplication::screenAt(target_.buttonRect.center());
        if (s == nullptr)
            s = QGuiApplication::primaryScreen();
        if (s != nullptr)
            screen = s->geometry();
    }
    move(Placement(screen, target_.buttonRect, size(), macroOnly_));
    ApplyLanguage(lookup_);
    return true;
}

void Keyweave_DlgComposite::PlaceControls() {
    const QColor text(0xE6, 0xE9, 0xEF), hot(0xFF, 0xFF, 0xFF), pressed(0x9F, 0xD0, 0xFF),
        disabled(0x6B, 0x72, 0x80);
    for (const PictureButton& b : kPictureButtons) {
        auto* button = new CPngButton(this);
        button->setProperty("controlId", b.id);
        buttons_[b.id] = button;
        if (b.id == kPagePicture || b.id == kTitlePicture) {
            // Background pictures, not controls.
            button->setFocusPolicy(Qt::NoFocus);
            SetAccessibleRole(button, QAccessible::Graphic);
        }
        // The narrow move buttons take a smaller caption so "Move to Bottom" fits.
        const bool narrow = b.id >= kMoveTop && b.id <= kMoveBottom;
        if (b.caption != nullptr)
            button->SetText(true, narrow ? 8 : 10, QStringLiteral("Arial Unicode MS"), text, hot,
                            pressed, disabled);
        connect(button, &QAbstractButton::clicked, this, [this, id = b.id] {
            switch (id) {
            case kOk:
                Apply();
                CloseDialog();
                accept();
                break;
            case kCancel:
                CloseDialog();
                reject();
                break;
            case kPageKey:
            case kPageMacro:
            case kPageMedia:
            case kPageFunction:
                OnPageButton(id);
                break;
            case kClear:
                OnClear();
                break;
            case kOnScreenKeyboard:
                OnOnScreenKeyboard();
                break;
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
                OnActionDelete();
                break;
            case kActionClear:
                OnActionClear();
                break;
            case kMoveTop:
            case kMoveUp:
            case kMoveDown:
            case kMoveBottom:
                OnMove(id);
                break;
            default:
                break;
            }
        });
    }
    // Apply has no place in the skin: OK applies; the button only mirrors "modified".
    auto* apply = new CPngButton(this);
    apply->setGeometry(0, 0, 0, 0);
    apply->hide();
    buttons_[kApply] = apply;
    connect(apply, &QAbstractButton::clicked, this, [this] { Apply(); });

    auto label = [this](std::string_view key) {
        auto* l = new QLabel(this);
        PlaceControl(l, key);
        return l;
    };
    title_ = label("KEY_SETTING");
    title_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    singlePrompt_ = label("TISHI_SINGLE_STATIC");
    macroLabel_ = label("MARCO_NAME_SETTING");
    mediaPrompt_ = label("MEDIA_SETTING_TISHI");
    functionPrompt_ = label("FUNCTION_KEY_SETTING_TISHI");
    recordDelayLabel_ = label("FUNC_MACRO_RECORD_DELAY2");
    playCountLabel_ = label("FUNC_MACRO_CYCLES_PROMPT");
    keyPickerPrompt_ = label("KEY_PICKER_TISHI");

    keyName_ = new QLineEdit(this);
    keyName_->setReadOnly(true);
    keyName_->setFocusPolicy(Qt::NoFocus);
    keyName_->setAlignment(Qt::AlignCenter);
    PlaceControl(keyName_, "FUNC_KEY_INPUT");

    // Beyond what the keyboard can type: every key of the key table by name.
    keyPicker_ = new QComboBox(this);
    keyPicker_->setMaxVisibleItems(20);
    keyPicker_->addItem(QString(), 0);
    for (std::size_t i = 1; i < kKeyIndexCount; ++i) {
        const KeyCode code = KeyIndexToCode(static_cast<KeyIndex>(i));
        if (kKeyInfoTable[i].keyNumber == kNoKeyNumber || code == 0x136)
            continue;
        keyPicker_->addItem(Q(KeyNameByCode(code, lookup_)), code);
    }
    PlaceControl(keyPicker_, "FUNC_KEY_PICKER");
    connect(keyPicker_, &QComboBox::activated, this, [this](int index) {
        const KeyCode code = static_cast<KeyCode>(keyPicker_->itemData(index).toUInt());
        if (code != kNoKey)
            TakeKey(code);
    });

    macroList_ = new QComboBox(this);
    macroList_->setEditable(true);
    macroList_->setInsertPolicy(QComboBox::NoInsert);
    macroList_->lineEdit()->setMaxLength(static_cast<int>(kMaxMacroNameLength));
    PlaceControl(macroList_, "FUNC_MACRO_LIST");
    connect(macroList_, &QComboBox::activated, this, [this](int i) { OnMacroSelected(i); });
    connect(macroList_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& t) { OnMacroNameEdited(t); });

    actions_ = new QTableWidget(0, 3, this);
    actions_->verticalHeader()->hide();
    actions_->setSelectionBehavior(QAbstractItemView::SelectRows);
    actions_->setSelectionMode(QAbstractItemView::SingleSelection);
    actions_->setEditTriggers(QAbstractItemView::DoubleClicked |
                              QAbstractItemView::SelectedClicked);
    actions_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    actions_->setColumnWidth(0, 61 * 3 / 2);
    actions_->setColumnWidth(1, 61);
    actions_->horizontalHeader()->setStretchLastSection(true);
    delegate_ = new ActionCellDelegate(*this, actions_);
    actions_->setItemDelegate(delegate_);
    PlaceControl(actions_, "FUNC_MACRO_LIST2");
    connect(actions_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (updating_)
            return;
        const QList<QTableWidgetItem*> selected = actions_->selectedItems();
        if (selected.isEmpty())
            rows_.selected.reset();
        else
            rows_.selected = static_cast<std::size_t>(selected.front()->row());
    });

    recordDelayCheck_ = new QCheckBox(this);
    PlaceControl(recordDelayCheck_, "FUNC_MACRO_RECORD_DELAY");
    connect(recordDelayCheck_, &QCheckBox::toggled, this, [this] { OnRecordDelayToggled(); });

    playCount_ = new QLineEdit(this);
    playCount_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}")), playCount_));
    playCount_->setText(QStringLiteral("1"));
    PlaceControl(playCount_, "FUNC_MACRO_CYCLES");
    connect(playCount_, &QLineEdit::textEdited, this,
            [this](const QString& t) { OnPlayCountEdited(t); });

    mediaList_ = new QComboBox(this);
    for (KeyCode code : kMediaKeyCodes)
        mediaList_->addItem(Q(KeyNameByCode(code, lookup_)));
    mediaList_->setCurrentIndex(0);
    PlaceControl(mediaList_, "FUNC_MEDIA_SELECT");
    connect(mediaList_, &QComboBox::activated, this, [this] { SetModified(); });

    functionList_ = new QComboBox(this);
    for (std::u16string_view key : kKeyFunctionTextKeys)
        functionList_->addItem(Q(lookup_ ? lookup_(key) : std::u16string(key)));
    functionList_->setCurrentIndex(0);
    PlaceControl(functionList_, "FUNC_FUNCTION_SELECT");
    connect(functionList_, &QComboBox::activated, this, [this] { SetModified(); });

    const bool haveKeyboard = !services_.onScreenKeyboard.empty();
    Button(kOnScreenKeyboard)->setEnabled(haveKeyboard);
}

void Keyweave_DlgComposite::ApplyLanguage(const TextLookup& lookup) {
    lookup_ = lookup;
    auto text = [&](std::u16string_view key) {
        return Q(lookup_ ? lookup_(key) : std::u16string(key));
    };
    for (const PictureButton& b : kPictureButtons) {
        if (b.caption != nullptr)
            Button(b.id)->setText(text(b.caption));
    }
    Button(kClear)->SetTooltip(text(u"IDS_KEYBOARD_MARCO_RESET"), true);
    Button(kOnScreenKeyboard)
        ->SetTooltip(text(services_.onScreenKeyboard.empty() ? u"IDS_COMPOSITE_OSK_NONE"
                                                             : u"IDS_COMPOSITE_OSK_PROMPT"),
                     true);
    Button(kRecord)->setText(
        text(Recording() ? u"IDS_MACRO_ACTION_STOP_RECORD" : u"IDS_COMPOSITE_MACRO_ACTION_RECORD"));
    Button(kMacroAdd)->SetTooltip(text(u"IDS_COMPOSITE_MACRO_ADD_PROMPT"), true);
    Button(kMacroDelete)->SetTooltip(text(u"IDS_COMPOSITE_MACRO_DELETE_PROMPT"), true);
    title_->setText(text(macroOnly_ ? u"IDS_KEYBOARD_EDIT_TISHI" : u"IDS_KEYBOARD_KEY_SETTING"));
    singlePrompt_->setText(text(u"IDS_KEYBOARD_KEY_SINGLE"));
    keyPickerPrompt_->setText(text(u"IDS_COMPOSITE_KEY_PICKER"));
    macroLabel_->setText(text(u"IDS_MACRO_NAME"));
    recordDelayLabel_->setText(text(u"IDS_MACRO_RECORD_DELAY"));
    playCountLabel_->setText(text(u"IDS_MACRO_CYCLES"));
    mediaPrompt_->setText(text(u"IDS_MEDIA_EDIT"));
    functionPrompt_->setText(text(u"IDS_FUNCTION_EDIT"));
    // What a screen reader names the dialog and its fields by: their visible prompts.
    SetAccessibleTexts(this, title_->text());
    SetAccessibleTexts(keyName_, singlePrompt_->text());
    SetAccessibleTexts(keyPicker_, keyPickerPrompt_->text());
    SetAccessibleTexts(macroList_, macroLabel_->text());
    SetAccessibleTexts(mediaList_, mediaPrompt_->text());
    SetAccessibleTexts(functionList_, functionPrompt_->text());
    actions_->setHorizontalHeaderLabels({text(u"IDS_MACRO_MACRO_ACTION_COLUME_KEYS"),
                                         text(u"IDS_MACRO_MACRO_ACTION_COLUME_ACTION"),
                                         text(u"IDS_MACRO_MACRO_ACTION_COLUME_DELAY")});
    for (int i = 0; i < mediaList_->count(); ++i)
        mediaList_->setItemText(i, Q(KeyNameByCode(kMediaKeyCodes[i], lookup_)));
    for (int i = 0; i < functionList_->count(); ++i)
        functionList_->setItemText(i, text(kKeyFunctionTextKeys[static_cast<std::size_t>(i)]));
    if (type_ == kKeySingleKey && capturedKey_ != kNoKey)
        keyName_->setText(Q(KeyNameByCode(capturedKey_, lookup_)));
    RefreshActions();
}

QPoint Keyweave_DlgComposite::Placement(const QRect& screen, const QRect& button,
                                        const QSize& dialog, bool macroOnly) {
    if (macroOnly || button.isEmpty())
        return QPoint(screen.x() + (screen.width() - dialog.width()) / 2,
                      screen.y() + (screen.height() - dialog.height()) / 2);
    // Edges as the window rectangles give them: right and bottom are one past the last pixel.
    const int left = button.x(), top = button.y();
    const int right = button.x() + button.width(), bottom = button.y() + button.height();
    const int spaceRight = screen.x() + screen.width() - right;
    const int spaceBelow = screen.y() + screen.height() - bottom;
    const int spaceAbove = top - screen.y();
    const int spaceLeft = left - screen.x();
    const QPoint belowRight(right, bottom);
    if (spaceRight >= dialog.width() && spaceBelow >= dialog.height())
        return belowRight;
    if (spaceRight >= dialog.width() && spaceAbove >= dialog.height())
        return QPoint(right, top - dialog.height());
    if (spaceLeft < dialog.width())
        return belowRight;
    const int x = left - dialog.width();
    if (spaceBelow >= dialog.height())
        return QPoint(x, bottom);
    if (spaceAbove >= dialog.height())
        return QPoint(x, top - dialog.height());
    return belowRight;
}

Keyweave_DlgComposite::Page Keyweave_DlgComposite::PageOf(int type) const {
    switch (type) {
    case kKeyPlayMacro:
        return Page::Macro;
    case kKeyMediaKey:
        return Page::Media;
    case kKeyFunction:
        return Page::Function;
    default:
        return Page::Key;
    }
}

const Keyweave_DlgComposite::PictureSet& Keyweave_DlgComposite::PicturesOf(Page page) const {
    switch (page) {
    case Page::Macro:
        return pictures_[macroOnly_ ? 2 : 1];
    case Page::Media:
        return pictures_[3];
    case Page::Function:
        return pictures_[4];
    case Page::Key:
        break;
    }
    return pictures_[0];
}

void Keyweave_DlgComposite::SkinButtons(const PictureSet& set) {
    for (const PictureButton& b : kPictureButtons) {
        CPngButton* button = Button(b.id);
        const bool wasEnabled = button->isEnabled();
        PlacePictureButton(button, b.skinKey, &set.normal, &set.over, &set.down, &set.disable,
                           &set.down);
        // Placement switches parked buttons off; it never switches one on that the dialog
        // switched off (macro-only mode, no on-screen keyboard).
        if (!wasEnabled)
            button->setEnabled(false);
    }
    // The page and title pictures only show; they never react.
    Button(kPagePicture)->setEnabled(false);
    Button(kPagePicture)
        ->SetStatePictures(&set.normal, &set.normal, &set.normal, &set.normal, &set.normal,
                           Redraw::Now);
    Button(kTitlePicture)->setEnabled(false);
    Button(kTitlePicture)
        ->SetStatePictures(&set.normal, &set.normal, &set.normal, &set.normal, &set.normal,
                           Redraw::Now);
    Button(kPagePicture)->lower();
}

void Keyweave_DlgComposite::ShowPage(bool first) {
    const Page page = PageOf(type_);
    SkinButtons(PicturesOf(page));
    switch (page) {
    case Page::Macro:
        SetCapture(false);
        if (first) {
            macroPageShown_ = true;
            if (!macros_.empty()) {
                int at = 0;
                for (std::size_t i = 0; i < macros_.size(); ++i) {
                    if (payload_ != 0 && macros_[i].id == (payload_ & 0xFFFF)) {
                        at = static_cast<int>(i);
                        break;
                    }
                }
                ShowMacro(at);
            }
        } else if (!macroPageShown_) {
            macroPageShown_ = true;
            // Opened on another page: the first macro is ready to be chosen, as on a first show.
            if (currentMacro_ < 0 && !macros_.empty())
                ShowMacro(0);
        }
        break;
    case Page::Media:
    case Page::Function: {
        SetCapture(false);
        StopRecording();
        bool& shown = page == Page::Media ? mediaPageShown_ : functionPageShown_;
        QComboBox* list = page == Page::Media ? mediaList_ : functionList_;
        if (first && !shown && payload_ < static_cast<std::uint32_t>(list->count()))
            list->setCurrentIndex(static_cast<int>(payload_));
        shown = true;
        break;
    }
    case Page::Key:
        StopRecording();
        if (first && !keyPageShown_) {
            capturedKey_ = static_cast<KeyCode>(payload_ & 0xFFFF);
            if (type_ == kKeySingleKey && capturedKey_ != kNoKey) {
                keyName_->setText(Q(KeyNameByCode(capturedKey_, lookup_)));
                const int at = keyPicker_->findData(
                    static_cast<uint>(capturedKey_ == 0x136 ? 0x036 : capturedKey_));
                keyPicker_->setCurrentIndex(at < 0 ? 0 : at);
            }
        }
        keyPageShown_ = true;
        SetCapture(true);
        break;
    }

    const bool macro = page == Page::Macro, key = page == Page::Key;
    for (int id : kMacroPageButtons)
        Button(id)->setVisible(macro);
    for (QWidget* w :
         std::initializer_list<QWidget*>{actions_, recordDelayCheck_, recordDelayLabel_, playCount_,
                                         playCountLabel_, macroList_, macroLabel_})
        w->setVisible(macro);
    singlePrompt_->setVisible(key && !macroOnly_);
    keyName_->setVisible(key);
    keyPicker_->setVisible(key);
    keyPickerPrompt_->setVisible(key);
    mediaPrompt_->setVisible(page == Page::Media && !macroOnly_);
    mediaList_->setVisible(page == Page::Media);
    functionPrompt_->setVisible(page == Page::Function && !macroOnly_);
    functionList_->setVisible(page == Page::Function);
    Button(kPageKey)->SetSelected(key, Redraw::Now);
    Button(kPageMacro)->SetSelected(macro, Redraw::Now);
    Button(kPageMedia)->SetSelected(page == Page::Media, Redraw::Now);
    Button(kPageFunction)->SetSelected(page == Page::Function, Redraw::Now);
}

void Keyweave_DlgComposite::SetCapture(bool on) {
    capturing_ = on;
    if (on)
        filter_->SetHandler([this](const HookKeyEvent& e) { return OnCaptureEvent(e); });
    else if (!Recording())
        filter_->SetHandler({});
    UpdateGrab();
}

void Keyweave_DlgComposite::UpdateGrab() {
    // Super and Menu would go to the desktop first: while a key is captured or a macro recorded
    // the dialog holds the keyboard (an X11 keyboard grab; a Wayland client cannot grab, and gets
    // these keys only when the desktop leaves them to the focused window).
    // The grab takes the media keys from the desktop too; they are handed back as they come.
    const bool want = (capturing_ || Recording()) && isVisible();
    if (want) {
        grabKeyboard();
        mediaKeys_->Start(this);
    } else {
        mediaKeys_->Stop();
        if (QWidget::keyboardGrabber() == this)
            releaseKeyboard();
    }
}

bool Keyweave_DlgComposite::OnCaptureEvent(const HookKeyEvent& e) {
    if (!capturing_)
        return false;
    if (e.key == kNoKey || IsMediaKey(e.key))
        return false;
    // Print Screen reports only its release on some systems: take it on any event.
    if (e.key == 0x137 || (!e.released && !e.repeat))
        TakeKey(e.key);
    return true;
}

bool Keyweave_DlgComposite::OnRecordEvent(const HookKeyEvent& e) {
    const std::size_t before = rows_.actions.size();
    std::uint64_t now = services_.clockMs();
    if (e.timestampMs != 0) {
        if (!stampBase_)
            stampBase_.emplace(e.timestampMs, now);
        // Unsigned difference: one wrap of the 32-bit server time is fine.
        now = stampBase_->second + static_cast<std::uint32_t>(e.timestampMs - stampBase_->first);
    }
    (void)recorder_.OnKeyEvent(e.key, e.released, e.repeat, now);
    if (rows_.actions.size() != before) {
        RefreshActions();
        SetModified();
    }
    // While recording every key belongs to the recorder: what it does not record (media keys,
    // repeats, keys without a code) reaches no control either.
    return true;
}

void Keyweave_DlgComposite::TakeKey(KeyCode key) {
    capturedKey_ = key;
    type_ = kKeySingleKey;
    keyName_->setText(Q(KeyNameByCode(key, lookup_)));
    const int at = keyPicker_->findData(static_cast<uint>(key == 0x136 ? 0x036 : key));
    keyPicker_->setCurrentIndex(at < 0 ? 0 : at);
    SetModified();
}

void Keyweave_DlgComposite::SetModified() {
    modified_ = true;
    Button(kApply)->setEnabled(true);
}

void Keyweave_DlgComposite::OnPageButton(int id) {
    int type = type_;
    if (id == kPageKey) {
        if (type_ == kKeySingleKey || type_ == kKeyDefault)
            return;
        type = kKeySingleKey;
    } else {
        const int wanted = id == kPageMacro   ? kKeyPlayMacro
                           : id == kPageMedia ? kKeyMediaKey
                                              : kKeyFunction;
        if (type_ == wanted)
            return;
        type = wanted;
    }
    type_ = type;
    ShowPage(false);
    SetModified();
}

void Keyweave_DlgComposite::OnClear() {
    OnPageButton(kPageKey);
    if (type_ == kKeySingleKey) {
        keyName_->clear();
        keyPicker_->setCurrentIndex(0);
        capturedKey_ = kNoKey;
        type_ = kKeyDefault;
        SetModified();
    }
}

void Keyweave_DlgComposite::OnOnScreenKeyboard() {
    if (services_.onScreenKeyboard.empty() || !services_.startProgram)
        return;
    services_.startProgram(services_.onScreenKeyboard);
}

void Keyweave_DlgComposite::FillMacroSelector() {
    updating_ = true;
    macroList_->clear();
    for (const MacroRecord& m : macros_)
        macroList_->addItem(Q(MacroName(m)));
    macroList_->setCurrentIndex(currentMacro_);
    if (currentMacro_ < 0)
        macroList_->setEditText(QString());
    updating_ = false;
}

void Keyweave_DlgComposite::SaveCurrentMacro() {
    if (currentMacro_ < 0 || currentMacro_ >= static_cast<int>(macros_.size()))
        return;
    MacroRecord& m = macros_[static_cast<std::size_t>(currentMacro_)];
    const std::size_t count = std::min(rows_.actions.size(), kMaxMacroActions);
    std::fill(std::begin(m.actions), std::end(m.actions), MacroAction{});
    std::copy_n(rows_.actions.begin(), count, m.actions);
    m.actionCount = static_cast<std::uint16_t>(count);
    bool ok = false;
    const long long typed = playCount_->text().toLongLong(&ok);
    m.playCount = ClampPlayCount(ok ? typed : 1);
}

void Keyweave_DlgComposite::OfferMissingReleases() {
    MacroList live;
    {
        std::lock_guard<std::mutex> guard(services_.live->lock);
        live = services_.live->macros;
    }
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
        const std::vector<HeldKey> held = KeysLeftPressed(actions);
        if (held.empty())
            continue;
        // A macro the dialog left as the window had it was asked about when it was edited.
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
        std::u16string text = lookup_ ? lookup_(u"IDS_MACRO_KEYS_LEFT_PRESSED") : std::u16string();
        if (text.empty() || text == u"IDS_MACRO_KEYS_LEFT_PRESSED" || text == u"#Error")
            text = u"The macro \"%s\" ends with %s still pressed: the keyboard would hold it down "
                   u"after the macro plays. Add the missing releases at its end?";
        for (const std::u16string& part : {MacroName(m), keys}) {
            if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos)
                text.replace(at, 2, part);
        }
        if (!services_.messages->AskYesNo(text))
            continue;
        std::size_t count = actions.size();
        for (const MacroAction& release : MissingReleases(actions)) {
            if (count >= kMaxMacroActions)
                break;
            m.actions[count++] = release;
        }
        m.actionCount = static_cast<std::uint16_t>(count);
        if (static_cast<int>(i) == currentMacro_) {
            rows_.actions.assign(m.actions, m.actions + count);
            RefreshActions();
        }
    }
}

void Keyweave_DlgComposite::ShowMacro(int position) {
    if (position < 0 || position >= static_cast<int>(macros_.size())) {
        currentMacro_ = -1;
        rows_ = {};
        FillMacroSelector();
        RefreshActions();
        return;
    }
    currentMacro_ = position;
    const MacroRecord& m = macros_[static_cast<std::size_t>(position)];
    rows_.actions.assign(m.actions, m.actions + MacroActionCount(m));
    rows_.selected.reset();
    updating_ = true;
    macroList_->setCurrentIndex(position);
    macroList_->setEditText(Q(MacroName(m)));
    playCount_->setText(QString::number(std::max<int>(m.playCount, 1)));
    updating_ = false;
    RefreshActions();
}

void Keyweave_DlgComposite::RefreshActions() {
    if (actions_ == nullptr)
        return;
    updating_ = true;
    actions_->setRowCount(static_cast<int>(rows_.actions.size()));
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (std::size_t i = 0; i < rows_.actions.size(); ++i) {
        const MacroAction& a = rows_.actions[i];
        const QString cells[3] = {Q(KeyNameByCode(a.keyCode, lookup_)),
                                  a.released ? kReleased : kPressed, QString::number(a.delayMs)};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = actions_->item(static_cast<int>(i), c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                actions_->setItem(static_cast<int>(i), c, item);
            }
            item->setText(cells[c]);
            if (c < 2)
                item->setForeground(QColor(0xB4, 0xBA, 0xC4));
        }
    }
    (void)grey;
    if (rows_.selected && *rows_.selected < rows_.actions.size()) {
        actions_->selectRow(static_cast<int>(*rows_.selected));
        actions_->scrollToItem(actions_->item(static_cast<int>(*rows_.selected), 0));
    } else {
        actions_->clearSelection();
    }
    updating_ = false;
}

void Keyweave_DlgComposite::SelectRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.actions.size())) {
        rows_.selected.reset();
    } else {
        rows_.selected = static_cast<std::size_t>(row);
    }
    RefreshActions();
    actions_->setFocus();
}

void Keyweave_DlgComposite::OnMacroAdd() {
    if (Recording())
        return;
    if (!CanAddMacro(macros_)) {
        services_.messages->ShowInfo(MacroLimitText(lookup_));
        return;
    }
    SaveCurrentMacro();
    const std::u16string name = NewMacroName(macros_, lookup_, nameCounter_);
    std::optional<MacroRecord> record = NewMacroRecord(name, macros_);
    if (!record)
        return;
    macros_.push_back(*record);
    currentMacro_ = static_cast<int>(macros_.size()) - 1;
    FillMacroSelector();
    ShowMacro(currentMacro_);
    SetModified();
}

void Keyweave_DlgComposite::OnMacroDelete() {
    if (Recording() || currentMacro_ < 0 || currentMacro_ >= static_cast<int>(macros_.size()))
        return;
    const MacroRecord& m = macros_[static_cast<std::size_t>(currentMacro_)];
    if (m.newFlag == 0) {
        bool used = false;
        {
            std::lock_guard<std::mutex> guard(services_.live->lock);
            if (services_.live->image) {
                // From the active page's first entry to the end of the image, past the entry
                // right after the page's 256 keys.
                const std::size_t first =
                    static_cast<std::size_t>(services_.activePage()) * kKeyPageEntries;
                const KeyEntry* all = &services_.live->image->pages[0].entries[0];
                for (std::size_t i = first; i < kKeyPageCount * kKeyPageEntries && !used; ++i) {
                    if (i == first + 256)
                        continue;
                    used = all[i].type == kKeyPlayMacro && (all[i].payload & 0xFFFF) == m.id;
                }
            }
        }
        if (used && !services_.messages->AskYesNo(lookup_(u"IDS_KEY_MACRO_DELETE_CONFIRM_OF_KEYS")))
            return;
    }
    const int at = currentMacro_;
    macros_.erase(macros_.begin() + at);
    currentMacro_ = -1;
    FillMacroSelector();
    ShowMacro(macros_.empty() ? -1 : std::max(at - 1, 0));
    SetModified();
}

void Keyweave_DlgComposite::OnMacroSelected(int index) {
    if (updating_ || index == currentMacro_)
        return;
    SaveCurrentMacro();
    ShowMacro(index);
    SetModified();
}

void Keyweave_DlgComposite::OnMacroNameEdited(const QString& text) {
    if (updating_)
        return;
    const std::u16string name = text.toStdU16String().substr(0, kMaxMacroNameLength);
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
        rows_ = {};
        playCount_->setText(QStringLiteral("1"));
        RefreshActions();
    } else if (currentMacro_ >= 0) {
        SetMacroName(macros_[static_cast<std::size_t>(currentMacro_)], name);
        updating_ = true;
        const int cursor = macroList_->lineEdit()->cursorPosition();
        macroList_->setItemText(currentMacro_, QString::fromStdU16String(name));
        macroList_->setEditText(QString::fromStdU16String(name));
        macroList_->lineEdit()->setCursorPosition(cursor);
        updating_ = false;
    }
    SetModified();
}

void Keyweave_DlgComposite::OnPlayCountEdited(const QString& text) {
    bool ok = false;
    const long long typed = text.toLongLong(&ok);
    const std::uint8_t count = ClampPlayCount(ok ? typed : 0);
    const QString shown = QString::number(count);
    if (shown != text)
        playCount_->setText(shown);
    if (currentMacro_ >= 0 && currentMacro_ < static_cast<int>(macros_.size()))
        macros_[static_cast<std::size_t>(currentMacro_)].playCount = count;
    SetModified();
}

void Keyweave_DlgComposite::OnRecord() {
    if (Recording())
        StopRecording();
    else
        StartRecording();
    SetModified();
}

void Keyweave_DlgComposite::StartRecording() {
    if (Recording())
        return;
    // Recording needs a macro to record into.
    if (currentMacro_ < 0) {
        OnMacroAdd();
        if (currentMacro_ < 0)
            return;
    }
    recorder_.SetRecordDelay(recordDelay_ == 1);
    stampBase_.reset();
    recorder_.StartRecording(rows_, services_.clockMs());
    filter_->SetHandler([this](const HookKeyEvent& e) { return OnRecordEvent(e); });
    SetRecordingLocks(true);
    Button(kRecord)->SetSelected(true, Redraw::Now);
    Button(kRecord)->setText(Q(lookup_ ? lookup_(u"IDS_MACRO_ACTION_STOP_RECORD") : u"Stop"));
    // The list must not keep the focus: a recorded Space would otherwise reach nothing, but a
    // stray release could still start an edit.
    setFocus();
    UpdateGrab();
}

void Keyweave_DlgComposite::StopRecording() {
    if (!Recording())
        return;
    recorder_.StopRecording();
    if (!capturing_)
        filter_->SetHandler({});
    SetRecordingLocks(false);
    Button(kRecord)->SetSelected(false, Redraw::Now);
    Button(kRecord)->setText(Q(lookup_ ? lookup_(u"IDS_MACRO_ACTION_RECORD") : u"Record"));
    UpdateGrab();
}

void Keyweave_DlgComposite::SetRecordingLocks(bool recording) {
    // What recording writes into (the macro, its list of actions) and what would change under it
    // cannot be used meanwhile; Record (to stop), OK, Cancel and the page buttons stay.
    for (int id : {kMacroAdd, kMacroDelete, kActionDelete, kActionClear, kMoveTop, kMoveUp,
                   kMoveDown, kMoveBottom})
        Button(id)->setEnabled(!recording);
    for (QWidget* w :
         std::initializer_list<QWidget*>{macroList_, playCount_, recordDelayCheck_,
                                         recordDelayLabel_, playCountLabel_, macroLabel_, actions_})
        w->setEnabled(!recording);
}

void Keyweave_DlgComposite::OnActionDelete() {
    if (Recording())
        return;
    if (!rows_.selected || *rows_.selected >= rows_.actions.size())
        return;
    const std::size_t at = *rows_.selected;
    rows_.actions.erase(rows_.actions.begin() + static_cast<std::ptrdiff_t>(at));
    if (rows_.actions.empty())
        rows_.selected.reset();
    else
        rows_.selected = std::min(at, rows_.actions.size() - 1);
    RefreshActions();
    SetModified();
}

void Keyweave_DlgComposite::OnActionClear() {
    if (Recording() || rows_.actions.empty())
        return;
    if (!services_.messages->AskYesNo(lookup_(u"IDS_MACRO_ACTION_CLEAR_CONFIRM")))
        return;
    rows_.actions.clear();
    rows_.selected.reset();
    RefreshActions();
    SetModified();
}

void Keyweave_DlgComposite::OnMove(int id) {
    if (Recording() || !rows_.selected || *rows_.selected >= rows_.actions.size())
        return;
    const std::size_t from = *rows_.selected, last = rows_.actions.size() - 1;
    std::size_t to = from;
    switch (id) {
    case kMoveTop:
        to = 0;
        break;
    case kMoveUp:
        to = from == 0 ? 0 : from - 1;
        break;
    case kMoveDown:
        to = std::min(from + 1, last);
        break;
    default:
        to = last;
        break;
    }
    const MacroAction moving = rows_.actions[from];
    rows_.actions.erase(rows_.actions.begin() + static_cast<std::ptrdiff_t>(from));
    rows_.actions.insert(rows_.actions.begin() + static_cast<std::ptrdiff_t>(to), moving);
    SelectRow(static_cast<int>(to));
    SetModified();
}

void Keyweave_DlgComposite::OnRecordDelayToggled() {
    if (updating_)
        return;
    recordDelay_ = recordDelay_ == 0 ? 1 : 0;
    recorder_.SetRecordDelay(recordDelay_ == 1);
    if (services_.settings)
        (void)WriteRecordDelay(*services_.settings, recordDelay_);
    SetModified();
}

void Keyweave_DlgComposite::CommitCell(int row, int column, int value) {
    if (row < 0 || row >= static_cast<int>(rows_.actions.size()))
        return;
    MacroAction& a = rows_.actions[static_cast<std::size_t>(row)];
    if (column == 0) {
        const KeyCode code = KeyNumberToCode(static_cast<KeyNumber>(value));
        if (code != kNoKey && KeyCodeToNumber(a.keyCode) != value) {
            a.keyCode = code;
            SetModified();
        }
    } else if (column == 1) {
        if (a.released != value) {
            a.released = static_cast<std::uint16_t>(value);
            SetModified();
        }
    } else {
        const TypedDelay delay = NormalizeTypedDelay(value);
        if (delay.overLimit)
            services_.messages->ShowInfo(DelayLimitText(lookup_));
        if (a.delayMs != delay.delayMs) {
            a.delayMs = delay.delayMs;
            SetModified();
        }
    }
    // The cells show what the row stores, whether or not it changed.
    const QString cells[3] = {Q(KeyNameByCode(a.keyCode, lookup_)),
                              a.released ? kReleased : kPressed, QString::number(a.delayMs)};
    for (int c = 0; c < 3; ++c) {
        if (QTableWidgetItem* item = actions_->item(row, c))
            item->setText(cells[c]);
    }
}

void Keyweave_DlgComposite::Apply() {
    if (!initialised_)
        return;
    delegate_->CommitOpenEditor();
    StopRecording();

    SaveCurrentMacro();
    OfferMissingReleases();
    const std::size_t selected =
        currentMacro_ < 0 ? macros_.size() : static_cast<std::size_t>(currentMacro_);
    bool keysReset = false;
    bool keysChanged = false;
    const int page = services_.activePage() + target_.layer;
    {
        std::lock_guard<std::mutex> guard(services_.live->lock);
        ConfigContext& live = *services_.live;
        if (!live.image)
            return;
        std::span<KeyEntry> entries(&live.image->pages[0].entries[0],
                                    kKeyPageCount * kKeyPageEntries);
        const MacroCommitResult commit = CommitMacroList(macros_, entries, live.macros);
        keysReset = !commit.resetEntries.empty();
        keysChanged = commit.keysChanged;

        KeyEntry entry{};
        entry.type = static_cast<std::uint16_t>(type_);
        const int index = target_.entryIndex;
        if (index >= static_cast<int>(kExtraKeyBank1Entry) &&
            index < static_cast<int>(kExtraKeyBank1Entry + kExtraKeysPerBank))
            entry.extraKeyId =
                static_cast<std::uint16_t>(kExtraKeyBank1Id + (index - kExtraKeyBank1Entry));
        else if (index >= static_cast<int>(kExtraKeyBank0Entry) &&
                 index < static_cast<int>(kExtraKeyBank1Entry))
            entry.extraKeyId =
                static_cast<std::uint16_t>(kExtraKeyBank0Id + (index - kExtraKeyBank0Entry));
        // A program or text assignment (from a profile file) that the dialog cannot edit stays
        // as it is: rewriting it with payload 0 and no text would lose it.
        const bool keepEntry = KeyEntryHasText(static_cast<std::uint16_t>(type_));
        const std::size_t slot =
            static_cast<std::size_t>(page) * kKeyPageEntries + static_cast<std::size_t>(index);
        if (slot < kKeyStringSlots && !keepEntry && !macroOnly_ && index >= 0)
            live.texts.ClearSlot(slot);
        switch (type_) {
        case kKeySingleKey:
            entry.payload = capturedKey_;
            if (capturedKey_ == kNoKey || KeyCodeToIndex(capturedKey_) == index)
                entry.type = kKeyDefault;
            break;
        case kKeyPlayMacro:
            if (!live.macros.empty()) {
                entry.payload = selected < live.macros.size() ? live.macros[selected].id : 0;
                bool ok = false;
                const long long typed = playCount_->text().toLongLong(&ok);
                entry.extraKeyId = ClampPlayCount(ok ? typed : 1);
            } else {
                entry.type = kKeyDefault;
            }
            break;
        case kKeyMediaKey:
            entry.payload = static_cast<std::uint32_t>(std::max(mediaList_->currentIndex(), 0));
            break;
        case kKeyFunction:
            entry.payload = static_cast<std::uint32_t>(std::max(functionList_->currentIndex(), 0));
            break;
        default:
            break; // 0 default, 1 disabled, 5 stop macro: no payload
        }
        // The macro editor edits macros only: no key takes the macro.
        if (!macroOnly_ && !keepEntry && page >= 0 && page < static_cast<int>(kKeyPageCount) &&
            index >= 0 && index < static_cast<int>(kKeyPageEntries)) {
            KeyEntry& target = live.image->pages[page].entries[index];
            target.type = entry.type;
            target.extraKeyId = entry.extraKeyId;
            target.payload = entry.payload;
        }
        // The selector's records are applied now: none of them is new any more.
        macros_ = live.macros;
    }
    (void)keysReset;
    (void)keysChanged;
    if (services_.refreshKeys)
        services_.refreshKeys();
    modified_ = false;
    Button(kApply)->setEnabled(false);
    if (services_.markChanged)
        services_.markChanged();
}

void Keyweave_DlgComposite::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Neither closes the dialog: a key pressed to be captured must not end it.
        event->accept();
        return;
    case Qt::Key_F1:
        if (!Recording() && services_.openHelp)
            services_.openHelp();
        event->accept();
        return;
    default:
        CBaseDialog::keyPressEvent(event);
    }
}

void Keyweave_DlgComposite::showEvent(QShowEvent* event) {
    CBaseDialog::showEvent(event);
    // The window is not on the screen yet: the X server refuses a grab for a window that is not
    // viewable, so the grab is taken again once the window is exposed.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    UpdateGrab();
}

bool Keyweave_DlgComposite::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        UpdateGrab();
    return CBaseDialog::eventFilter(watched, event);
}

void Keyweave_DlgComposite::closeEvent(QCloseEvent* event) {
    CloseDialog();
    CBaseDialog::closeEvent(event);
}

void Keyweave_DlgComposite::done(int result) {
    CloseDialog();
    CBaseDialog::done(result);
}

void Keyweave_DlgComposite::CloseDialog() {
    if (closed_)
        return;
    closed_ = true;
    capturing_ = false;
    if (recorder_.IsRecording())
        recorder_.StopRecording();
    if (filter_)
        filter_->SetHandler({});
    if (mediaKeys_)
        mediaKeys_->Stop();
    if (QWidget::keyboardGrabber() == this)
        releaseKeyboard();
    macros_.clear();
    rows_ = {};
    modified_ = false;
    if (initialised_ && services_.openCount)
        --*services_.openCount;
}

} // namespace brindle
