// The update and backup dialog: Backup saves the live configuration to a profile file; Update
// switches the keyboard into boot mode and starts the updater program the user chose with Open,
// detached in a session of its own so that closing Brindle never ends it.
//
// On Linux an updater is any executable file. The chosen path lives for the whole process, so
// it is still there when the dialog opens again, until Cancel update or a started update clears
// it.
#pragma once

#include <functional>
#include <string>

#include "core/lang/TextSlots.h"
#include "gui/dialogs/DialogSetup.h"
#include "gui/dialogs/SkinnedDialog.h"

class QComboBox;

namespace brindle {

class CColorStatic;

struct UpdateDialogSetup : SkinnedDialogSetup {
    std::string programFolder; // where Open starts
    // Starts the updater detached; false when it could not be started. Empty: the system's.
    std::function<bool(const std::string& program)> startProgram;
};

class CKeyweave_DlgUpdate : public SkinnedDialog {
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

private:
    bool Prepare() override;
    void OnCommand(int id) override;
    void ShowPath();
    std::u16string Text(TextSlot slot) const;

    UpdateDialogSetup setup_;
    CColorStatic* pathText_ = nullptr;
    CColorStatic* title_ = nullptr;
    QComboBox* combo_ = nullptr;
    bool busy_ = false;
};

} // namespace brindle
