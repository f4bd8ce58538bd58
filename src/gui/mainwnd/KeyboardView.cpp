/*
 * Drives the keyboard picture of the main window through a KeyViewHost: it places the key,
 * extra-key, D1-D6 and indicator buttons from the skin, and fills their selection, tooltips and
 * colour pictures from the live config image, taking the image's lock on each read or write.
 * Clicks either hand a key to openAssignment or, in colour-keys mode, toggle its light flag; the
 * flip, mode switch, default profile, bank and report rate are driven here too. Report-rate reads
 * and writes go through the host's SessionRunner, and their results come back in the second
 * callback. LayoutKeyButtons must run before the other methods, because ApplyFlip relies on the
 * "parked" property it sets.
 */
#include "gui/mainwnd/KeyboardView.h"

#include <cstdlib>
#include <vector>

#include "core/app/KeyTooltipText.h"
#include "core/app/KeyViewTable.h"
#include "core/config/ConfigImage.h"
#include "core/config/KeyAssignment.h"
#include "core/device/KeyboardSession.h"
#include "core/platform/Utf.h"
#include "core/skin/SkinKeys.h"
#include "gui/desktop/SessionRunner.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/KeyViewHost.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"

namespace brindle {

namespace {

// F1-F4 are 1010 to 1013; ApplyFlip and the flip indicator's repaint take four ids from here.
constexpr int kFirstFunctionKey = 1010; // F1..F4: 1010-1013, shown with flip 0
constexpr int kEnterKey = 1070;
constexpr int kEnterNeighbour = 1055;
constexpr int kFlipGroupNeighbour = 1014;

} // namespace

// Builds the control id to view position map once; two buttons with the same control id would keep
// the later position.
KeyboardView::KeyboardView(KeyViewHost& host) : host_(host) {
    for (size_t p = 0; p < kViewKeyCount; ++p)
        positionOf_[KeyViewButton(p).controlId] = static_cast<int>(p);
}

int KeyboardView::KeyPosition(int controlId) const {
    auto it = positionOf_.find(controlId);
    // -1 means the control is not one of the view's key buttons.
    return it == positionOf_.end() ? -1 : it->second;
}

int KeyboardView::ExtraKeyNumber(int controlId) const {
    // A linear search over the extra keys; -1 when the id is not one of them.
    for (size_t n = 0; n < kViewExtraKeyCount; ++n)
        if (KeyViewExtraKeyId(n) == controlId)
            return static_cast<int>(n);
    return -1;
}

bool KeyboardView::IsViewCommand(int controlId) const {
    return KeyPosition(controlId) >= 0 || ExtraKeyNumber(controlId) >= 0 ||
           FlipKeyNumber(controlId) >= 0;
}

int KeyboardView::FlipKeyNumber(int controlId) {
    // kFirstFlipKey to kFirstFlipKey+5 map to 0 to 5 (D1 to D6): kFirstFlipKey+2 gives 2, shown as
    // D3; any other id gives -1.
    return controlId >= kFirstFlipKey && controlId < kFirstFlipKey + 6 ? controlId - kFirstFlipKey
                                                                       : -1;
}

CPngButton* KeyboardView::Button(int controlId) const {
    return host_.Button(controlId);
}

int KeyboardView::Bank() const {
    return host_.Session().Bank();
}

int KeyboardView::Flip() const {
    KeyStore* store = host_.AppProfiles();
    // Without a profile store the view always shows the function keys (flip 0).
    if (!store)
        return 0;
    // Stored as text; read like the integer read of an INI value: leading digits, else 0.
    std::string text = Utf16ToUtf8(store->ReadString(u"Flip").value_or(u"0"));
    // A missing value reads as "0"; atoi gives 1 for "1" and 0 for text without leading digits.
    return std::atoi(text.c_str());
}

void KeyboardView::LayoutKeyButtons() {
    const MainPictures& p = host_.Pictures();
    for (size_t n = 0; n < kViewExtraKeyCount; ++n) {
        CPngButton* button = Button(KeyViewExtraKeyId(n));
        host_.Skin().PlacePictureButton(button, ExtraKeySkinKey(static_cast<int>(n)), &p.normal,
                                        &p.over, &p.down, &p.normal, &p.disable);
    }
    for (size_t k = 0; k < kViewKeyCount; ++k) {
        const ViewKey key = KeyViewButton(k);
        CPngButton* button = Button(key.controlId);
        const SkinRect r =
            host_.Skin().PlacePictureButton(button, KeyButtonSkinKey(key.keyIndex), &p.normal,
                                            &p.over, &p.down, &p.normal, &p.disable);
        // Records whether the skin left the button unplaced; ApplyFlip keeps such buttons
        // disabled.
        button->setProperty("parked", r.IsParked());
    }
    for (int d = 0; d < 6; ++d) {
        CPngButton* button = Button(kFirstFlipKey + d);
        const SkinRect r =
            host_.Skin().PlacePictureButton(button, "FUNC_D" + std::to_string(d + 1), &p.normal,
                                            &p.over, &p.down, &p.normal, &p.disable);
        button->setProperty("parked", r.IsParked());
        // Captions are D1 to D6 from the loop index.
        button->setText(QStringLiteral("D%1").arg(d + 1));
    }
    // The arrow keys walk the keyboard picture as it is drawn; the report-rate buttons are one
    // choice of four.
    std::vector<QWidget*> keys;
    for (size_t n = 0; n < kViewExtraKeyCount; ++n)
        keys.push_back(Button(KeyViewExtraKeyId(n)));
    for (size_t k = 0; k < kViewKeyCount; ++k)
        keys.push_back(Button(KeyViewButton(k).controlId));
    for (int d = 0; d < 6; ++d)
        keys.push_back(Button(kFirstFlipKey + d));
    keys.push_back(Button(ids::kFn));
    GroupForArrows(QStringLiteral("keys"), keys, ArrowChoice::MovesFocus);
    std::vector<QWidget*> rates;
    for (int id : kReportRateButtons)
        rates.push_back(Button(id));
    // FollowsFocus: moving across the four rate buttons also chooses the rate.
    GroupForArrows(QStringLiteral("report rate"), rates, ArrowChoice::FollowsFocus);
    // Paint links: some buttons overlap others, which must be drawn again on top.
    Button(kBankIndicator)->SetAfterPaint([this](CPngButton*, bool) {
        for (size_t n = 0; n < kViewExtraKeyCount; ++n)
            Button(KeyViewExtraKeyId(n))->update();
    });
    Button(kEnterKey)->SetAfterPaint(
        [this](CPngButton*, bool) { Button(kEnterNeighbour)->update(); });
    Button(kFlipIndicator)->SetAfterPaint([this](CPngButton*, bool) {
        // Repaints whichever group is in use: six D keys from kFirstFlipKey when flipped,
        // otherwise the four F keys from 1010.
        const int first = Flip() != 0 ? kFirstFlipKey : kFirstFunctionKey;
        const int count = Flip() != 0 ? 6 : 4;
        for (int id = first; id < first + count; ++id)
            Button(id)->update();
        Button(kFlipGroupNeighbour)->update();
        Button(kFlipLeft)->update();
        Button(kFlipRight)->update();
    });
    Button(kFlipLeft)->SetAfterPaint(
        [this](CPngButton*, bool normalDrawn) { PlaceArrow(true, normalDrawn); });
    Button(kFlipRight)->SetAfterPaint([this](CPngButton*, bool normalDrawn) {
        PlaceArrow(false, normalDrawn);
    });
}

void KeyboardView::PlaceArrow(bool left, bool normalDrawn) {
    std::atomic<int32_t>& shown =
        left ? host_.Shared().leftArrowShown : host_.Shared().rightArrowShown;
    // A paint without the normal picture clears the shared flag, so the next normal paint places
    // the arrow again.
    if (!normalDrawn) {
        shown = 0;
        return;
    }
    // The frame number would animate the arrows; nothing advances it, so it stays 1.
    const char* stem = Flip() != 0 ? (left ? "UP_ARROW_LEFT" : "UP_ARROW_RIGHT")
                                   : (left ? "DOWN_ARROW_LEFT" : "DOWN_ARROW_RIGHT");
    const std::string key = ArrowFrameSkinKey(stem, 1);
    CPngButton* arrow = Button(left ? kArrowLeft : kArrowRight);
    // Place once per change of the arrow picture, not on every paint of the flip button.
    if (shown.load() == 1 && arrow->property("arrowKey").toString() == QString::fromStdString(key))
        return;
    host_.Skin().PlacePictureFrom(arrow, left ? "LEFT_ARROW" : "RIGHT_ARROW", kArrowFrameSection,
                                  key, &host_.Pictures().arrow);
    arrow->setProperty("arrowKey", QString::fromStdString(key));
    arrow->show();
    shown = 1;
}

void KeyboardView::RefreshExtraKeys() {
    KeyboardSession& session = host_.Session();
    ConfigContext& live = session.Contexts().live;
    const TextLookup lookup = host_.Lookup();
    const int bank = Bank();
    const int page = session.ActivePage();
    // The image is read only under its lock; with no image loaded nothing is changed.
    std::lock_guard<std::mutex> guard(live.lock);
    if (!live.image)
        return;
    for (size_t n = 0; n < kViewExtraKeyCount; ++n) {
        const KeyEntry& entry =
            live.image->pages[page].entries[(bank ? kExtraKeyBank1Entry : kExtraKeyBank0Entry) + n];
        CPngButton* button = Button(KeyViewExtraKeyId(n));
        // A key is shown as selected when its entry carries any assignment other than the default.
        button->SetSelected(entry.type != kKeyDefault, Redraw::Now);
        button->SetTooltip(QString::fromStdU16String(KeyTooltipText(
                               ExtraKeyName(static_cast<int>(n)), entry, live.macros, lookup)),
                           true);
        SetAccessibleTexts(button, QString::fromStdU16String(ExtraKeyName(static_cast<int>(n))));
    }
}

void KeyboardView::RefreshKeyButtons() {
    // RefreshExtraKeys takes and releases the live lock on its own before this block takes it
    // again.
    RefreshExtraKeys();
    {
        KeyboardSession& session = host_.Session();
        ConfigContext& live = session.Contexts().live;
        const TextLookup lookup = host_.Lookup();
        const int page = session.ActivePage();
        std::lock_guard<std::mutex> guard(live.lock);
        if (live.image) {
            for (size_t k = 0; k < kViewKeyCount; ++k) {
                const ViewKey key = KeyViewButton(k);
                const KeyEntry& entry = live.image->pages[page].entries[key.keyIndex];
                CPngButton* button = Button(key.controlId);
                button->SetSelected(entry.type != kKeyDefault, Redraw::Now);
                button->SetTooltip(
                    QString::fromStdU16String(KeyTooltipText(KeyViewName(key.keyCode, lookup),
                                                             entry, live.macros, lookup)),
                    true);
                SetAccessibleTexts(button,
                                   QString::fromStdU16String(KeyViewName(key.keyCode, lookup)));
            }
        }
    }
    // Runs after the lock is released; it re-applies the enabled and dimmed state of the F and D
    // groups.
    ApplyFlip();
}

void KeyboardView::SetColourPictures(CPngButton* button, uint32_t flag) {
    const MainPictures& p = host_.Pictures();
    const bool colourMode = host_.Shared().colourKeysMode.load() == 1;
    // Flag 0 or 1 chooses colour0 or colour1; the colour pictures are shown only in colour-keys
    // mode.
    button->SetCustomPictures(&p.colour0, &p.colour1, colourMode, flag != 0, Redraw::Now);
}

void KeyboardView::RefreshLightFlags() {
    KeyboardSession& session = host_.Session();
    ConfigContext& live = session.Contexts().live;
    const int page = session.ActivePage();
    const int bank = Bank();
    std::lock_guard<std::mutex> guard(live.lock);
    if (!live.image)
        return;
    const KeyEntry* entries = live.image->pages[page].entries;
    // Each key's light flag is in its own entry (the one of its assignment): an entry picked by
    // the button's place in the view would be another key's, and would light an extra key too.
    for (size_t n = 0; n < kViewExtraKeyCount; ++n)
        SetColourPictures(
            Button(KeyViewExtraKeyId(n)),
            entries[(bank ? kExtraKeyBank1Entry : kExtraKeyBank0Entry) + n].lightFlag);
    for (size_t p = 0; p < kViewKeyCount; ++p)
        SetColourPictures(Button(KeyViewButton(p).controlId),
                          entries[KeyViewButton(p).keyIndex].lightFlag);
}

void KeyboardView::ClearKeyMarks() {
    // Removes each overlay and frame from the extra keys, the view keys and Fn; the D keys are not
    // included.
    auto clear = [](CPngButton* button) {
        button->SetOverlay(QColor(), 0);
        button->SetFrame(QColor(), false);
    };
    for (size_t n = 0; n < kViewExtraKeyCount; ++n)
        clear(Button(KeyViewExtraKeyId(n)));
    for (size_t k = 0; k < kViewKeyCount; ++k)
        clear(Button(KeyViewButton(k).controlId));
    clear(Button(ids::kFn));
}

void KeyboardView::OnKeyClick(int controlId) {
    // D1-D6 never reach an assignment; the reason is shown only while the button is enabled, and
    // the click always ends here.
    if (const int d = FlipKeyNumber(controlId); d >= 0) {
        // D1-D6 have no place in the keyboard's key table: nothing can be assigned to them, and
        // the user is told why, as for the extra keys.
        if (Button(controlId)->isEnabled())
            host_.Messages().ShowInfo(KeyHoldReason(KeyHold::NoPlaceInKeyTable,
                                                    u"D" + Utf8ToUtf16(std::to_string(d + 1)),
                                                    host_.Lookup()));
        return;
    }
    const int extra = ExtraKeyNumber(controlId);
    const int position = KeyPosition(controlId);
    int keyCode;
    size_t lightEntry;
    if (extra >= 0) {
        const int bank = Bank();
        // Bank 1 adds nine: extra key 3 in bank 1 gives 0x100 + 3 + 9 = 0x10C.
        keyCode = 0x100 + extra + (bank ? 9 : 0);
        lightEntry = static_cast<size_t>(keyCode); // the extra key's own entry
    } else if (position >= 0) {
        keyCode = KeyViewButton(position).keyIndex;
        lightEntry = static_cast<size_t>(keyCode); // the key's own entry, as its assignment
    } else {
        // A control that is neither an extra key nor a view key is ignored.
        return;
    }
    CPngButton* button = Button(controlId);
    // Disabled buttons (unplaced, or switched off by the flip) do nothing.
    if (!button->isEnabled())
        return;
    if (host_.Shared().colourKeysMode.load() != 1) {
        // Stays highlighted while its assignment is open; the assignment restores it.
        const MainPictures& p = host_.Pictures();
        // The highlight holds while openAssignment runs, because the assignment call returns only
        // when its dialog has closed; the normal pictures are set back afterwards. Layer 0 is
        // always passed.
        button->SetStatePictures(&p.over, &p.over, &p.down, &p.normal, &p.over, Redraw::Now);
        if (openAssignment)
            openAssignment(0, keyCode, controlId);
        button->SetStatePictures(&p.normal, &p.over, &p.down, &p.normal, &p.disable, Redraw::Now);
        return;
    }
    uint32_t flag = 0;
    {
        KeyboardSession& session = host_.Session();
        ConfigContext& live = session.Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        if (!live.image)
            return;
        KeyEntry& entry = live.image->pages[session.ActivePage()].entries[lightEntry];
        // Toggles under the lock: 0 becomes 1, and any other value becomes 0.
        entry.lightFlag = entry.lightFlag == 0 ? 1 : 0;
        flag = entry.lightFlag;
    }
    SetColourPictures(button, flag);
    // The extra keys share the light flags of the first 18 positions: the partner button shows
    // the new flag too.
    RefreshLightFlags();
    // Colour marks change the live image only, so Apply becomes pending.
    host_.EnableApply();
}

void KeyboardView::ApplyFlip() {
    // Flip 0 enables F1-F4 and disables D1-D6; any other value does the reverse.
    const bool flipped = Flip() != 0;
    // A key the skin does not place stays disabled whatever the flip says.
    // The group the flip switches off is drawn dimmed, so the user sees which keys are in use.
    const QColor dimmed(6, 7, 9);
    auto enable = [this, &dimmed](int id, bool on) {
        CPngButton* button = Button(id);
        // A button with "parked" set stays disabled even when its group is on.
        button->setEnabled(on && !button->property("parked").toBool());
        if (!on)
            button->SetOverlay(dimmed, 60);
        else if (button->IsOverlayOn() && button->OverlayColour() == dimmed)
            button->SetOverlay(QColor(), 0); // a key colour of the lighting stays
    };
    for (int id = kFirstFunctionKey; id < kFirstFunctionKey + 4; ++id)
        enable(id, !flipped);
    for (int id = kFirstFlipKey; id < kFirstFlipKey + 6; ++id)
        enable(id, flipped);
    const MainPictures& p = host_.Pictures();
    const QPixmap* face = flipped ? &p.normal2 : &p.normal;
    // Flipped shows normal2 in every enabled state; the disabled picture is unchanged.
    Button(kFlipIndicator)->SetStatePictures(face, face, face, face, &p.disable, Redraw::Now);
    // Which group is in use, in words, where the user flips.
    const QString state = QString::fromStdU16String(
        host_.Lookup()(flipped ? u"IDS_MAIN_FLIP_D_KEYS" : u"IDS_MAIN_FLIP_F_KEYS"));
    for (int id : {kFlipIndicator, kFlipLeft, kFlipRight})
        Button(id)->SetTooltip(state, true);
}

void KeyboardView::OnFlip() {
    if (KeyStore* store = host_.AppProfiles())
        store->WriteString(u"Flip", Flip() == 0 ? u"1" : u"0");
    ApplyFlip();
}

void KeyboardView::CaptionModeSwitch() {
    const bool colourMode = host_.Shared().colourKeysMode.load() == 1;
    // The caption names the mode the switch leads to, not the current one.
    const std::u16string text = host_.Slots().Resolve(
        colourMode ? TextSlot::SwitchToFunctionKeys : TextSlot::SwitchToColorKeys, host_.Lookup());
    Button(ids::kModeSwitch)->setText(QString::fromStdU16String(text));
}

void KeyboardView::OnModeSwitch() {
    // Any value other than 1 becomes 1, and 1 becomes 0.
    host_.Shared().colourKeysMode = host_.Shared().colourKeysMode.load() == 1 ? 0 : 1;
    CaptionModeSwitch();
    RefreshLightFlags();
    // The marks have no place in the keyboard's key table: the user learns so before making any.
    if (host_.Shared().colourKeysMode.load() == 1)
        host_.Messages().ShowInfo(host_.Lookup()(u"IDS_MAIN_COLOUR_KEYS_NOT_ON_KEYBOARD"));
}

void KeyboardView::MarkProfileButtons(int activeProfile) {
    // Values outside 0 to 2 change neither the buttons nor the session.
    if (activeProfile < 0 || activeProfile > 2)
        return;
    for (int n = 0; n < 3; ++n)
        Button(kProfileButtons[n])->SetSelected(n == activeProfile, Redraw::Now);
    // The shown profile is the one the report-rate reads and writes use.
    host_.Session().SetShownProfile(activeProfile);
}

void KeyboardView::OnDefaultProfile() {
    const TextLookup lookup = host_.Lookup();
    // A No answer leaves the image and the keyboard untouched.
    if (!host_.Messages().AskYesNo(lookup(u"IDS_MAIN_PROMPT_DEFAULT")))
        return;
    {
        KeyboardSession& session = host_.Session();
        ConfigContext& live = session.Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        if (!live.image)
            return;
        KeyEntry* entries = live.image->pages[session.ActivePage()].entries;
        // Only the current bank's extra-key entries are reset; the other bank keeps its
        // assignments.
        const size_t first = Bank() ? kExtraKeyBank1Entry : kExtraKeyBank0Entry;
        for (size_t n = 0; n < kViewExtraKeyCount; ++n) {
            entries[first + n] = KeyEntry{};
            CPngButton* button = Button(KeyViewExtraKeyId(n));
            button->SetSelected(false, Redraw::Now);
            // The tooltip falls back to the bare key name, as an unassigned key.
            button->SetTooltip(QString::fromStdU16String(ExtraKeyName(static_cast<int>(n))), true);
            SetAccessibleTexts(button, button->TooltipText());
        }
        for (size_t k = 0; k < kViewKeyCount; ++k) {
            const ViewKey key = KeyViewButton(k);
            entries[key.keyIndex] = KeyEntry{};
            CPngButton* button = Button(key.controlId);
            button->SetSelected(false, Redraw::Now);
            button->SetTooltip(QString::fromStdU16String(KeyViewName(key.keyCode, lookup)), true);
            SetAccessibleTexts(button, button->TooltipText());
        }
    }
    host_.EnableApply();
    // Runs only after the reset has changed the image; a missing image returns earlier.
    if (onDefaultsRestored)
        onDefaultsRestored();
    // Writes the reset image to the keyboard right away through the window's apply sequence.
    host_.RequestApply(KeyboardWrite::Defaults);
}

void KeyboardView::SelectReportRate(int rate) {
    reportRate_ = rate;
    for (int i = 0; i < 4; ++i)
        Button(kReportRateButtons[i])->SetSelected(i == rate, Redraw::Now);
}

void KeyboardView::OnReportRate(int rate) {
    KeyboardSession& session = host_.Session();
    SessionRunner& runner = host_.Runner();
    const int before = reportRate_;
    // The buttons show the new rate before the write finishes.
    SelectReportRate(rate);
    // The report rate lives in the shown profile's lighting block; it bypasses Apply. The button
    // shows the rate the keyboard has: a refused write puts it back.
    const int profile = session.ShownProfile();
    runner.Run([profile, rate](KeyboardSession& s) { return s.WriteReportRate(profile, rate); },
               [this, rate, before](KeyboardResult result) {
                   if (Succeeded(result)) {
                       if (reportRateWritten)
                           reportRateWritten(rate);
                       return;
                   }
                   // Reverts only if no later choice has replaced this rate in the meantime.
                   if (reportRate_ == rate)
                       SelectReportRate(before);
                   QString text =
                       QString::fromStdU16String(host_.Lookup()(u"IDS_MAIN_RATE_FAILED"));
                   // The message's %s becomes the text of the failing result.
                   text.replace(QStringLiteral("%s"), QString::fromUtf8(ResultMeaning(result)));
                   host_.Messages().ShowInfo(text.toStdU16String());
               },
               Busy::Show);
}

void KeyboardView::LoadReportRate() {
    KeyboardSession& session = host_.Session();
    SessionRunner& runner = host_.Runner();
    const int profile = session.ShownProfile();
    struct Rate {
        KeyboardResult result = KeyboardResult::Failed;
        // The result starts as Failed until ReadReportRate sets it.
        int index = 0;
    };
    runner.Run(
        [profile](KeyboardSession& s) {
            Rate rate;
            rate.result = s.ReadReportRate(profile, rate.index);
            return rate;
        },
        [this](Rate rate) {
            // A failed read leaves the buttons as they are, without a message.
            if (Succeeded(rate.result))
                SelectReportRate(rate.index);
        });
}

void KeyboardView::OnBankChanged() {
    RefreshExtraKeys();
    const MainPictures& p = host_.Pictures();
    CPngButton* indicator = Button(kBankIndicator);
    // Bank 1 shows the over picture in every enabled state; bank 0 shows normal, and the two swap
    // roles for the disabled state.
    if (Bank())
        indicator->SetStatePictures(&p.over, &p.over, &p.over, &p.over, &p.normal, Redraw::Now);
    else
        indicator->SetStatePictures(&p.normal, &p.normal, &p.normal, &p.normal, &p.over,
                                    Redraw::Now);
}

} // namespace brindle
