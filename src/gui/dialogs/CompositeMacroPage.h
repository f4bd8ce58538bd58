// The macro page of the key assignment dialog: choose, create, name and delete macros, record
// one from the keyboard and edit its actions, its play count and the record-delay setting.
//
// The page edits copies of the live macros; the dialog's Apply commits them. Like every page it
// covers the whole dialog, transparent, so its controls sit where the dialog's layout file puts
// them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <QWidget>

#include "core/keys/MacroList.h"
#include "core/keys/MacroRecorder.h"
#include "gui/dialogs/CompositeParts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace brindle {

class CBaseDialog;
class CPngButton;
class KeyCaptureFilter;
class MacroActionsEditor;
struct HookKeyEvent;

class CompositeMacroPage : public QWidget, public CompositeControlIds {
    Q_OBJECT
public:
    // The page's picture buttons, in the order they are made.
    static const std::array<CompositePictureButton, 9> kPictureButtons;

    // `services` must outlive the page; the controls are placed by `dialog`'s layout.
    CompositeMacroPage(CBaseDialog& dialog, const CompositeServices& services);
    ~CompositeMacroPage() override;

    // Takes copies of the live macros (none of them new) and the record-delay setting.
    void Load(MacroList liveMacros);
    // The page comes into view; `first` when the dialog opens on it, with the key's payload
    // (the macro it plays).
    void Showing(bool first, std::uint32_t payload);
    void ApplyLanguage(const TextLookup& lookup);

    bool Recording() const { return recorder_.IsRecording(); }
    void StopRecording();

    // Before Apply reads the page: ends a cell edit and a recording, keeps the shown macro's
    // rows and asks about macros that end with keys still down.
    void PrepareApply();
    // The edited macros, the position of the shown one (-1: none) and its play count.
    MacroList& Macros() { return macros_; }
    const MacroList& Macros() const { return macros_; }
    int CurrentMacro() const { return currentMacro_; }
    std::uint8_t PlayCount() const;
    // After Apply: the page's copies are the live macros now.
    void Applied(const MacroList& live);
    // The dialog closes: recording ends, nothing is kept.
    void Close();

    const MacroActionRows& Rows() const;
    CPngButton* Button(int id) const;
    QWidget* Control(int id) const;

signals:
    void Modified();
    void RecordingChanged();

private:
    void OnMacroAdd();
    void OnMacroDelete();
    void OnMacroSelected(int index);
    void OnMacroNameEdited(const QString& text);
    void OnPlayCountEdited(const QString& text);
    void OnRecord();
    void StartRecording();
    bool OnRecordEvent(const HookKeyEvent& event);
    // Disables (recording) or enables the controls a recording writes into or would change.
    void SetRecordingLocks(bool recording);
    void OnRecordDelayToggled();

    void SaveCurrentMacro();
    // Asks, for each macro the page changed that ends with keys still down, whether their
    // releases are added at its end.
    void OfferMissingReleases();
    void ShowMacro(int position);
    void FillMacroSelector();

    const CompositeServices& services_;
    TextLookup lookup_;
    MacroList macros_; // the selector's copies of the live macros
    int currentMacro_ = -1;
    int nameCounter_ = 0;
    int recordDelay_ = 0;
    bool shown_ = false;
    MacroActionsEditor* editor_ = nullptr;
    MacroRecorder recorder_;
    std::unique_ptr<KeyCaptureFilter> filter_;
    // The first recorded event's window-system time and the clock's time when it was handled:
    // later events are placed by their own time stamps.
    std::optional<std::pair<std::uint32_t, std::uint64_t>> stampBase_;
    MacroSettingStore* settings_ = nullptr; // null when the setting cannot be kept

    std::map<int, CPngButton*> buttons_;
    std::map<int, QWidget*> controls_;
    QLabel* macroLabel_ = nullptr;
    QComboBox* macroList_ = nullptr;
    QCheckBox* recordDelayCheck_ = nullptr;
    QLabel* recordDelayLabel_ = nullptr;
    QLineEdit* playCount_ = nullptr;
    QLabel* playCountLabel_ = nullptr;
    bool updating_ = false; // controls are being filled by the page, not the user
};

} // namespace brindle
