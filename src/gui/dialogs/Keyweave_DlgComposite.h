// The key assignment dialog: what one key (or extra key) does. Four pages, chosen by four image
// buttons: single key (press the key it should send, or pick it from the list), macro (choose,
// create, name, record and edit macros), media key and key function; a clear button gives the key
// back its default function. Apply and OK write the key's entry and the edited macro list into
// the live configuration image; the keyboard itself is written later by the main window's Apply.
//
// The dialog composes its pages (CompositeKeyPage, CompositeMacroPage, two CompositeChoicePages),
// shows one at a time, holds the keyboard while a key is captured or a macro recorded, and
// applies. It is handed what it works on (the keyboard session's key assignment operations, texts,
// skin folder, message boxes) and callbacks for the window around it; it never talks to the
// keyboard, and the rules of an assignment are the session's (KeyEdit).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QPixmap>

#include "core/keys/KeyTables.h"
#include "core/keys/MacroList.h"
#include "core/keys/MacroRecorder.h"
#include "gui/dialogs/CompositeParts.h"
#include "gui/skin/CBaseDialog.h"

class QLabel;

namespace brindle {

class CPngButton;
class CompositeChoicePage;
class CompositeKeyPage;
class CompositeMacroPage;
class MediaKeyPassThrough;

class Keyweave_DlgComposite : public CBaseDialog, public CompositeControlIds {
    Q_OBJECT
public:
    Keyweave_DlgComposite(const CompositeTarget& target, CompositeServices services,
                          QWidget* parent = nullptr);
    ~Keyweave_DlgComposite() override;

    // Loads the skin and the pictures, places every control, reads the key's entry and shows its
    // page; false when a skin picture is missing (exitProcess has been called).
    bool Initialise();
    // Sets every caption from the language texts.
    void ApplyLanguage(const TextLookup& lookup);

    // Apply (1015): the edited macro list and the key's entry into the live image.
    void Apply();

    // Where the dialog goes: centred in macro-only mode, else beside the clicked button where it
    // fits. `screen` is the screen's rectangle, `button` the button's.
    static QPoint Placement(const QRect& screen, const QRect& button, const QSize& dialog,
                            bool macroOnly);

    // ---- state, for the window's tests ----
    int Type() const { return type_; }
    KeyCode CapturedKey() const;
    int CurrentMacro() const;
    bool Modified() const { return modified_; }
    bool Recording() const;
    bool MacroOnly() const { return macroOnly_; }
    bool Capturing() const;
    const MacroList& EditedMacros() const;
    const MacroActionRows& Rows() const;
    CPngButton* Button(int id) const;
    QWidget* Control(int id) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    enum class Page { Key, Macro, Media, Function };
    struct PictureSet {
        QPixmap normal, over, down, disable;
    };

    bool LoadPictures();
    void MakeControls();
    void ShowPage(bool first);
    Page PageOf(int type) const;
    const PictureSet& PicturesOf(Page page) const;
    void SkinButtons(const PictureSet& set);
    void UpdateGrab();
    void SetModified();

    void OnCommand(int id);
    void OnPageButton(int id);
    void OnClear();
    void OnOnScreenKeyboard();
    void CloseDialog();

    CompositeTarget target_;
    CompositeServices services_;
    TextLookup lookup_;
    bool macroOnly_ = false;
    bool initialised_ = false;
    bool closed_ = false;

    int type_ = 0;
    std::uint32_t payload_ = 0;
    bool modified_ = false;

    std::unique_ptr<MediaKeyPassThrough> mediaKeys_;
    std::array<PictureSet, 5> pictures_; // key, macro, macro2 (macro only), media, function
    std::map<int, CPngButton*> buttons_; // the dialog's and the macro page's picture buttons
    QLabel* title_ = nullptr;
    CompositeKeyPage* keyPage_ = nullptr;
    CompositeMacroPage* macroPage_ = nullptr;
    CompositeChoicePage* mediaPage_ = nullptr;
    CompositeChoicePage* functionPage_ = nullptr;
};

// The desktop's on-screen keyboard program (onboard, florence, ...), or "" when none is installed.
std::string FindOnScreenKeyboard();

} // namespace brindle
