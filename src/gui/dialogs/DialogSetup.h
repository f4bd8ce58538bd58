// What the profile manager and the update dialog are given: their skin, the language, the
// message boxes and file dialogs, the keyboard and the few things of the main window they touch.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <string>

#include "core/lang/TextLookup.h"
#include "core/platform/FileChooser.h"
#include "core/platform/UserMessages.h"
#include "core/profiles/ProfileKeyboard.h"

namespace brindle {

struct SkinnedDialogSetup {
    QString skinFolder;                  // the program's Skins folder
    std::function<TextLookup()> lookup;  // texts of the current language
    UserMessages* messages = nullptr;    // required
    FileChooser* files = nullptr;        // required
    ProfileKeyboard* keyboard = nullptr; // required
    // A skin picture that cannot be read ends the program (exit code 0, no message).
    std::function<void(int code)> exitProcess;
    std::function<void()> openHelp; // F1
};

// The colours of a skinned button's caption: normal, hot, pressed, disabled.
struct CaptionColours {
    static QColor Normal() { return QColor(0xE6, 0xE9, 0xEF); }
    static QColor Hot() { return QColor(0xFF, 0xFF, 0xFF); }
    static QColor Pressed() { return QColor(0x9F, 0xD0, 0xFF); }
    static QColor Disabled() { return QColor(0x6B, 0x72, 0x80); }
};

} // namespace brindle
