// What the skinned dialogs with command buttons (the profile manager, the update dialog, the
// per-application rules) share: a table of buttons placed from the skin with their state
// pictures, one way to open (the skin and pictures loaded, the buttons placed, then the dialog's
// own step), F1 for help, and pictures given back when the dialog closes.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "core/lang/TextLookup.h"
#include "gui/dialogs/SkinButtonPictures.h"
#include "gui/dialogs/SkinDialogParts.h"
#include "gui/skin/CBaseDialog.h"

namespace brindle {

class CPngButton;

// One command button: its control id, its place in the skin's layout, its caption's language key.
struct SkinButton {
    int id;
    const char* skinKey;
    const char16_t* captionKey;
};

// Where a skinned dialog takes its look from.
struct SkinnedDialogLook {
    int dialogId;
    const char* layoutFile;  // in the skin folder, e.g. "Profile.ini"
    const char* pictureStem; // the buttons' pictures "<stem>_normal.jpg", ...
    SkinButtonPictures::States states;
};

class SkinnedDialog : public CBaseDialog {
    Q_OBJECT
public:
    // Opens the dialog (see Initialise), then shows it modally without blocking.
    void OpenModal();
    // Opens the dialog, then runs it modally; Rejected when it could not open.
    int exec() override;

    // Null for an id the dialog has no button for.
    CPngButton* Button(int id) const { return buttons_.Button(id); }

protected:
    // `buttons` must outlive the dialog (a constant table). A skin or picture that cannot be read
    // calls `exitProcess` with 0; `openHelp` answers F1.
    SkinnedDialog(const SkinnedDialogLook& look, std::span<const SkinButton> buttons,
                  const QString& skinFolder, std::function<void(int code)> exitProcess,
                  std::function<void()> openHelp, QWidget* parent);

    // The dialog's own part of opening, once the skin and the pictures are loaded and every
    // button of the table is placed and enabled; false stops the opening.
    virtual bool Prepare() = 0;
    // A click on a button of the table, or one added with AddButton and a command.
    virtual void OnCommand(int id) = 0;

    // Captions of the table's buttons in the language of `lookup`.
    void SetButtonCaptions(const TextLookup& lookup);
    // A button outside the table, with or without a command.
    CPngButton* AddButton(int id, bool withCommand);
    const SkinCommandButtons& Buttons() const { return buttons_; }
    const SkinButtonPictures& Pictures() const { return pictures_; }

    void keyPressEvent(QKeyEvent* event) override;
    // A closed dialog keeps no pictures: the next opening decodes them again.
    void hideEvent(QHideEvent* event) override;

private:
    bool Initialise();

    SkinnedDialogLook look_;
    std::span<const SkinButton> table_;
    std::function<void(int code)> exitProcess_;
    std::function<void()> openHelp_;
    SkinButtonPictures pictures_;
    SkinCommandButtons buttons_;
};

} // namespace brindle
