/*
 * Paints the skin's bitmaps with QPainter: whole-window pictures, the window's shape mask, and
 * small control tiles. PaintWindow draws the background first, then the optional page panel and
 * its wells, then each element of the Window in list order by kind and look, so later elements
 * cover earlier ones. Key legends share one path: WordLegendPixels picks a single word size for
 * the whole window, and LayoutLegend, which DrawKey reaches through DrawLegend, fits each legend
 * into the rectangle KeyFace returns. Each tile painter fills an opaque image with the card colour
 * and draws one control state on it.
 */
#include "SkinPainter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace skingen {

namespace {

// One palette shared by every painter here; its colours are whatever a default-constructed Palette
// holds.
const Palette kPal;
// Shared by the painted window outline and PaintMask, so the cut-out corners and the drawn corners
// keep the same curve.
constexpr int kWindowRadius = 16;
const QString kFace = QStringLiteral("DejaVu Sans");

// Sizes are set in pixels, not points, so glyph size does not depend on the screen's DPI.
// std::lround takes fractional sizes to the nearest whole pixel, rounding halves away from zero,
// so Font(9.5) gives 10 px.
QFont Font(double pixels, bool bold = false) {
    QFont f(kFace);
    f.setPixelSize(static_cast<int>(std::lround(pixels)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// A fully transparent edge colour turns the outline off entirely instead of stroking an invisible
// pen, so callers pass QColor(0, 0, 0, 0) for borderless shapes. The pen and brush stay set on the
// painter afterwards.
void RoundRect(QPainter& p, const QRectF& r, double radius, const QBrush& fill, const QColor& edge,
               double edgeWidth = 1.0) {
    p.setPen(edge.alpha() == 0 ? QPen(Qt::NoPen) : QPen(edge, edgeWidth));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// Runs from r's top edge to its bottom edge in painter coordinates, so the gradient follows r
// wherever it sits in the image.
QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// Every key legend has this weight: a legend in another weight beside it looks like a mistake.
constexpr QFont::Weight kLegendWeight = QFont::Bold;
// Nominal pixel sizes: a single character, a short label ("F10", "Esc", "G1"), a word, and the
// shifted symbol and base symbol of a two-symbol key.
constexpr int kLetterPixels = 14;
constexpr int kShortPixels = 12;
constexpr int kWordPixels = 11;
constexpr int kUpperSymbolPixels = 11;
constexpr int kLowerSymbolPixels = 13;

// Font() sets bold to false, and the weight set here replaces it, so every legend gets
// kLegendWeight.
QFont LegendFont(int pixels) {
    QFont f = Font(pixels);
    f.setWeight(kLegendWeight);
    return f;
}

// The three legend layouts FormOf chooses between; LayoutLegend gives each one its own nominal
// size and placement.
enum class LegendForm { Symbols, Short, Word };

// Examples: "!\n1" has two lines of at most two characters and is Symbols; "A" and "F10" are
// Short; "Esc" has no digit and is Word, as is a two-line legend with a longer line. An empty
// legend falls through to Word, but it measures 0 wide and so never shrinks the shared word size.
LegendForm FormOf(const QString& legend) {
    const QStringList lines = legend.split(QLatin1Char('\n'));
    if (lines.size() == 2 && lines[0].size() <= 2 && lines[1].size() <= 2) {
        return LegendForm::Symbols;
    }
    // A single character, or a short name with a number ("F10", "G1"): large. Names of
    // keys ("Esc", "Home", "Caps Lock") are words and share one smaller size.
    const bool numbered =
        std::any_of(legend.begin(), legend.end(), [](QChar c) { return c.isDigit(); });
    return lines.size() == 1 && (legend.size() == 1 || (legend.size() <= 3 && numbered))
               ? LegendForm::Short
               : LegendForm::Word;
}

// The widest line of a legend in a font.
double LegendWidth(const QFont& font, const QString& legend) {
    // Each line of a multi-line legend is measured separately, and the widest one decides whether
    // the legend fits.
    QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : legend.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The largest size up to `pixels` at which the legend fits `width`; the smallest size at worst.
int FitPixels(const QString& legend, int pixels, double width) {
    // Steps down one pixel at a time and measures again at each step. For example, a word too wide
    // at 11 px but fitting at 10 returns 10. The loop stops at kLegendMinPixels even if the legend
    // is still too wide there. A starting size already at or below that minimum is returned
    // unchanged.
    while (pixels > kLegendMinPixels && LegendWidth(LegendFont(pixels), legend) > width) {
        --pixels;
    }
    return pixels;
}

// Takes its geometry from LayoutLegend, so the drawn legend matches the exported layout exactly. A
// single pen colour serves every line.
void DrawLegend(QPainter& p, const QRectF& face, const Element& e, const QColor& colour,
                int wordPixels) {
    p.setPen(colour);
    for (const LegendLine& line : LayoutLegend(e, face, wordPixels)) {
        p.setFont(line.font);
        p.drawText(line.box, static_cast<int>(line.align), line.text);
    }
}

// The half-pixel inset puts 1-pixel antialiased strokes on pixel centres. Normal and Disabled keep
// the default colours. PaintWindow already turns Disabled into Normal before calling this.
void DrawKey(QPainter& p, const Element& e, Look look, int wordPixels) {
    const bool small = e.kind == Kind::SmallKey;
    QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = small ? 4 : 5;
    // Body (the key's skirt) and the top face.
    QColor skirt = kPal.keyEdge;
    QColor top = kPal.keyTop;
    QColor bottom = kPal.keyBottom;
    QColor edge(0x3b, 0x40, 0x4a);
    QColor legend = kPal.legend;
    switch (look) {
    case Look::Hot:
        top = kPal.hoverTop;
        bottom = kPal.hoverBottom;
        edge = kPal.accent;
        legend = Qt::white;
        break;
    case Look::Pressed:
        top = kPal.pressTop;
        bottom = kPal.pressBottom;
        edge = kPal.accent;
        legend = kPal.accent;
        break;
    case Look::Alt:
        edge = kPal.accentDeep;
        legend = kPal.accent;
        break;
    case Look::ColourOff:
        top = QColor(0x1e, 0x20, 0x25);
        bottom = QColor(0x1a, 0x1c, 0x20);
        edge = QColor(0x2a, 0x2d, 0x33);
        legend = kPal.legendDim;
        break;
    case Look::ColourOn:
        top = QColor(0xff, 0xc2, 0x6b);
        bottom = QColor(0xf0, 0x93, 0x25);
        edge = QColor(0xff, 0xd9, 0x9e);
        legend = QColor(0x2a, 0x1a, 0x05);
        break;
    case Look::Normal:
    case Look::Disabled:
        break;
    }
    // The skirt fills the whole key first; the face painted over it is inset 3.5 px at the bottom
    // but only 1.5 px elsewhere, so the skirt shows mostly below the face. In the pressed look the
    // face moves down one pixel.
    RoundRect(p, r, radius, skirt, QColor(0, 0, 0, 0));
    // This is the same face LayoutLegend receives through DrawLegend, so the legend is centred on
    // the visible cap and not on the whole key.
    const QRectF face = KeyFace(e, look);
    // Every look except Normal and ColourOff gets the heavier 1.4 px edge.
    RoundRect(p, face, radius - 1, Vertical(face, top, bottom), edge,
              look == Look::Normal || look == Look::ColourOff ? 1.0 : 1.4);
    if (look == Look::Normal || look == Look::Alt) {
        // A faint highlight along the top edge gives the cap some depth.
        p.setPen(QPen(QColor(255, 255, 255, 22), 1));
        // The highlight is inset by the corner radius at each end so it stays off the rounded
        // corners.
        p.drawLine(face.topLeft() + QPointF(radius, 1), face.topRight() + QPointF(-radius, 1));
    }
    if (look == Look::ColourOn) {
        // The glow radius is 0.7 of the face's longer side; a 40×36 face gets a 28 px glow that
        // fades to transparent at its rim.
        QRadialGradient glow(face.center(), std::max(face.width(), face.height()) * 0.7);
        glow.setColorAt(0, QColor(255, 255, 255, 70));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(face, radius - 1, radius - 1);
    }
    // The legend is drawn after the glow so the glow does not wash it out.
    DrawLegend(p, face, e, legend, wordPixels);
    if (look == Look::Alt) {
        // Assigned: an accent bar under the legend and a dot in the corner.
        p.setPen(Qt::NoPen);
        p.setBrush(kPal.accent);
        // The bar is at most 18 px wide and narrower on small faces: a 26 px face gives 26 − 12 =
        // 14. It appears only on full-size keys with one-line legends, while the corner dot is
        // drawn on every assigned key.
        const double barWidth = std::min(18.0, face.width() - 12);
        if (!small && !e.legend.contains(QLatin1Char('\n'))) {
            p.drawRoundedRect(
                QRectF(face.center().x() - barWidth / 2, face.bottom() - 5, barWidth, 2.5), 1, 1);
        }
        p.drawEllipse(QPointF(face.right() - 5, face.top() + 5), 2.2, 2.2);
    }
}

// The toggle flag decides what Alt means. On a toggle, Alt shows the selected, accent-trimmed
// state. On a plain button, Alt uses the same dimmed colours as Disabled. The corner radius is
// capped at half the height, so short pills get fully round ends.
void DrawPill(QPainter& p, const Element& e, Look look, bool toggle) {
    QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(8.0, r.height() / 2);
    QColor top(0x2e, 0x32, 0x3a), bottom(0x25, 0x28, 0x2f), edge(0x3c, 0x41, 0x4b);
    switch (look) {
    case Look::Hot:
        top = QColor(0x3a, 0x3f, 0x49);
        bottom = QColor(0x30, 0x34, 0x3d);
        edge = kPal.accent;
        break;
    case Look::Pressed:
        top = kPal.accentDeep;
        bottom = QColor(0x7e, 0x4a, 0x0e);
        edge = kPal.accent;
        break;
    case Look::Alt:
        if (toggle) {
            top = QColor(0x3a, 0x2c, 0x18);
            bottom = QColor(0x30, 0x24, 0x14);
            edge = kPal.accent;
        } else {
            top = QColor(0x1e, 0x20, 0x25);
            bottom = QColor(0x1b, 0x1d, 0x21);
            edge = QColor(0x2a, 0x2d, 0x33);
        }
        break;
    case Look::Disabled:
        top = QColor(0x1e, 0x20, 0x25);
        bottom = QColor(0x1b, 0x1d, 0x21);
        edge = QColor(0x2a, 0x2d, 0x33);
        break;
    default:
        break;
    }
    RoundRect(p, r, radius, Vertical(r, top, bottom), edge, look == Look::Normal ? 1.0 : 1.4);
    if (toggle && look == Look::Alt) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPal.accent);
        p.drawRoundedRect(QRectF(r.left() + 12, r.bottom() - 4, r.width() - 24, 2.5), 1, 1);
    }
    // A two-line legend splits the pill in half. The first line is bold 13 px, aligned to the
    // bottom of the upper half (that half runs 3 px below the top to 4 px past the middle). The
    // second line is 10 px (9.5 rounded), aligned to the top of the lower half.
    if (!e.legend.isEmpty()) {
        QColor c = look == Look::Alt && toggle ? kPal.accent
                   : look == Look::Disabled    ? kPal.legendDim
                                               : kPal.legend;
        p.setPen(c);
        const QStringList lines = e.legend.split(QLatin1Char('\n'));
        if (lines.size() == 2) {
            p.setFont(Font(13, true));
            p.drawText(r.adjusted(0, 3, 0, -r.height() / 2 + 4), Qt::AlignHCenter | Qt::AlignBottom,
                       lines[0]);
            p.setFont(Font(9.5));
            // The second line stays dim unless the toggle is selected, so it reads as a caption
            // under the main label.
            p.setPen(look == Look::Alt && toggle ? kPal.accent : kPal.legendDim);
            p.drawText(r.adjusted(0, r.height() / 2 + 1, 0, -2), Qt::AlignHCenter | Qt::AlignTop,
                       lines[1]);
        } else {
            p.setFont(Font(12, true));
            p.drawText(r, Qt::AlignCenter, e.legend);
        }
    }
}

// Known glyph names are vector shapes of about 10–12 px drawn around the rectangle's centre. Any
// other string is drawn as bold text, so a glyph can also be a literal character. The brush is
// cleared first so outlines such as the ellipses stay hollow.
void DrawGlyph(QPainter& p, const QRectF& r, const QString& glyph, const QColor& colour) {
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    if (glyph == QLatin1String("close")) {
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    } else if (glyph == QLatin1String("min")) {
        p.drawLine(c + QPointF(-5, 4), c + QPointF(5, 4));
    } else if (glyph == QLatin1String("menu")) {
        // Three bars, 4.5 px apart, centred on the middle one.
        for (int i = -1; i <= 1; ++i) {
            p.drawLine(c + QPointF(-6, i * 4.5), c + QPointF(6, i * 4.5));
        }
    } else if (glyph == QLatin1String("plus") || glyph == QLatin1String("minus")) {
        p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
        if (glyph == QLatin1String("plus")) {
            p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
        }
    } else if (glyph == QLatin1String("help")) {
        p.setFont(Font(15, true));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
    } else if (glyph == QLatin1String("osk") || glyph == QLatin1String("key")) {
        // An 18×12 key outline. Four dots step 3.7 px from 3.5 px in (x offsets 3.5, 7.2, 10.9 and
        // 14.6), and a bar runs near the bottom.
        QRectF k(c.x() - 9, c.y() - 6, 18, 12);
        p.drawRoundedRect(k, 2, 2);
        p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 4; ++i) {
            p.drawPoint(QPointF(k.left() + 3.5 + i * 3.7, k.top() + 3.5));
        }
        p.drawLine(QPointF(k.left() + 5, k.bottom() - 3.5),
                   QPointF(k.right() - 5, k.bottom() - 3.5));
    } else if (glyph == QLatin1String("left") || glyph == QLatin1String("right")) {
        // Swap: two opposed half arrows.
        p.drawLine(c + QPointF(-5, -2.5), c + QPointF(5, -2.5));
        p.drawLine(c + QPointF(5, -2.5), c + QPointF(2, -5.5));
        p.drawLine(c + QPointF(5, 2.5), c + QPointF(-5, 2.5));
        p.drawLine(c + QPointF(-5, 2.5), c + QPointF(-2, 5.5));
    } else if (glyph == QLatin1String("web")) {
        // An outer circle, a narrow ellipse as a meridian, and a horizontal line as an equator.
        p.drawEllipse(c, 6, 6);
        p.drawEllipse(c, 2.8, 6);
        p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
    } else {
        p.setFont(Font(12, true));
        p.drawText(r, Qt::AlignCenter, glyph);
    }
}

// WebIcon and FlipButton are circles; every other kind is a rounded rectangle of radius 6. Window
// icons start with a transparent fill and edge, so only the glyph shows until the hot or pressed
// look adds a fill. The close glyph has its own hot and pressed fills, and its hot edge equals its
// fill, so it gets no accent ring.
void DrawIconButton(QPainter& p, const Element& e, Look look) {
    QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool round = e.kind == Kind::WebIcon || e.kind == Kind::FlipButton;
    QColor fill(0, 0, 0, 0), edge(0, 0, 0, 0), glyph(0xb8, 0xbd, 0xc6);
    if (e.kind == Kind::FlipButton) {
        fill = QColor(0x2a, 0x2e, 0x36);
        edge = QColor(0x3c, 0x41, 0x4b);
    }
    switch (look) {
    case Look::Hot:
        fill =
            e.glyph == QLatin1String("close") ? QColor(0xc8, 0x3c, 0x3c) : QColor(0x34, 0x38, 0x42);
        edge = e.glyph == QLatin1String("close") ? fill : kPal.accent;
        glyph = Qt::white;
        break;
    case Look::Pressed:
        fill = e.glyph == QLatin1String("close") ? QColor(0x9a, 0x2c, 0x2c) : kPal.accentDeep;
        edge = fill;
        glyph = Qt::white;
        break;
    case Look::Alt:
    case Look::Disabled:
        glyph = QColor(0x55, 0x5a, 0x63);
        break;
    default:
        break;
    }
    if (round) {
        // This uses the same rule as RoundRect: a fully transparent edge means no outline.
        p.setPen(edge.alpha() ? QPen(edge, 1.2) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawEllipse(r);
    } else {
        RoundRect(p, r, 6, fill, edge, 1.2);
    }
    DrawGlyph(p, r, e.glyph, glyph);
}

// Draws one dark frame, then one of three variants: Lock, Bank, or otherwise a flip-plate label.
// The first two return early. For both Lock and Bank the Hot look is the "on" picture: the lamp is
// lit, or bank B is selected.
void DrawIndicator(QPainter& p, const Element& e, Look look) {
    QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    RoundRect(p, r, 5, QColor(0x1b, 0x1e, 0x23), QColor(0x2c, 0x30, 0x38));
    if (e.kind == Kind::Lock) {
        const bool lit = look == Look::Hot;
        // The lamp sits 10 px in from the left; the label starts 18 px in so it clears the 8 px
        // halo.
        QPointF led(r.left() + 10, r.center().y());
        if (lit) {
            QRadialGradient halo(led, 8);
            halo.setColorAt(0, QColor(0x6d, 0xf0, 0x9a, 160));
            halo.setColorAt(1, QColor(0x6d, 0xf0, 0x9a, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(halo);
            p.drawEllipse(led, 8, 8);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(0x6d, 0xf0, 0x9a) : QColor(0x33, 0x38, 0x40));
        p.drawEllipse(led, 3.2, 3.2);
        p.setPen(lit ? kPal.legend : kPal.legendDim);
        p.setFont(Font(10));
        p.drawText(r.adjusted(18, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, e.legend);
        return;
    }
    if (e.kind == Kind::Bank) {
        // Bank A lit in the normal picture, bank B in the over picture.
        const bool bankB = look == Look::Hot;
        // Each cell is half the width minus 4 px, with 3 px margins. Cell A starts 3 px in from
        // the left edge and cell B 1 px past the centre, which leaves a gap between them.
        QRectF a(r.left() + 3, r.top() + 3, r.width() / 2 - 4, r.height() - 6);
        QRectF b(r.center().x() + 1, r.top() + 3, r.width() / 2 - 4, r.height() - 6);
        for (int i = 0; i < 2; ++i) {
            // (i == 1) == bankB lights cell 0 when bankB is false and cell 1 when it is true, so
            // exactly one cell is lit.
            const bool on = (i == 1) == bankB;
            const QRectF& cell = i == 0 ? a : b;
            RoundRect(p, cell, 3, on ? kPal.accent : QColor(0x25, 0x28, 0x2e), QColor(0, 0, 0, 0));
            p.setPen(on ? QColor(0x2a, 0x1a, 0x05) : kPal.legendDim);
            p.setFont(Font(11, true));
            p.drawText(cell, Qt::AlignCenter, i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        }
        return;
    }
    // Flip plate: a label, accented when selected.
    const bool accent = look == Look::Alt;
    p.setPen(accent ? kPal.accent : kPal.legendDim);
    p.setFont(Font(10));
    p.drawText(r, Qt::AlignCenter, e.legend);
}

// The rectangle grows 1.5 px on each side so the frame surrounds the control's area instead of
// covering its edge.
void DrawWell(QPainter& p, const QRect& rect) {
    QRectF r = QRectF(rect).adjusted(-1.5, -1.5, 1.5, 1.5);
    RoundRect(p, r, 5, kPal.well, QColor(0x2a, 0x2e, 0x36));
}

// A 24 px cap sits at r's left edge, 4 px below the top. The name starts 32 px in, leaving an 8 px
// gap after the cap. The name turns white when hot.
void DrawWordmark(QPainter& p, const QRectF& r, const QString& name, bool hot) {
    // An accent key cap and the name.
    QRectF cap(r.left(), r.top() + 4, 24, 24);
    RoundRect(p, cap, 6, Vertical(cap, QColor(0xff, 0xbe, 0x5c), kPal.accentDeep),
              QColor(0, 0, 0, 0));
    p.setPen(QColor(0x2a, 0x1a, 0x05));
    p.setFont(Font(14, true));
    p.drawText(cap, Qt::AlignCenter, QStringLiteral("B"));
    QFont f = Font(17, true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    p.setFont(f);
    p.setPen(hot ? Qt::white : kPal.legend);
    p.drawText(r.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
}

void DrawBackground(QPainter& p, const Window& w) {
    // This is inset half a pixel and uses kWindowRadius, so the 1 px border lands on pixel centres
    // inside the shape PaintMask cuts.
    QRectF all(0.5, 0.5, w.size.width() - 1, w.size.height() - 1);
    RoundRect(p, all, kWindowRadius, Vertical(all, kPal.windowTop, kPal.windowBottom), kPal.border);
    // Title bar separator.
    p.setPen(QPen(QColor(0x26, 0x2a, 0x31), 1));
    // The separator and the accent line both sit at the title bar's bottom, about 49 px down, 16
    // px in from each side.
    p.drawLine(QPointF(16, 49.5), QPointF(w.size.width() - 16, 49.5));
    // A thin accent line under the title bar's left end.
    QLinearGradient accent(QPointF(16, 0), QPointF(260, 0));
    accent.setColorAt(0, kPal.accent);
    // The same colour with zero alpha, so the accent line fades out toward x = 260.
    accent.setColorAt(1, QColor(kPal.accent.red(), kPal.accent.green(), kPal.accent.blue(), 0));
    p.setPen(QPen(QBrush(accent), 2));
    p.drawLine(QPointF(16, 49), QPointF(260, 49));
    if (w.brand) {
        DrawWordmark(p, QRectF(20, 10, 150, 32), QStringLiteral("BRINDLE"), false);
    }
    if (!w.keyboardCase.isEmpty()) {
        QRectF c = QRectF(w.keyboardCase).adjusted(0.5, 0.5, -0.5, -0.5);
        // A soft drop shadow, then the case with a brushed top edge.
        for (int i = 4; i > 0; --i) {
            RoundRect(p, c.adjusted(-i, -i + 2, i, i + 2), 14 + i, QColor(0, 0, 0, 18),
                      QColor(0, 0, 0, 0));
        }
        RoundRect(p, c, 14, Vertical(c, QColor(0x1d, 0x20, 0x26), kPal.caseFill), kPal.caseBorder);
        p.setPen(QPen(QColor(255, 255, 255, 16), 1));
        p.drawLine(c.topLeft() + QPointF(14, 1), c.topRight() + QPointF(-14, 1));
        // A recessed plate under the keys.
        QRectF plate = c.adjusted(12, 40, -12, -12);
        RoundRect(p, plate, 8, QColor(0x11, 0x13, 0x16), QColor(0x0b, 0x0c, 0x0e));
    }
    for (const QRect& card : w.cards) {
        QRectF c = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
        RoundRect(p, c, 10, Vertical(c, QColor(0x1a, 0x1d, 0x22), kPal.card), kPal.cardBorder);
    }
}

// Page::None draws nothing. Any other page gets a fixed panel and only the wells of that page's
// own controls. The name lists are built once, on first use. Macro and MacroOnly share one list.
// PaintWindow skips every well when a page is given, so wells of other pages never appear.
void DrawPage(QPainter& p, const Window& w, Page page) {
    if (page == Page::None) {
        return;
    }
    QRectF panel(20.5, 100.5, 519, 255);
    RoundRect(p, panel, 10, Vertical(panel, QColor(0x1a, 0x1d, 0x22), kPal.card), kPal.cardBorder);
    // The page's own controls sit in wells; the others are not drawn.
    auto onPage = [&](const QString& key) {
        static const QStringList single = {"FUNC_KEY_INPUT", "FUNC_KEY_PICKER"};
        static const QStringList media = {"FUNC_MEDIA_SELECT"};
        static const QStringList function = {"FUNC_FUNCTION_SELECT"};
        static const QStringList macro = {"FUNC_MACRO_LIST", "FUNC_MACRO_LIST2",
                                          "FUNC_MACRO_CYCLES"};
        switch (page) {
        case Page::Key:
            return single.contains(key);
        case Page::Media:
            return media.contains(key);
        case Page::Function:
            return function.contains(key);
        case Page::Macro:
        case Page::MacroOnly:
            return macro.contains(key);
        case Page::None:
            break;
        }
        return false;
    };
    for (const Element& e : w.elements) {
        if (e.kind == Kind::Well && onPage(e.key)) {
            DrawWell(p, e.rect);
        }
    }
}

} // namespace

// The face lies inside the half-pixel-inset key. For a 40×40 key the normal face is 36×34: 1.5 px
// in at the top and sides, 3.5 px at the bottom. Pressed moves it down a pixel and lowers its
// bottom by two. Both faces have the same width, so a legend fitted to the normal face also fits
// the pressed one.
QRectF KeyFace(const Element& e, Look look) {
    const QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look == Look::Pressed) {
        return r.adjusted(1.5, 2.5, -1.5, -1.5);
    }
    return r.adjusted(1.5, 1.5, -1.5, -3.5);
}

// Gives every Word legend in the window one common size. It starts at kWordPixels and takes the
// minimum of each word key's best fit, measured against its normal face less kLegendPadding on
// both sides. A single long word therefore shrinks all the others to match.
int WordLegendPixels(const Window& w) {
    int pixels = kWordPixels;
    for (const Element& e : w.elements) {
        if ((e.kind == Kind::Key || e.kind == Kind::SmallKey) &&
            FormOf(e.legend) == LegendForm::Word) {
            const double room = KeyFace(e, Look::Normal).width() - 2 * kLegendPadding;
            pixels = std::min(pixels, FitPixels(e.legend, kWordPixels, room));
        }
    }
    return pixels;
}

// An empty legend yields no lines. Room is the face width less kLegendPadding on each side.
QVector<LegendLine> LayoutLegend(const Element& e, const QRectF& face, int wordPixels) {
    QVector<LegendLine> lines;
    if (e.legend.isEmpty()) {
        return lines;
    }
    const QRectF inner = face.adjusted(kLegendPadding, 1, -kLegendPadding, -1);
    const double room = inner.width();
    switch (FormOf(e.legend)) {
    case LegendForm::Symbols: {
        // Printed like a cap: the shifted symbol above, the base symbol below, both at the left.
        const QStringList parts = e.legend.split(QLatin1Char('\n'));
        // Both symbols share this corner box: one is aligned to its top and the other to its
        // bottom. Each is fitted separately, so only the symbol that overflows shrinks.
        const QRectF corner = face.adjusted(7, 3, -5, -4);
        lines.push_back({parts[0], LegendFont(FitPixels(parts[0], kUpperSymbolPixels, room)),
                         corner, Qt::AlignLeft | Qt::AlignTop});
        lines.push_back({parts[1], LegendFont(FitPixels(parts[1], kLowerSymbolPixels, room)),
                         corner, Qt::AlignLeft | Qt::AlignBottom});
        break;
    }
    case LegendForm::Short: {
        // Only a single character on a full-size Key gets the letter size. Short labels such as
        // "F10", and single characters on small keys, use kShortPixels.
        const int nominal =
            e.legend.size() == 1 && e.kind == Kind::Key ? kLetterPixels : kShortPixels;
        lines.push_back(
            {e.legend, LegendFont(FitPixels(e.legend, nominal, room)), inner, Qt::AlignCenter});
        break;
    }
    case LegendForm::Word:
        // The shared word size is fitted again against this face; FitPixels can only lower it
        // further.
        lines.push_back(
            {e.legend, LegendFont(FitPixels(e.legend, wordPixels, room)), inner, Qt::AlignCenter});
        break;
    }
    return lines;
}

// The image starts filled with the window's bottom colour, so pixels outside the rounded outline
// have that colour until the mask removes them. The word size is computed once per picture, and
// every key in the picture uses it.
QImage PaintWindow(const Window& w, Look look, Page page) {
    QImage image(w.size, QImage::Format_RGB32);
    image.fill(kPal.windowBottom);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawBackground(p, w);
    DrawPage(p, w, page);
    const bool colourLook = look == Look::ColourOff || look == Look::ColourOn;
    const int wordPixels = WordLegendPixels(w);
    for (const Element& e : w.elements) {
        // The composite dialog's page controls appear only in their own page's pictures.
        const bool macroControl = e.key.startsWith(QLatin1String("FUNC_MACRO_"));
        if (page != Page::None && macroControl && page != Page::Macro && page != Page::MacroOnly) {
            continue;
        }
        // Colour-key pictures only differ on keys; everything else is drawn normal.
        Look l = look;
        // Colour looks change only keys; all other elements are drawn in the normal look.
        if (colourLook && e.kind != Kind::Key && e.kind != Kind::SmallKey) {
            l = Look::Normal;
        }
        // In the normal MacroOnly picture, these four controls are drawn disabled. A key among
        // them still comes out normal, because DrawKey receives Normal in place of Disabled.
        if (page == Page::MacroOnly && (look == Look::Normal) &&
            (e.key == QLatin1String("CONTROL_KEY") || e.key == QLatin1String("CONTROL_MEDIA") ||
             e.key == QLatin1String("CONTROL_FUNCTION") ||
             e.key == QLatin1String("CONTROL_CLEAR"))) {
            l = Look::Disabled;
        }
        switch (e.kind) {
        case Kind::Key:
        case Kind::SmallKey:
            DrawKey(p, e, l == Look::Disabled ? Look::Normal : l, wordPixels);
            break;
        case Kind::TextButton:
            DrawPill(p, e, l, false);
            break;
        case Kind::ToggleButton:
        case Kind::RateButton:
            DrawPill(p, e, l, true);
            break;
        case Kind::WebIcon:
            // A web icon without an address is not drawn, and its area shows the background.
            if (!e.address.isEmpty()) {
                DrawIconButton(p, e, l);
            }
            break;
        case Kind::WindowIcon:
        case Kind::FlipButton:
            DrawIconButton(p, e, l);
            break;
        case Kind::Lock:
        case Kind::Bank:
        case Kind::FlipPlate:
            DrawIndicator(p, e, l);
            break;
        case Kind::Logo: {
            QRectF r(e.rect);
            // A logo with no text draws its glyph in the accent colour; otherwise it draws the
            // wordmark, which turns bright in the Hot look.
            if (e.legend.isEmpty()) {
                DrawGlyph(p, r, e.glyph, kPal.accent);
                break;
            }
            DrawWordmark(p, r, e.legend, l == Look::Hot);
            break;
        }
        case Kind::Version:
            p.setPen(kPal.legendDim);
            p.setFont(Font(10));
            p.drawText(QRectF(e.rect), Qt::AlignVCenter | Qt::AlignLeft, e.legend);
            break;
        case Kind::Well:
            // Wells are drawn here only in the page-less picture. With a page, DrawPage has
            // already drawn just that page's wells.
            if (page == Page::None) {
                DrawWell(p, e.rect);
            }
            break;
        // Arrows are not drawn into the window picture; PaintArrows draws them as a separate
        // image.
        case Kind::Arrow:
        case Kind::Plain:
            break;
        }
    }
    return image;
}

// Draws the rounded window shape in black on white, with the same corner radius as the painted
// outline.
QImage PaintMask(const Window& w) {
    QImage image(w.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // No antialiasing: a pixel is either in the window or cut out.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRect(QPoint(0, 0), w.size), kWindowRadius, kWindowRadius);
    return image;
}

// A 48×32 strip holds two rows of four 12×16 cells. Even cells point up and odd cells point down.
// Row 0 uses the accent colour and row 1 the legend colour. For example, cell i = 1 in row 1 spans
// x 12–24 and y 16–32 and holds a down arrow in the legend colour. Each chevron is 9 px wide and 5
// px tall.
QImage PaintArrows() {
    QImage image(48, 32, QImage::Format_RGB32);
    // The colour of the keyboard case where the arrows sit, so their frames blend in.
    image.fill(QColor(0x1c, 0x1f, 0x25));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 4; ++i) {
            const bool up = i % 2 == 0;
            QRectF cell(i * 12, row * 16, 12, 16);
            QPointF c = cell.center();
            QPainterPath path;
            if (up) {
                path.moveTo(c + QPointF(-4.5, 2.5));
                path.lineTo(c + QPointF(0, -2.5));
                path.lineTo(c + QPointF(4.5, 2.5));
            } else {
                path.moveTo(c + QPointF(-4.5, -2.5));
                path.lineTo(c + QPointF(0, 2.5));
                path.lineTo(c + QPointF(4.5, -2.5));
            }
            p.setPen(QPen(row == 0 ? kPal.accent : kPal.legend, 2, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    }
    return image;
}

namespace {

// Format_RGB32 has no alpha, so the card-colour fill is what antialiased shape edges blend into.
QImage Tile(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kPal.card);
    return image;
}

} // namespace

// The track's radius of 8.5 is half its 17 px height, so its ends are semicircles. The knob centre
// sits 8.5 px from the end, concentric with the end cap. The shadow is half a pixel larger and 1
// px lower than the knob.
QImage PaintSwitch(bool on) {
    QImage image = Tile(QSize(64, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track(4.5, 5.5, 55, 17);
    RoundRect(p, track, 8.5, on ? kPal.accent : QColor(0x2b, 0x2f, 0x37),
              on ? kPal.accent : QColor(0x3c, 0x41, 0x4b));
    QPointF knob(on ? track.right() - 8.5 : track.left() + 8.5, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(knob + QPointF(0, 1), 7.5, 7.5);
    p.setBrush(on ? QColor(0xff, 0xf6, 0xe8) : QColor(0x9a, 0x9f, 0xa8));
    p.drawEllipse(knob, 7, 7);
    return image;
}

QImage PaintDirection(const QString& glyph, bool selected) {
    QImage image = Tile(QSize(40, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, 39, 27);
    RoundRect(p, r, 6, selected ? QColor(0x3a, 0x2c, 0x18) : QColor(0x25, 0x28, 0x2f),
              selected ? kPal.accent : QColor(0x3c, 0x41, 0x4b), 1.2);
    QPen pen(selected ? kPal.accent : kPal.legendDim, 2, Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = r.center();
    // At angle 0 the chevron is a ">" pointing right, about its anchor. Because Qt's y axis points
    // down, rotating by -90 points it up, 90 points it down and 180 points it left. save/restore
    // undo the translate and rotate for the next chevron.
    auto chevron = [&](QPointF at, double angle) {
        p.save();
        p.translate(at);
        p.rotate(angle);
        p.drawLine(QPointF(-3, -5), QPointF(3, 0));
        p.drawLine(QPointF(3, 0), QPointF(-3, 5));
        p.restore();
    };
    if (glyph == QLatin1String("left")) {
        chevron(c + QPointF(-3, 0), 180);
        chevron(c + QPointF(4, 0), 180);
    } else if (glyph == QLatin1String("right")) {
        chevron(c + QPointF(-4, 0), 0);
        chevron(c + QPointF(3, 0), 0);
    } else if (glyph == QLatin1String("up")) {
        chevron(c + QPointF(0, 3), -90);
        chevron(c + QPointF(0, -3), -90);
    } else if (glyph == QLatin1String("down")) {
        chevron(c + QPointF(0, -3), 90);
        chevron(c + QPointF(0, 3), 90);
    } else if (glyph == QLatin1String("spread")) {
        chevron(c + QPointF(-7, 0), 180);
        chevron(c + QPointF(7, 0), 0);
    } else { // gather
        chevron(c + QPointF(-6, 0), 0);
        chevron(c + QPointF(6, 0), 180);
    }
    return image;
}

// Selection is shown by a white 1.6 px border and a dark check mark drawn over the swatch, which
// is inset 5 px.
QImage PaintHue(const QColor& colour, bool selected) {
    QImage image = Tile(QSize(48, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, 47, 27);
    RoundRect(p, r, 6, QColor(0x25, 0x28, 0x2f), selected ? Qt::white : QColor(0x3c, 0x41, 0x4b),
              selected ? 1.6 : 1.0);
    QRectF swatch = r.adjusted(5, 5, -5, -5);
    RoundRect(p, swatch, 4, colour, QColor(0, 0, 0, 0));
    if (selected) {
        p.setPen(QPen(QColor(0x10, 0x10, 0x10), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPointF c = swatch.center();
        p.drawLine(c + QPointF(-5, 0), c + QPointF(-1.5, 3.5));
        p.drawLine(c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5));
    }
    return image;
}

// Five stops sit evenly at 0, 0.25, 0.5, 0.75 and 1. When off, each stop becomes grey: qGray's
// 0–255 result is halved and raised by 20, so grey stays between 20 and 147.
QImage PaintColourful(bool on) {
    QImage image = Tile(QSize(52, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, 51, 27);
    RoundRect(p, r, 6, QColor(0x25, 0x28, 0x2f), on ? Qt::white : QColor(0x3c, 0x41, 0x4b),
              on ? 1.6 : 1.0);
    QRectF band = r.adjusted(6, 8, -6, -8);
    QLinearGradient g(band.topLeft(), band.topRight());
    const QColor stops[] = {QColor(0xff, 0x45, 0x45), QColor(0xff, 0xc1, 0x3b),
                            QColor(0x5c, 0xe0, 0x6a), QColor(0x3b, 0xa8, 0xff),
                            QColor(0xb0, 0x5c, 0xff)};
    for (int i = 0; i < 5; ++i) {
        QColor c = stops[i];
        if (!on) {
            int grey = qGray(c.rgb()) / 2 + 20;
            c = QColor(grey, grey, grey);
        }
        g.setColorAt(i / 4.0, c);
    }
    RoundRect(p, band, 5, g, QColor(0, 0, 0, 0));
    return image;
}

// Tool 0 draws a brush; every other value draws the drop.
QImage PaintTool(int tool, bool selected) {
    QImage image = Tile(QSize(40, 28));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0.5, 0.5, 39, 27);
    RoundRect(p, r, 6, selected ? QColor(0x3a, 0x2c, 0x18) : QColor(0x25, 0x28, 0x2f),
              selected ? kPal.accent : QColor(0x3c, 0x41, 0x4b), 1.2);
    QColor ink = selected ? kPal.accent : kPal.legendDim;
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = r.center();
    if (tool == 0) {
        // Brush: a handle and a tip.
        p.drawLine(c + QPointF(6, -7), c + QPointF(-1, 1));
        p.setBrush(ink);
        p.drawEllipse(c + QPointF(-3.5, 3.5), 3, 3);
    } else {
        // Base colour: a drop.
        QPainterPath drop;
        drop.moveTo(c + QPointF(0, -8));
        drop.cubicTo(c + QPointF(6, -1), c + QPointF(6, 7), c + QPointF(0, 7));
        drop.cubicTo(c + QPointF(-6, 7), c + QPointF(-6, -1), c + QPointF(0, -8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(drop);
    }
    return image;
}

// The segment centre is x = −36 + 32.8 × frame. Frame 0 places it at −72 to 0, fully left of the
// track. Frame 5 centres it at 128. Frame 10 places it at 256 to 328, fully right. So frames 0 and
// 10 show an empty track. The clip keeps the segment inside the track's border.
QImage PaintBusyFrame(int frame) {
    QImage image = Tile(QSize(256, 12));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track(0.5, 2.5, 255, 7);
    RoundRect(p, track, 3.5, QColor(0x22, 0x25, 0x2b), QColor(0x2c, 0x30, 0x38));
    // A bright segment sweeps once across in ten frames.
    const double width = 72;
    const double x = -width + (256 + width) * frame / 10.0 + width / 2;
    QLinearGradient g(QPointF(x - width / 2, 0), QPointF(x + width / 2, 0));
    g.setColorAt(0, QColor(kPal.accent.red(), kPal.accent.green(), kPal.accent.blue(), 0));
    g.setColorAt(0.5, kPal.accent);
    g.setColorAt(1, QColor(kPal.accent.red(), kPal.accent.green(), kPal.accent.blue(), 0));
    p.setClipRect(track.adjusted(1, 1, -1, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(x - width / 2, 3.5, width, 5), 2.5, 2.5);
    return image;
}

// The knob moves linearly between x = 10 and 254. For example, position 2 of 5 gives 10 + 244 × 2
// / 4 = 132. With one position or fewer the knob stays at the left end. The fill runs from the
// left end to the knob, and ticks at or before the position are drawn bright. Zero positions draws
// no ticks.
QImage PaintSliderFace(int position, int positions) {
    QImage image = Tile(QSize(264, 24));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double left = 10;
    const double right = 254;
    const double y = 12;
    const double knobX = positions > 1 ? left + (right - left) * position / (positions - 1) : left;
    RoundRect(p, QRectF(left, y - 2.5, right - left, 5), 2.5, QColor(0x2b, 0x2f, 0x37),
              QColor(0, 0, 0, 0));
    RoundRect(p, QRectF(left, y - 2.5, knobX - left, 5), 2.5, kPal.accent, QColor(0, 0, 0, 0));
    // Ticks at every position.
    for (int i = 0; i < positions; ++i) {
        // std::max keeps the divisor at least 1, so a single position does not divide by zero.
        double x = left + (right - left) * i / std::max(1, positions - 1);
        p.setPen(Qt::NoPen);
        p.setBrush(i <= position ? QColor(0xff, 0xe0, 0xb0) : QColor(0x4a, 0x4f, 0x59));
        p.drawEllipse(QPointF(x, y), 1.6, 1.6);
    }
    // The pen is still off from the tick loop, so the shadow disc has no outline; the knob then
    // gets a 2 px accent ring.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(QPointF(knobX, y + 1), 8, 8);
    p.setBrush(QColor(0xf4, 0xf5, 0xf7));
    p.setPen(QPen(kPal.accent, 2));
    p.drawEllipse(QPointF(knobX, y), 7, 7);
    return image;
}

// The swatch fills the whole tile less half a pixel on each side, with radius 4 and a fixed edge
// colour.
QImage PaintSwatch(const QColor& colour, QSize size) {
    QImage image = Tile(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    RoundRect(p, QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, colour,
              QColor(0x3c, 0x41, 0x4b));
    return image;
}

} // namespace skingen
