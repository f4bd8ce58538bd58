// The single-key page of the key assignment dialog: the key the assigned key sends, taken from
// the next key pressed (the page captures the keyboard while it shows) or picked by name from
// every key of the key table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QWidget>

#include "core/keys/KeyTables.h"
#include "gui/dialogs/CompositeParts.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace brindle {

class CBaseDialog;
class KeyCaptureFilter;
struct HookKeyEvent;

class CompositeKeyPage : public QWidget, public CompositeControlIds {
    Q_OBJECT
public:
    // `macroOnly`: the dialog edits macros without a key (the page's prompt stays hidden).
    CompositeKeyPage(CBaseDialog& dialog, const TextLookup& lookup, bool macroOnly);
    ~CompositeKeyPage() override;

    // The page comes into view; `first` when the dialog opens on it, with the key's payload (the
    // key it sends) and whether that is a single-key assignment. Capturing starts.
    void Showing(bool first, std::uint32_t payload, bool singleKey);
    // Capturing keys; the dialog holds the keyboard meanwhile.
    void SetCapture(bool on);
    bool Capturing() const { return capturing_; }

    KeyCode CapturedKey() const { return capturedKey_; }
    void SetCapturedKey(KeyCode key) { capturedKey_ = key; }
    // Shows no key and forgets the captured one.
    void Clear();
    // `showKey`: the page shows the captured key's name (in the new language).
    void ApplyLanguage(const TextLookup& lookup, bool showKey);

    QWidget* Control(int id) const;

signals:
    // A key was pressed or picked.
    void KeyTaken(KeyCode key);
    void CaptureChanged();

private:
    bool OnCaptureEvent(const HookKeyEvent& event);
    void TakeKey(KeyCode key);
    void ShowKey(KeyCode key);

    TextLookup lookup_;
    bool shown_ = false;
    bool capturing_ = false;
    KeyCode capturedKey_ = kNoKey;
    std::unique_ptr<KeyCaptureFilter> filter_;
    std::map<int, QWidget*> controls_;
    QLabel* singlePrompt_ = nullptr;
    QLineEdit* keyName_ = nullptr;
    QLabel* keyPickerPrompt_ = nullptr;
    QComboBox* keyPicker_ = nullptr;
};

} // namespace brindle
