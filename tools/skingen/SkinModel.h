// The default skin described as data: every window's controls with their layout keys, kinds and
// rectangles. The painter draws the pictures from it and the writer turns it into layout files,
// so a rectangle in a layout file and the place its picture is drawn can never disagree.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QVector>

#include "core/skin/SkinColours.h"

namespace skingen {

enum class Kind {
    Key,          // a keyboard key with a legend
    SmallKey,     // extra keys and the D row: compact keys
    Lock,         // lock indicator: label and LED, lit in the "over" picture
    Bank,         // extra-key bank indicator: A lit normally, B in the "over" picture
    FlipPlate,    // flip group label plate
    FlipButton,   // small round button with a swap glyph
    Arrow,        // the arrow buttons draw from Arrow.jpg; nothing in the full-window pictures
    TextButton,   // pill whose caption the program draws
    ToggleButton, // like TextButton, but its "disable" picture is the selected (active) look
    RateButton,   // report rate: baked label, selected look in the "disable" picture
    WindowIcon,   // title bar glyph button
    Logo,         // the link button: the wordmark
    Version,      // version label
    WebIcon,      // small round icon with a letter
    Plain,        // a control that draws itself; only its rectangle goes into the layout file
    Well,         // a plain control that sits in a recessed well (edits, lists, combo boxes)
};

struct Element {
    QString key; // layout key in "BUTTONINFO"
    Kind kind = Kind::Plain;
    QRect rect;
    QString legend; // text on the picture ("" for none); '\n' splits two lines
    QString glyph;  // icon name for WindowIcon / WebIcon / FlipButton / SmallKey sub-labels
    // What a link or web button opens ("SCREEN" key of the layout file); a web button without
    // an address is hidden by the program, so its icon is not drawn either.
    QString address;
};

struct Window {
    QString layoutFile; // "Main.ini"
    QSize size;
    QVector<Element> elements;
    QVector<QRect> cards; // panels drawn behind groups of controls
    QRect keyboardCase;   // main window only
    bool brand = false;   // the wordmark in the title bar, where no control shows it
};

// Palette of the default skin; the colours the program's plain windows share come from
// SkinColours.h.
struct Palette {
    QColor windowTop{QRgb(brindle::skincolour::kWindowTop)};
    QColor windowBottom{QRgb(brindle::skincolour::kWindowBottom)};
    QColor border{QRgb(brindle::skincolour::kBorder)};
    QColor caseFill{0x15, 0x17, 0x1b};
    QColor caseBorder{0x2c, 0x31, 0x3a};
    QColor card{QRgb(brindle::skincolour::kCard)};
    QColor cardBorder{QRgb(brindle::skincolour::kCardBorder)};
    QColor keyTop{0x31, 0x35, 0x3e};
    QColor keyBottom{0x26, 0x29, 0x30};
    QColor keyEdge{0x10, 0x12, 0x15};
    QColor legend{QRgb(brindle::skincolour::kLegend)};
    QColor legendDim{QRgb(brindle::skincolour::kLegendDim)};
    QColor accent{QRgb(brindle::skincolour::kAccent)};
    QColor accentDeep{QRgb(brindle::skincolour::kAccentDeep)};
    QColor hoverTop{0x3d, 0x42, 0x4d};
    QColor hoverBottom{0x32, 0x36, 0x3f};
    QColor pressTop{0x1c, 0x1f, 0x24};
    QColor pressBottom{0x22, 0x25, 0x2b};
    QColor well{QRgb(brindle::skincolour::kWell)};
};

Window MainWindow(const QString& version);
Window ProfileWindow();
Window CompositeWindow();
Window UpdateWindow();

} // namespace skingen
