// The profile manager: the keyboard's three profiles as rows (one per snapshot file) with the
// active one checked, and the profile files the user creates (Add) or collects (Load). Apply
// writes the list to the "PROFILES" settings, makes the checked profile the keyboard's active one
// and reloads the configuration from it; with a file row checked it writes that file to the
// keyboard instead (after asking). OK applies and closes, Cancel closes.
//
// Every keyboard step runs on the keyboard's worker; the dialog stays responsive meanwhile and
// takes no further command until the step is done.
#pragma once

#include <QPixmap>
#include <functional>
#include <map>
#include <vector>

#include "core/platform/KeyStore.h"
#include "core/profiles/OpenCounter.h"
#include "core/profiles/ProfileList.h"
#include "gui/dialogs/DialogSetup.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/dialogs/SkinnedDialog.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace brindle {

class CColorStatic;
class CPngButton;

struct ProfileDialogSetup : SkinnedDialogSetup {
    KeyStore* profileSettings = nullptr; // "PROFILES": the list written by Apply
    ProfileSwitcher* switcher = nullptr; // required: the menu and the question about edits
};

class CKeyweave_DlgProfile : public SkinnedDialog, private ProfileManagerState {
    Q_OBJECT
public:
    static constexpr int kDialogId = 131;
    static constexpr int kList = 1007, kLoad = 1008, kAdd = 1010, kDelete = 1011, kApply = 1012,
                         kTest = 1013;

    explicit CKeyweave_DlgProfile(ProfileDialogSetup setup, QWidget* parent = nullptr);
    ~CKeyweave_DlgProfile() override;

    // How many profile managers are open; the other windows ask it.
    static const OpenCounter& Open();

    QTreeWidget* List() const { return list_; }
    const std::vector<ProfileRow>& Rows() const { return rows_; }
    // The row carrying the check mark, -1 for none.
    int CheckedRow() const;
    bool Pending() const { return pending_; }
    // A keyboard step of this dialog is running.
    bool Busy() const { return busy_; }

    // The dialog commands.
    void Add();
    void Load();
    void Delete();
    // `then` runs on the GUI thread when the keyboard steps are done.
    void Apply(std::function<void()> then = {});
    void Ok();
    void ApplyLanguage(const TextLookup& lookup);

    void done(int result) override;

signals:
    // An Apply finished (tests wait for it).
    void applied();

private:
    bool Prepare() override;
    void OnCommand(int id) override;
    void FillProfileList();
    void AppendRow(const ProfileRow& row);
    void SetPending(bool pending);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    // ProfileManagerState
    bool ManagerPending() const override { return pending_; }
    void MarkActiveRow(int profile, bool disableApply) override;
    // Apply with a file row marked: the file, once confirmed, to the keyboard.
    void ImportRow(const std::string& path, std::function<void()> then);
    std::u16string Text(std::u16string_view key) const;

    ProfileDialogSetup setup_;
    QTreeWidget* list_ = nullptr;
    CColorStatic* title_ = nullptr;
    std::vector<ProfileRow> rows_;
    bool pending_ = false;
    bool busy_ = false;
    bool counted_ = false;
    bool filling_ = false;
};

} // namespace brindle
