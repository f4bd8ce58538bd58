// Draws the default skin's pictures from the skin model.
#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVector>

#include "SkinModel.h"

namespace skingen {

// The look every element takes in one full-window picture.
enum class Look {
    Normal,
    Hot,       // "over": hover
    Pressed,   // "down"
    Alt,       // "disable": keys assigned, toggles selected, other buttons disabled
    ColourOff, // colour keys mode, light flag off
    ColourOn,  // colour keys mode, light flag on
    Disabled,  // a dialog's disabled picture: every button dimmed
};

// Which composite page's panel the picture shows; None for the other windows.
enum class Page { None, Key, Macro, MacroOnly, Media, Function };

QImage PaintWindow(const Window& window, Look look, Page page = Page::None);

// Key legends. Every legend is drawn in one weight and fits the face of its key with
// kLegendPadding to spare on each side.
constexpr double kLegendPadding = 2;
constexpr int kLegendMinPixels = 8;

// One line of a key's legend as it is drawn: the text (a word legend may hold two lines split by
// '\n', drawn as one centred block), its font, and the box it is aligned in.
struct LegendLine {
    QString text;
    QFont font;
    QRectF box;
    Qt::Alignment align;
};

// The top face of a key cap in a look (a pressed key sinks).
QRectF KeyFace(const Element& key, Look look);
// The one pixel size of the window's word legends ("Home", "Caps Lock"): the largest, up to the
// nominal size, at which every one of them fits its key.
int WordLegendPixels(const Window& window);
// A key's legend laid out on its face; words take `wordPixels`.
QVector<LegendLine> LayoutLegend(const Element& key, const QRectF& face, int wordPixels);
// White outside the rounded window, black inside.
QImage PaintMask(const Window& window);

// The arrow frames: four 12 x 16 frames (up-left, down-left, up-right, down-right) per frame row.
QImage PaintArrows();

// Lighting panel pictures.
QImage PaintSwitch(bool on);
QImage PaintDirection(const QString& glyph, bool selected);
QImage PaintHue(const QColor& colour, bool selected);
QImage PaintColourful(bool on);
QImage PaintTool(int tool, bool selected);
QImage PaintBusyFrame(int frame);
QImage PaintSliderFace(int position, int positions);
QImage PaintSwatch(const QColor& colour, QSize size);

} // namespace skingen
