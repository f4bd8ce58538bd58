// The lighting panel of the main window: the lighting switch, the effect list, brightness and
// speed, the direction arrows, the colours and multicolour toggles, the hue pictures, the user
// lighting modes and the per-key colours. Every change is written to the keyboard at once, one
// field at a time, through the keyboard session's worker; the panel never waits for the keyboard.
//
// The panel is handed what it needs of the window: the session runner, the skin (through the
// window it lives in), its files, and callbacks into the key view.
#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "core/device/KeyboardSession.h"
#include "core/lang/TextLookup.h"
#include "core/lighting/LightingModel.h"
#include "core/lighting/UserModeFiles.h"
#include "gui/lighting/LightingPanelControls.h"

class QColor;
class QLineEdit;

namespace brindle {

class CBaseDialog;
class SessionRunner;

// What the panel asks of the rest of the window.
struct LightingPanelHost {
    // Shows a key's colour on its button (key buttons, the extra keys and Fn).
    std::function<void(int controlId, const QColor& colour)> showKeyColour;
    // Removes every key's colour mark (never the keys' assigned look).
    std::function<void()> clearKeyMarks;
    // Key buttons from the shown profile's page (the switch went off).
    std::function<void()> refreshKeyButtons;
    // Selects the report-rate button of an index 0..3.
    std::function<void(int rate)> selectReportRate;
    // Whether key clicks now paint instead of opening the key assignment changed.
    std::function<void(bool painting)> paintingChanged;
    // The effect list's text of an effect code (section "Mode" of the language file).
    std::function<QString(int code)> modeName;
};

struct LightingPanelSetup {
    std::string userFolder;           // vara.ini and the profiles' user mode files
    std::string defaultUserModesFile; // the default set in the skin folder
    LightingPanelHost host;
};

class LightingPanel : public QObject {
    Q_OBJECT
public:
    LightingPanel(CBaseDialog& window, SessionRunner& runner, LightingPanelSetup setup);
    ~LightingPanel() override;

    // Pictures, slider faces and ranges, the skin's captions for `skinLanguage`, the colour
    // buttons' "other colour" entry, the number boxes.
    void Initialise(int skinLanguage);
    void ApplyLanguage(const TextLookup& lookup);
    // A number box of the colour value takes a decimal value up to 255; more becomes 255.
    static void LimitNumberBox(QLineEdit* box);

    LightingPanelControls& Controls() { return *controls_; }
    LightingModel& Model() { return model_; }
    const UserModeFiles& Files() const { return files_; }
    const std::string& SettingsFile() const { return settingsFile_; }
    bool LightingSwitchOn() const { return model_.lightingSwitch; }
    // Key clicks paint their key: the switch is on and the user-defined effect is chosen.
    bool PaintsKeys() const;

    // ---- what the window calls ----
    // The keyboard arrived with `activeProfile` active (-1 unknown): that profile is shown; load
    // (the switch follows vara.ini both ways), the base flags, the user modes of the shown
    // profile, then the refresh.
    void OnKeyboardAttached(int activeProfile);
    // The keyboard runs profile n (whoever chose it): its lighting and report rate are shown. The
    // switch keeps its state.
    void ShowProfile(int profile);
    // The keyboard changed its profile to the shown one: reload and refresh.
    void ReloadShownProfile();
    // The default-profile button while the switch is on.
    void RestoreLightingDefaults();
    // A key button or Fn clicked while the switch is on.
    void PaintKey(int controlId);
    // The report-rate buttons keep the model's index in step.
    void SetReportRate(int rate) { model_.reportRate = rate; }

    // ---- the operations behind them ----
    // Reads the supported effects and the three blocks; `done(false)` when the settings read
    // failed (the effect list stays empty).
    void LoadLighting(LoadCaller caller, std::function<void(bool loaded)> done);
    void RefreshLightingPanel();
    void TurnLightingOff();
    // The shown profile's whole colour update; `by` Program when the program sends the user mode
    // again of its own accord (arrival, another profile shown).
    void SendKeyColours(LightingWriteBy by = LightingWriteBy::User);
    void ShowKeyColours();
    void ApplyBaseColour(Rgb colour);
    void FillUserModeList();
    void LoadUserMode(LightingWriteBy by = LightingWriteBy::User);
    // After a lighting read: the shown profile's user mode file, sent to the keyboard only when
    // the read was answered.
    void TakeUserModeFile(bool keyboardRead);
    void ShowUserModeControls();
    void RestoreUserModes();

    // A picture of the skin folder, read when first needed and kept (empty when missing).
    const QPixmap& Picture(const QString& name);

signals:
    // A load (and what follows it) finished and the panel shows it.
    void refreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Write(LightingWrites writes);
    void OnModeSelected(int position);
    void OnSliderCommitted(int controlId, int position);
    void OnArrow(bool first);
    void OnColourChosen(int controlId, const QColor& colour);
    void OnColourfulToggle();
    void OnHue(int index);
    void OnSwitch();
    void OnUserModeSelected(int index);
    void OnUserModeRenamed(const QString& text);
    // The user-mode list gets its line edit when it is first shown: a window that stays in the
    // tray never makes it (nor sets up the fonts it needs).
    void MakeUserModeListEditable();
    void OnPaintColour(const QColor& colour);
    void OnBaseColour();
    void OnTool(UserTool tool);
    void ApplyVisibility(std::optional<int> code);
    // Tells the window when key clicks start or stop painting, and shows the key colours while
    // they paint.
    void UpdatePainting();
    void PlaceDirection(int code);
    void ShowArrows(int code);
    void ShowColourful();
    void ShowHues();
    void ShowTools();
    void SetBrightnessSlider(int position);
    void SetSpeedSlider(int position);
    int SelectedCode() const;

    CBaseDialog& window_;
    SessionRunner& runner_;
    LightingPanelSetup setup_;
    std::unique_ptr<LightingPanelControls> controls_;
    LightingModel model_;
    UserModeFiles files_;
    std::string settingsFile_;
    QHash<QString, QPixmap> pictures_;
    bool filling_ = false;  // the lists are being filled: their signals are not the user's
    bool painting_ = false; // as last told to the window
};

} // namespace brindle
