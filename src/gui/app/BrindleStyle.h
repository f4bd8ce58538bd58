// The program's look outside the skin pictures: one dark palette and a small style sheet in the
// default skin's colours for every window Qt draws itself (message boxes, menus, file dialogs,
// tooltips, combo boxes, lists, the About box). Applied once at start, before any window exists.
#pragma once

#include <QPalette>
#include <QString>

class QApplication;

namespace brindle {

// The palette in the skin's colours: dark windows and wells, light text, amber selection.
QPalette BrindlePalette();

// What the palette cannot say: rounded menus and buttons, accent edges on hover, tooltips.
QString BrindleStyleSheet();

// Fusion (the one Qt style that draws entirely from the palette) with the skin's message box
// icons, the palette and the style sheet, for the whole application.
void ApplyBrindleStyle(QApplication& application);

} // namespace brindle
