/*
 * A button that paints a swatch of Color() with a drop-down mark and, on click, asks chooser_ for
 * a new colour. The default chooser builds a CColorPalette from the automatic colour, the texts
 * and the other-entry flag as they are at click time, and shows it below the button. A valid
 * answer goes through SetColor and then ColorChanged; a cancel changes nothing.
 */
#include "gui/widgets/CSkinColorBtn.h"

#include "gui/widgets/CColorPalette.h"
#include <QPainter>

namespace brindle {

CSkinColorBtn::CSkinColorBtn(int controlId, QWidget* parent)
    : QAbstractButton(parent), controlId_(controlId) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The lambda reads the members when it is called, so SetTexts, SetAutomaticColor and
    // EnableOtherButton still take effect after construction.
    chooser_ = [this](const QColor& current, QWidget* owner) -> std::optional<QColor> {
        CColorPalette palette(current, automatic_, otherEnabled_, {automaticText_, otherText_},
                              owner);
        return palette.Exec(this);
    };
    connect(this, &QAbstractButton::clicked, this, &CSkinColorBtn::Choose);
}

void CSkinColorBtn::SetColor(const QColor& colour) {
    colour_ = colour;
    // An invalid colour clears the pick, and Color() then falls back to the automatic colour.
    picked_ = colour.isValid();
    // The colour as text, for what reads the window without seeing it.
    setAccessibleDescription(picked_ ? colour.name() : QString());
    update();
}

void CSkinColorBtn::SetTexts(const QString& automatic, const QString& other) {
    automaticText_ = automatic;
    otherText_ = other;
}

void CSkinColorBtn::SetChooser(Chooser chooser) {
    chooser_ = std::move(chooser);
}

void CSkinColorBtn::Choose() {
    if (!chooser_) {
        return;
    }
    // Color() is passed, so with nothing picked the palette marks the automatic colour as the
    // current one.
    std::optional<QColor> chosen = chooser_(Color(), window());
    if (!chosen || !chosen->isValid()) {
        return;
    }
    SetColor(*chosen);
    emit ColorChanged(controlId_, *chosen);
}

void CSkinColorBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // underMouse reflects hover, and WA_Hover, set in the constructor, makes the button repaint as
    // the mouse enters and leaves.
    const bool hot = underMouse() && isEnabled();
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(hot ? QColor(0xf2, 0xa3, 0x3a) : QColor(0x3c, 0x41, 0x4b));
    p.setBrush(QColor(0x25, 0x28, 0x2f));
    p.drawRoundedRect(r, 6, 6);
    // The swatch leaves 20 pixels on the right for the drop-down mark.
    QRectF swatch = r.adjusted(5, 5, -20, -5);
    p.setPen(QColor(0, 0, 0, 90));
    p.setBrush(Color());
    p.drawRoundedRect(swatch, 3, 3);
    // Drop-down mark.
    QPointF c(r.right() - 10, r.center().y());
    // The two strokes form a V that is 7 pixels wide, centred 10 pixels in from the right edge.
    p.setPen(QPen(QColor(0xb8, 0xbd, 0xc6), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(c + QPointF(-3.5, -1.5), c + QPointF(0, 2));
    p.drawLine(c + QPointF(0, 2), c + QPointF(3.5, -1.5));
}

} // namespace brindle
