// What the key assignment dialog and its pages share: the control ids, the key being edited and
// the services the dialog is handed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QRect>
#include <QString>

#include "core/app/MainWindowControls.h"
#include "core/config/KeyEdit.h"
#include "core/keys/MacroSettingStore.h"
#include "core/lang/TextLookup.h"
#include "core/platform/UserMessages.h"
#include "gui/skin/QtText.h"

class QWidget;

namespace brindle {

class CPngButton;
class KeyboardSession;

// The key the dialog edits, as the keyboard view hands it over.
struct CompositeTarget {
    int layer = 0;      // page offset added to the active profile; always 0
    int entryIndex = 0; // key index 0-255, 256-273 for an extra key, -1 for no key
    int controlId = 0;  // the clicked button; the Macros button opens the macro page alone
    QRect buttonRect;   // the clicked button on the screen, for placing the dialog
};

// The live configuration as the dialog reaches it: its reads and the one edit its Apply makes,
// each on the active profile's page and under the live lock. All required.
struct CompositeKeyAccess {
    // The live macros and the key's entry (none without an image), as one reading.
    std::function<KeyEditStart(int layer, int entryIndex)> read;
    std::function<MacroList()> macros; // a copy of the live macros
    // Whether a key plays the macro with this id (deleting it asks first).
    std::function<bool(std::uint16_t macroId)> macroPlayed;
    // The edit into the live image; the committed macros, or nothing when there is no image.
    std::function<std::optional<MacroList>(const KeyEdit& edit)> apply;
};

// The keyboard session's key assignment operations; `session` must outlive the access.
CompositeKeyAccess SessionKeyAccess(KeyboardSession& session);

// What the dialog works with.
struct CompositeServices {
    CompositeKeyAccess keys;                // the live configuration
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

// The dialog's controls by id (the ids of its dialog template).
struct CompositeControlIds {
    enum ControlId : int {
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
};

// A picture button of the dialog: its skin key and its caption key (null: no caption).
struct CompositePictureButton {
    int id;
    const char* skinKey;
    const char16_t* caption;
};

// A picture button with its caption set up (font, colours); placed and skinned later.
CPngButton* MakePictureButton(QWidget* parent, const CompositePictureButton& button);

// A language text, or its key where there is no language file.
inline std::u16string LanguageString(const TextLookup& lookup, std::u16string_view key) {
    return lookup ? lookup(key) : std::u16string(key);
}
inline QString LanguageText(const TextLookup& lookup, std::u16string_view key) {
    return Q(LanguageString(lookup, key));
}

} // namespace brindle
