// The update and backup dialog: Backup saves the live configuration to a profile file; Update
// switches the keyboard into boot mode and starts the updater program the user chose with Open,
// detached in a session of its own so that closing Brindle never ends it.
//
// On Linux an updater is any executable file. The chosen path lives for the whole process, so
// it is still there when the dialog opens again, until Cancel update or a started update clears
// it.
#pragma once

#include <QPixmap>
#include <functional>
#include <map>
#include <string>

#include "core/lang/TextSlots.h"
#include "gui/dialogs/DialogSetup.h"
#include "gui/dialogs/SkinButtonPictures.h"
#include "gui/dialogs/SkinDialogParts.h"
#include "gui/skin/CBaseDialog.h"

class QComboBox;

namespace brindle {

class CColorStatic;
class CPngButton;

struct UpdateDialogSetup : SkinnedDialogSetup {
    std::string programFolder; // where Open starts
    // Starts the updater detached; false when it could not be started. Empty: the system's.
    std::function<bool(const std::string& program)> startProgram;
};

class CKeyweave_DlgUpdate : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 149;
    static constexpr int kCombo = 1178, kPathText = 1179, kCancelUpdate = 1180, kUpdate = 1147,
                         kOpen = 1181, kBackup = 1182;

    explicit CKeyweave_DlgUpdate(UpdateDialogSetup setup, QWidget* parent = nullptr);
    ~CKeyweave_DlgUpdate() override;

    // The process-wide updater path.
    static const std::string& UpdaterPath();
    static void SetUpdaterPath(const std::string& path);

    // The initialisation, then shown modally without blocking. exec() initialises too.
    void OpenModal();
    int exec() override;

    CPngButton* Button(int id) const;
    CColorStatic* PathText() const { return pathText_; }
    QComboBox* Combo() const { return combo_; }
    bool Busy() const { return busy_; }

    void Open();
    void CancelUpdate();
    void Update();
    void Backup();
    void ApplyLanguage(const TextLookup& lookup);

signals:
    // An Update or a Backup finished its keyboard step and said what happened (tests wait).
    void finished(int command);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A closed dialog keeps no pictures: the next opening decodes them again.
    void hideEvent(QHideEvent* event) override;

private:
    bool Initialise();
    void ShowPath();
    void OnCommand(int id);
    std::u16string Text(TextSlot slot) const;

    UpdateDialogSetup setup_;
    SkinButtonPictures pictures_; // the buttons' state pictures, released on close
    SkinCommandButtons buttons_;
    CColorStatic* pathText_ = nullptr;
    CColorStatic* title_ = nullptr;
    QComboBox* combo_ = nullptr;
    bool busy_ = false;
};

} // namespace brindle
