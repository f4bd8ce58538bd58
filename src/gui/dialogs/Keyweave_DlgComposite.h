// The key assignment dialog: what one key (or extra key) does. Four pages, chosen by four image
// buttons: single key (press the key it should send, or pick it from the list), macro (choose,
// create, name, record and edit macros), media key and key function; a clear button gives the key
// back its default function. Apply and OK write the key's entry and the edited macro list into
// the live configuration image; the keyboard itself is written later by the main window's Apply.
//
// The dialog is handed what it works on (the live context, the page, texts, skin folder, message
// boxes) and callbacks for the window around it; it never talks to the keyboard.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QPixmap>
#include <QPointer>
#include <QRect>

#include "core/app/MainWindowControls.h"
#include "core/config/ConfigContext.h"
#include "core/keys/MacroRecorder.h"
#include "core/keys/MacroSettingStore.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"
#include "gui/skin/CBaseDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace brindle {

class CPngButton;
class KeyCaptureFilter;
class MediaKeyPassThrough;
class ActionCellDelegate;
struct HookKeyEvent;

// The key the dialog edits, as the keyboard view hands it over.
struct CompositeTarget {
    int layer = 0;      // page offset added to the active profile; always 0
    int entryIndex = 0; // key index 0-255, 256-273 for an extra key, -1 for no key
    int controlId = 0;  // the clicked button; the Macros button opens the macro page alone
    QRect buttonRect;   // the clicked button on the screen, for placing the dialog
};

// What the dialog works with.
struct CompositeServices {
    ConfigContext* live = nullptr;          // required; locked around every access
    std::function<int()> activePage;        // page of the keyboard's active profile (0 if empty)
    TextLookup lookup;                      // texts of the current language
    QString skinFolder;                     // ends with '/'
    UserMessages* messages = nullptr;       // required
    MacroSettingStore* settings = nullptr;  // the record-delay setting; null: not kept
    std::function<void()> markChanged;      // the main window's Apply is enabled
    std::function<void()> refreshKeys;      // the key buttons and tooltips show the live image
    std::function<void()> openHelp;         // F1
    std::function<std::uint64_t()> clockMs; // steady milliseconds; empty: the steady clock
    // The desktop's on-screen keyboard; empty when none is installed (the button is disabled).
    std::string onScreenKeyboard;
    std::function<bool(const std::string& program)> startProgram;
    // The screen the dialog is placed on; empty: the screen of the clicked button.
    std::function<QRect()> screen;
    // A skin picture that cannot be read ends the program (exit code 0).
    std::function<void(int code)> exitProcess;
    std::atomic<int>* openCount = nullptr; // other windows refuse profile switches while > 0
};

class Keyweave_DlgComposite : public CBaseDialog {
    Q_OBJECT
public:
    enum Control : int {
        kOk = 1,
        kCancel = 2,
        kApply = 1015,
        kMacroAdd = 1017,
        kMacroDelete = 1018,
        kActions = 1019,
        kRecord = 1020,
        kActionDelete = 1021,
        kActionClear = 1022,
        kMoveTop = 1023,
        kMoveUp = 1024,
        kMoveDown = 1025,
        kMoveBottom = 1026,
        kRecordDelay = 1027,
        kPageKey = 1028,
        kPageMacro = 1029,
        kPageMedia = 1030,
        kPageFunction = 1031,
        kClear = 1032,
        kPagePicture = 1033,
        kPlayCount = 1125,
        kMacroList = 1126,
        kKeyName = 1127,
        kMediaList = 1128,
        kFunctionList = 1129,
        kPlayCountLabel = 1130,
        kTitlePicture = 1131,
        kOnScreenKeyboard = 1132,
        kRecordDelayLabel = 1133,
        kTitle = 1199,
        kMacroLabel = 1200,
        kSinglePrompt = 1201,
        kMediaPrompt = 1202,
        kFunctionPrompt = 1203,
        kKeyPicker = 1204,
        kKeyPickerPrompt = 1205,
    };
    // The main window's Macros button: the macro page alone, for editing macros without a key.
    static constexpr int kMacroOnlyControl = ids::kMacroEditor;

    Keyweave_DlgComposite(const CompositeTarget& target, CompositeServices services,
                          QWidget* parent = nullptr);
    ~Keyweave_DlgComposite() override;

    // Loads the skin and the pictures, places every control, reads the key's entry and shows its
    // page; false when a skin picture is missing (exitProcess has been called).
    bool Initialise();
    // Sets every caption from the language texts.
    void ApplyLanguage(const TextLookup& lookup);

    // Apply (1015): the edited macro list and the key's entry into the live image.
    void Apply();

    // Where the dialog goes: centred in macro-only mode, else beside the clicked button where it
    // fits. `screen` is the screen's rectangle, `button` the button's.
    static QPoint Placement(const QRect& screen, const QRect& button, const QSize& dialog,
                            bool macroOnly);

    // ---- state, for the window's tests ----
    int Type() const { return type_; }
    KeyCode CapturedKey() const { return capturedKey_; }
    int CurrentMacro() const { return currentMacro_; }
    bool Modified() const { return modified_; }
    bool Recording() const { return recorder_.IsRecording(); }
    bool MacroOnly() const { return macroOnly_; }
    bool Capturing() const;
    const MacroList& EditedMacros() const { return macros_; }
    const MacroActionRows& Rows() const { return rows_; }
    CPngButton* Button(int id) const;
    QWidget* Control(int id) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    enum class Page { Key, Macro, Media, Function };
    struct PictureSet {
        QPixmap normal, over, down, disable;
    };

    bool LoadPictures();
    void PlaceControls();
    void ShowPage(bool first);
    Page PageOf(int type) const;
    const PictureSet& PicturesOf(Page page) const;
    void SkinButtons(const PictureSet& set);
    void SetCapture(bool on);
    void UpdateGrab();
    bool OnCaptureEvent(const HookKeyEvent& event);
    bool OnRecordEvent(const HookKeyEvent& event);
    void TakeKey(KeyCode key);
    void SetModified();

    void OnPageButton(int id);
    void OnClear();
    void OnOnScreenKeyboard();
    void OnMacroAdd();
    void OnMacroDelete();
    void OnMacroSelected(int index);
    void OnMacroNameEdited(const QString& text);
    void OnPlayCountEdited(const QString& text);
    void OnRecord();
    void StartRecording();
    void StopRecording();
    // Disables (recording) or enables the controls a recording writes into or would change.
    void SetRecordingLocks(bool recording);
    void OnActionDelete();
    void OnActionClear();
    void OnMove(int id);
    void OnRecordDelayToggled();

    void SaveCurrentMacro();
    // Asks, for each macro the dialog changed that ends with keys still down, whether their
    // releases are added at its end.
    void OfferMissingReleases();
    void ShowMacro(int position);
    void FillMacroSelector();
    void RefreshActions();
    void SelectRow(int row);
    void CloseDialog();

    friend class ActionCellDelegate;
    void CommitCell(int row, int column, int value);

    CompositeTarget target_;
    CompositeServices services_;
    TextLookup lookup_;
    bool macroOnly_ = false;
    bool initialised_ = false;
    bool closed_ = false;

    int type_ = 0;
    std::uint32_t payload_ = 0;
    KeyCode capturedKey_ = kNoKey;
    int currentMacro_ = -1;
    int nameCounter_ = 0;
    int recordDelay_ = 0;
    bool modified_ = false;
    bool macroPageShown_ = false;
    bool mediaPageShown_ = false;
    bool functionPageShown_ = false;
    bool keyPageShown_ = false;

    MacroList macros_;     // the selector's copies of the live macros
    MacroActionRows rows_; // the actions list of the current macro
    MacroRecorder recorder_;
    std::unique_ptr<KeyCaptureFilter> filter_;
    std::unique_ptr<MediaKeyPassThrough> mediaKeys_;
    bool capturing_ = false;
    // The first recorded event's window-system time and the clock's time when it was handled:
    // later events are placed by their own time stamps.
    std::optional<std::pair<std::uint32_t, std::uint64_t>> stampBase_;

    std::array<PictureSet, 5> pictures_; // key, macro, macro2 (macro only), media, function
    std::map<int, CPngButton*> buttons_;
    QLabel* title_ = nullptr;
    QLabel* singlePrompt_ = nullptr;
    QLineEdit* keyName_ = nullptr;
    QLabel* keyPickerPrompt_ = nullptr;
    QComboBox* keyPicker_ = nullptr;
    QLabel* macroLabel_ = nullptr;
    QComboBox* macroList_ = nullptr;
    QTableWidget* actions_ = nullptr;
    ActionCellDelegate* delegate_ = nullptr;
    QCheckBox* recordDelayCheck_ = nullptr;
    QLabel* recordDelayLabel_ = nullptr;
    QLineEdit* playCount_ = nullptr;
    QLabel* playCountLabel_ = nullptr;
    QLabel* mediaPrompt_ = nullptr;
    QComboBox* mediaList_ = nullptr;
    QLabel* functionPrompt_ = nullptr;
    QComboBox* functionList_ = nullptr;
    bool updating_ = false; // controls are being filled by the dialog, not the user
};

// The desktop's on-screen keyboard program (onboard, florence, ...), or "" when none is installed.
std::string FindOnScreenKeyboard();

} // namespace brindle
