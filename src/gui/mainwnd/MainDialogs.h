// The main window's dialogs: the profile manager, the firmware update, the per-application rules
// and the About box. Each is made when first opened (a window that stays in the tray never needs
// their widgets nor the fonts their lists set up) and lives as a child of the main window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "core/lang/TextLookup.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/MainWindowSetup.h"

namespace brindle {

class AppProfileSwitcher;
class CKeyweave_DlgProfile;
class CKeyweave_DlgRules;
class CKeyweave_DlgUpdate;
class ProfileKeyboard;
class ProfileSwitcher;
struct SkinnedDialogSetup;

struct MainDialogsSetup {
    QWidget* window = nullptr; // the parent of every dialog
    const MainWindowSetup* setup = nullptr;
    std::function<TextLookup()> lookup;
    ProfileKeyboard* keyboard = nullptr;
    ProfileSwitcher* switcher = nullptr;
    AppProfileSwitcher* follow = nullptr;
    KeyStore* rules = nullptr;      // the per-application rules
    std::function<void()> openHelp; // F1 in every dialog
    // The About box's wordmark, icon and link, as the window shows them now.
    std::function<CAboutDlg::Look()> aboutLook;
};

class MainDialogs {
public:
    explicit MainDialogs(MainDialogsSetup setup);
    ~MainDialogs();

    void OpenProfileManager();
    void OpenUpdateDialog();
    void OpenRulesDialog();
    // One About box at a time.
    void OpenAbout();

    void ApplyLanguage(const TextLookup& lookup);
    // The keyboard left: the About box closes, the profile manager as if cancelled (the update
    // dialog stays: the keyboard leaves for its updater).
    void KeyboardRemoved();
    // The exit sequence: every dialog closes.
    void CloseAll();

    CKeyweave_DlgProfile* ProfileManager() const { return profile_.get(); }
    CKeyweave_DlgUpdate* UpdateDialog() const { return update_.get(); }
    CKeyweave_DlgRules* RulesDialog() const { return rules_.get(); }
    CAboutDlg* About() const { return about_.data(); }

private:
    void Fill(SkinnedDialogSetup& dialog) const;

    MainDialogsSetup setup_;
    std::unique_ptr<CKeyweave_DlgProfile> profile_;
    std::unique_ptr<CKeyweave_DlgUpdate> update_;
    std::unique_ptr<CKeyweave_DlgRules> rules_;
    QPointer<CAboutDlg> about_;
};

} // namespace brindle
