/*
 * Lets the user choose the one key an assignment sends, either by pressing it or by picking it by
 * name. While capturing, the owned KeyCaptureFilter's handler routes key events to OnCaptureEvent.
 * A press there, or a pick in the list, goes through TakeKey, which records the key, shows its
 * name and emits KeyTaken. Showing reads the key from the payload once and turns capturing on
 * every time the page shows. The destructor turns capturing off again. controls_ maps skin control
 * ids to widgets so Control can find them.
 */
#include "gui/dialogs/CompositeKeyPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "gui/dialogs/KeyCaptureFilter.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/SkinAccessibility.h"

namespace brindle {

namespace {

// Right Shift is listed once, under 0x036.
KeyCode PickerCode(KeyCode key) {
    return key == 0x136 ? 0x036 : key;
}

} // namespace

CompositeKeyPage::CompositeKeyPage(CBaseDialog& dialog, const TextLookup& lookup, bool macroOnly)
    : QWidget(&dialog), lookup_(lookup), filter_(std::make_unique<KeyCaptureFilter>()) {
    setGeometry(dialog.rect());
    auto place = [&](QWidget* control, int id, std::string_view key) {
        dialog.PlaceControl(control, key);
        controls_[id] = control;
    };
    singlePrompt_ = new QLabel(this);
    place(singlePrompt_, kSinglePrompt, "TISHI_SINGLE_STATIC");
    singlePrompt_->setVisible(!macroOnly);
    keyPickerPrompt_ = new QLabel(this);
    place(keyPickerPrompt_, kKeyPickerPrompt, "KEY_PICKER_TISHI");

    keyName_ = new QLineEdit(this);
    keyName_->setReadOnly(true);
    keyName_->setFocusPolicy(Qt::NoFocus);
    keyName_->setAlignment(Qt::AlignCenter);
    place(keyName_, kKeyName, "FUNC_KEY_INPUT");

    // Beyond what the keyboard can type: every key of the key table by name.
    keyPicker_ = new QComboBox(this);
    keyPicker_->setMaxVisibleItems(20);
    // Entry 0 is blank; Clear, and ShowKey for a key missing from the list, fall back to it.
    keyPicker_->addItem(QString(), 0);
    // The loop starts at 1, so the key table's entry 0 is never listed.
    for (std::size_t i = 1; i < kKeyIndexCount; ++i) {
        const KeyCode code = KeyIndexToCode(static_cast<KeyIndex>(i));
        // Table entries without a key number are skipped, and so is any code that PickerCode
        // remaps, so Right Shift appears only as 0x036.
        if (kKeyInfoTable[i].keyNumber == kNoKeyNumber || code != PickerCode(code))
            continue;
        keyPicker_->addItem(Q(KeyNameByCode(code, lookup_)), code);
    }
    place(keyPicker_, kKeyPicker, "FUNC_KEY_PICKER");
    // Choosing an entry, even the one already shown, takes its key just like a press.
    connect(keyPicker_, &QComboBox::activated, this, [this](int index) {
        const KeyCode code = static_cast<KeyCode>(keyPicker_->itemData(index).toUInt());
        if (code != kNoKey)
            TakeKey(code);
    });
}

CompositeKeyPage::~CompositeKeyPage() {
    // The filter's handler captures this page, so it is cleared before the page goes away.
    SetCapture(false);
}

QWidget* CompositeKeyPage::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CompositeKeyPage::Showing(bool first, std::uint32_t payload, bool singleKey) {
    // The key's own payload is read only on the first show; later shows keep whatever was captured
    // since.
    if (first && !shown_) {
        // The key is in the low 16 bits: a payload of 0x0001002A gives key 0x002A.
        capturedKey_ = static_cast<KeyCode>(payload & 0xFFFF);
        if (singleKey && capturedKey_ != kNoKey)
            ShowKey(capturedKey_);
    }
    shown_ = true;
    SetCapture(true);
}

void CompositeKeyPage::SetCapture(bool on) {
    const bool was = capturing_;
    capturing_ = on;
    // Turning capture off installs an empty handler rather than leaving the old one in place.
    if (on)
        filter_->SetHandler([this](const HookKeyEvent& e) { return OnCaptureEvent(e); });
    else
        filter_->SetHandler({});
    // CaptureChanged fires only on a real change, so the repeated SetCapture(true) on each Showing
    // stays quiet.
    if (on != was)
        emit CaptureChanged();
}

void CompositeKeyPage::Clear() {
    keyName_->clear();
    keyPicker_->setCurrentIndex(0);
    capturedKey_ = kNoKey;
}

void CompositeKeyPage::ApplyLanguage(const TextLookup& lookup, bool showKey) {
    lookup_ = lookup;
    singlePrompt_->setText(LanguageText(lookup_, u"IDS_KEYBOARD_KEY_SINGLE"));
    keyPickerPrompt_->setText(LanguageText(lookup_, u"IDS_COMPOSITE_KEY_PICKER"));
    // What a screen reader names the fields by: their visible prompts.
    SetAccessibleTexts(keyName_, singlePrompt_->text());
    SetAccessibleTexts(keyPicker_, keyPickerPrompt_->text());
    // The key name is redrawn in the new language only when the caller asks and a key is held.
    if (showKey && capturedKey_ != kNoKey)
        keyName_->setText(Q(KeyNameByCode(capturedKey_, lookup_)));
}

bool CompositeKeyPage::OnCaptureEvent(const HookKeyEvent& e) {
    if (!capturing_)
        return false;
    // Events without a code, and media keys, return false, so they are not consumed.
    if (e.key == kNoKey || IsMediaKey(e.key))
        return false;
    // Print Screen reports only its release on some systems: take it on any event.
    if (e.key == 0x137 || (!e.released && !e.repeat))
        TakeKey(e.key);
    // Every other event is consumed, releases and repeats included, so keys typed for capture
    // never reach the dialog's controls.
    return true;
}

void CompositeKeyPage::TakeKey(KeyCode key) {
    capturedKey_ = key;
    ShowKey(key);
    emit KeyTaken(key);
}

void CompositeKeyPage::ShowKey(KeyCode key) {
    keyName_->setText(Q(KeyNameByCode(key, lookup_)));
    // The search uses PickerCode, so Right Shift selects its 0x036 entry.
    const int at = keyPicker_->findData(static_cast<uint>(PickerCode(key)));
    keyPicker_->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace brindle
