// The keyboard picture of the main window: the 105 key buttons, the nine extra keys, Fn, and the
// buttons around them (profiles, default profile, report rate, mode switch, flip and arrows,
// lock and bank indicators). Key buttons show whether the key of the keyboard's active profile
// is assigned and say so in their tooltip; in colour keys mode they show their light flag.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "core/app/MainWindowControls.h"

namespace brindle {

class CPngButton;
class KeyViewHost;

class KeyboardView {
public:
    explicit KeyboardView(KeyViewHost& host);

    // Places and pictures the nine extra keys and the 105 keys from the main skin file.
    void LayoutKeyButtons();
    // Selected state and tooltip of the current bank's extra keys and of the 105 keys from the
    // active profile's page, then the flip state. Takes the live lock.
    void RefreshKeyButtons();
    // Colour keys pictures on (mode 1) or off (mode 0), each by its light flag.
    void RefreshLightFlags();
    // Removes the per-key colour overlays and frames of every key button and Fn. The selected
    // state shows the key's assignment: it belongs to RefreshKeyButtons and stays.
    void ClearKeyMarks();
    void OnKeyClick(int controlId);
    void ApplyFlip();
    void OnFlip();
    void OnModeSwitch();
    void CaptionModeSwitch();
    // Selects the active profile's button and makes it the shown profile.
    void MarkProfileButtons(int activeProfile);
    void OnDefaultProfile();
    // Selects the button and writes the rate into the shown profile's lighting block; when the
    // keyboard does not take it the button goes back and the user is told.
    void OnReportRate(int rate);
    void SelectReportRate(int rate);
    // Reads the shown profile's report rate on the worker and selects its button.
    void LoadReportRate();
    // The keyboard switched the extra-key bank.
    void OnBankChanged();

    // What a command id is in the view.
    int KeyPosition(int controlId) const;    // 0..104, or -1
    int ExtraKeyNumber(int controlId) const; // 0..8, or -1
    bool IsViewCommand(int controlId) const;
    static int FlipKeyNumber(int controlId); // D1..D6: 0..5, or -1
    // Bank of the extra keys: 0 = A, 1 = B.
    int Bank() const;
    int Flip() const;
    int ReportRate() const { return reportRate_; }

    // After Yes on the default profile, before its apply (the lighting panel's defaults).
    std::function<void()> onDefaultsRestored;
    // Opens the key assignment for (layer, key code, control id); empty until that dialog exists.
    std::function<void(int layer, int keyCode, int controlId)> openAssignment;
    // A report rate the keyboard took (the lighting model keeps its index).
    std::function<void(int rate)> reportRateWritten;

    static constexpr std::array<int, 3> kProfileButtons = {ids::kProfile1, ids::kProfile2,
                                                           ids::kProfile3};
    static constexpr std::array<int, 4> kReportRateButtons = {ids::kReportRate1, ids::kReportRate2,
                                                              ids::kReportRate3, ids::kReportRate4};
    static constexpr int kBankIndicator = ids::kBankIndicator;
    static constexpr int kFlipIndicator = ids::kFlipIndicator;
    static constexpr int kFlipLeft = ids::kFlipLeft;
    static constexpr int kFlipRight = ids::kFlipRight;
    static constexpr int kArrowLeft = ids::kArrowLeft;
    static constexpr int kArrowRight = ids::kArrowRight;
    // D1..D6: the six keys that share their place with F1..F4, placed by "FUNC_D1".."FUNC_D6".
    static constexpr int kFirstFlipKey = 1016;

private:
    void RefreshExtraKeys();
    void PlaceArrow(bool left, bool normalDrawn);
    void SetColourPictures(CPngButton* button, uint32_t flag);

    CPngButton* Button(int controlId) const;

    KeyViewHost& host_;
    std::map<int, int> positionOf_;
    int reportRate_ = 0;
};

} // namespace brindle
