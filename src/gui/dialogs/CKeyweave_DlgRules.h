// The per-application profile rules: one row per application (its name as the desktop gives it,
// and the profile it gets), the profile for every other application (or "leave as is"), and
// whether the program follows the focused window at all. It wears the profile manager's skin.
// Apply and OK write the rules to the per-user key store; Cancel drops the edits.
//
// Where the session tells the program nothing about the focused window (no X server), the dialog
// says so under the list; rules can still be edited.
#pragma once

#include <functional>

#include "core/platform/FocusSupport.h"
#include "core/platform/KeyStore.h"
#include "core/profiles/AppProfileRules.h"
#include "gui/dialogs/DialogSetup.h"
#include "gui/dialogs/SkinnedDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace brindle {

class CColorStatic;

struct RulesDialogSetup {
    QString skinFolder;                 // the program's Skins folder
    std::function<TextLookup()> lookup; // texts of the current language
    UserMessages* messages = nullptr;   // required
    KeyStore* rules = nullptr;          // required: the "RULES" key
    // The application a new row starts with (the last other application that had the focus).
    std::function<std::string()> suggestedApp;
    // How the program learns the focused window; the note below the list names it, or says
    // what per-application profiles need when there is none.
    FocusBackend backend = FocusBackend::X11;
    // False: only some windows are seen (the XWayland ones), and the note says so.
    bool focusVisible = true;
    std::function<void(int code)> exitProcess; // a skin picture that cannot be read
    std::function<void()> openHelp;            // F1
};

class CKeyweave_DlgRules : public SkinnedDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 133;
    static constexpr int kList = 1007, kAdd = 1010, kRemove = 1011, kApply = 1012, kDefault = 1014,
                         kFollow = 1015, kNote = 1016;

    explicit CKeyweave_DlgRules(RulesDialogSetup setup, QWidget* parent = nullptr);
    ~CKeyweave_DlgRules() override;

    // Opening (OpenModal, exec) reads the rules from the store.

    QTreeWidget* List() const { return list_; }
    QComboBox* DefaultChoice() const { return default_; }
    QCheckBox* FollowCheck() const { return follow_; }
    QLabel* Note() const { return note_; }
    // The rules as the rows and choices show them now (rows with a bad name left out).
    AppProfileRules Edited() const;

    // The dialog commands.
    void Add();
    void Remove();
    // False when a row's name is not usable (the row is selected and a message says why) or the
    // store could not be written.
    bool Apply();
    void ApplyLanguage(const TextLookup& lookup);

signals:
    void applied();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Prepare() override;
    void OnCommand(int id) override;
    void LayoutLines();
    void Fill(const AppProfileRules& rules);
    QTreeWidgetItem* AppendRow(const std::string& app, int profile);
    void SetPending(bool pending);
    QString Text(std::u16string_view key) const;

    RulesDialogSetup setup_;
    QTreeWidget* list_ = nullptr;
    CColorStatic* title_ = nullptr;
    QLabel* defaultLabel_ = nullptr;
    QComboBox* default_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* unusedPlace_ = nullptr;
    bool filling_ = false;
    bool initialised_ = false;
};

} // namespace brindle
