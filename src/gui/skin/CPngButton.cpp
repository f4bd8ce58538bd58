/*
 * Draws a skinned button from shared pictures. Each paint cuts the widget-sized rectangle at the
 * source position out of the picture that the current state selects. It then lays on the overlay
 * colour, the frame, the caption and the focus mark, in that order, and last calls the after-paint
 * callback. Mouse moves set the hot state and start a single-shot timer. That timer, not Qt's own
 * tooltip event, shows the tooltip, and a press or leaving the button cancels it. Most setters
 * only store values and ask for a repaint, so they can be called in any order.
 */
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"

#include <algorithm>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

namespace brindle {

namespace {

// Draw-text flags as the layout files and callers give them.
constexpr int kTextCentre = 0x01;
constexpr int kTextRight = 0x02;
constexpr int kTextVCentre = 0x04;
constexpr int kTextBottom = 0x08;
constexpr int kTextWordBreak = 0x10;
constexpr int kTextSingleLine = 0x20;

// Centre wins over right when both are set, and word break is dropped when single line is set. The
// default 37 (0x20 | 0x04 | 0x01) gives AlignHCenter | AlignVCenter | TextSingleLine, and 0x10
// alone gives AlignLeft | AlignTop | TextWordWrap.
int QtTextFlags(int format) {
    int flags = 0;
    if (format & kTextCentre) {
        flags |= Qt::AlignHCenter;
    } else if (format & kTextRight) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    // Vertical placement only applies to single lines; otherwise the text starts at the top.
    if ((format & kTextSingleLine) && (format & kTextVCentre)) {
        flags |= Qt::AlignVCenter;
    } else if ((format & kTextSingleLine) && (format & kTextBottom)) {
        flags |= Qt::AlignBottom;
    } else {
        flags |= Qt::AlignTop;
    }
    if (format & kTextSingleLine) {
        flags |= Qt::TextSingleLine;
    } else if (format & kTextWordBreak) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

} // namespace

CPngButton::CPngButton(QWidget* parent) : QAbstractButton(parent) {
    // Tracking delivers mouse moves while no button is held, and those moves are what set the hot
    // state. Hover events are turned off because mouseMoveEvent and leaveEvent keep the hot state
    // by hand.
    setMouseTracking(true);
    MakeButtonAccessible(this);
    setAttribute(Qt::WA_Hover, false);
    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(300);
    connect(&tooltipTimer_, &QTimer::timeout, this, &CPngButton::ShowTooltipNow);
}

CPngButton::~CPngButton() = default;

void CPngButton::SetPictures(int x, int y, const QPixmap* normal, const QPixmap* hot,
                             const QPixmap* pressed, const QPixmap* disabled,
                             const QPixmap* selected, Redraw redraw) {
    source_ = QPoint(x, y);
    SetStatePictures(normal, hot, pressed, disabled, selected, redraw);
}

void CPngButton::SetStatePictures(const QPixmap* normal, const QPixmap* hot, const QPixmap* pressed,
                                  const QPixmap* disabled, const QPixmap* selected, Redraw redraw) {
    normal_ = normal;
    hotPicture_ = hot;
    pressed_ = pressed;
    disabled_ = disabled;
    selectedPicture_ = selected;
    // The old hot and pressed states belonged to the old pictures. The next mouse move over the
    // button sets hot again and restarts the tooltip delay.
    hot_ = false;
    setDown(false);
    // With Redraw::Later, the change only shows on the next paint the widget gets for some other
    // reason.
    if (redraw == Redraw::Now) {
        update();
    }
}

void CPngButton::SetCustomPictures(const QPixmap* off, const QPixmap* on, bool enabled,
                                   bool chooseOn, Redraw redraw) {
    customOff_ = off;
    customOnPicture_ = on;
    customOn_ = enabled;
    customChooseOn_ = chooseOn;
    if (redraw == Redraw::Now) {
        update();
    }
}

void CPngButton::SetSelected(bool selected, Redraw redraw) {
    selected_ = selected;
    if (redraw == Redraw::Now) {
        update();
    }
}

void CPngButton::SetFrame(const QColor& colour, bool on) {
    frameColour_ = colour;
    frameOn_ = on;
    update();
}

void CPngButton::SetOverlay(const QColor& colour, int strength) {
    overlayColour_ = colour;
    // Out-of-range strengths are pinned: -5 becomes 0, which removes the overlay, and 150 becomes
    // 100.
    overlayStrength_ = std::clamp(strength, 0, 100);
    update();
}

void CPngButton::SetText(bool on, int size, const QString& face, const QColor& normal,
                         const QColor& hot, const QColor& pressed, const QColor& disabled,
                         int format) {
    textOn_ = on;
    // A size of zero or below falls back to 8 points.
    fontSize_ = size > 0 ? size : 8;
    fontFace_ = face;
    textNormal_ = normal;
    textHot_ = hot;
    textPressed_ = pressed;
    textDisabled_ = disabled;
    textFormat_ = format;
    update();
}

void CPngButton::SetTextMargins(int left, int right, int top, int bottom) {
    marginLeft_ = left;
    marginRight_ = right;
    marginTop_ = top;
    marginBottom_ = bottom;
    update();
}

void CPngButton::SetRotation(int escapement, bool rotated) {
    escapement_ = escapement;
    rotated_ = rotated;
    update();
}

void CPngButton::SetTooltip(const QString& text, bool activate) {
    tooltip_ = text;
    tooltipActive_ = activate;
    // Qt's own tooltip text is cleared while inactive. The tooltip actually shown comes from
    // ShowTooltipNow, because event() swallows Qt's tooltip event.
    setToolTip(activate ? text : QString());
}

void CPngButton::SetAfterPaint(AfterPaint callback) {
    afterPaint_ = std::move(callback);
}

ButtonPicture CPngButton::CurrentPicture() const {
    ButtonStateFlags flags;
    flags.disabled = !isEnabled();
    flags.customOn = customOn_;
    flags.pressed = isDown();
    flags.hot = hot_;
    flags.selected = selected_;
    return ChooseButtonPicture(flags);
}

const QPixmap* CPngButton::PictureFor(ButtonPicture picture) const {
    switch (picture) {
    case ButtonPicture::Normal:
        return normal_;
    case ButtonPicture::Hot:
        return hotPicture_;
    case ButtonPicture::Pressed:
        return pressed_;
    case ButtonPicture::Disabled:
        return disabled_;
    case ButtonPicture::Selected:
        return selectedPicture_;
    case ButtonPicture::Custom:
        // Either custom picture may be null, which draws nothing, so the window's background shows
        // through.
        return customChooseOn_ ? customOnPicture_ : customOff_;
    }
    return nullptr;
}

void CPngButton::paintEvent(QPaintEvent*) {
    const ButtonPicture choice = CurrentPicture();
    QPainter painter(this);
    if (const QPixmap* picture = PictureFor(choice); picture != nullptr && !picture->isNull()) {
        // On a 40 by 20 button with source (100, 60), this shows the picture's pixels from (100,
        // 60) to (139, 79).
        painter.drawPixmap(rect(), *picture, QRect(source_, size()));
    }
    if (overlayStrength_ > 0) {
        // The colour is drawn opaque at strength / 100 opacity. At strength 50, a picture channel
        // of 200 under a colour channel of 0 shows 100.
        painter.setOpacity(overlayStrength_ / 100.0);
        painter.fillRect(rect(), QColor(overlayColour_.rgb())); // its own alpha plays no part
        painter.setOpacity(1.0);
    }
    if (frameOn_) {
        QPen pen(frameColour_);
        pen.setWidth(2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The frame's outer edge runs from (1, 1) to (width - 1, height - 1).
        painter.drawRect(QRectF(2, 2, width() - 4, height() - 4));
    }
    if (textOn_ && !text().isEmpty()) {
        QColor colour = textNormal_;
        switch (CaptionColourFor(choice)) {
        case CaptionColour::Hot:
            colour = textHot_;
            break;
        case CaptionColour::Pressed:
            colour = textPressed_;
            break;
        case CaptionColour::Disabled:
            colour = textDisabled_;
            break;
        case CaptionColour::Normal:
            break;
        }
        const QFont font = CaptionFont();
        painter.setFont(font);
        painter.setPen(colour);
        QRect box = CaptionBox();
        // Any turn skips QtTextFlags. The text is measured and drawn aligned left and top from a
        // translated, rotated origin.
        if (rotated_ || escapement_ != 0) {
            QFontMetrics metrics(font);
            const int textWidth = metrics.horizontalAdvance(text());
            const int textHeight = metrics.height();
            // TextBox edges are exclusive, hence the + 1: a QRect right edge of 39 becomes 40.
            TextBox target{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
            if (rotated_) {
                target = CentreRotatedText(target, textWidth, textHeight, escapement_);
            }
            // Saving and restoring keeps the translation and rotation from reaching the focus mark
            // drawn below.
            painter.save();
            painter.translate(target.left, rotated_ ? target.bottom : target.top);
            // Positive Qt angles turn clockwise on the y-down screen, so the sign is flipped. An
            // escapement of 900 rotates by -90 degrees, which is counter-clockwise, and the text
            // runs upward from the anchor.
            painter.rotate(-escapement_ / 10.0);
            painter.drawText(QRect(0, 0, textWidth, textHeight), Qt::AlignLeft | Qt::AlignTop,
                             text());
            painter.restore();
        } else {
            painter.drawText(box, QtTextFlags(textFormat_), text());
        }
    }
    if (hasFocus()) {
        DrawFocusMark(painter, rect());
    }
    // Ending this painter first lets the callback open its own QPainter on the button, which Qt
    // refuses while another painter is active on the same widget.
    painter.end();
    if (afterPaint_) {
        // normalDrawn reports the chosen state, even when the normal picture is null and nothing
        // was drawn.
        afterPaint_(this, choice == ButtonPicture::Normal);
    }
}

QFont CPngButton::CaptionFont() const {
    QFont font(fontFace_);
    font.setPointSize(fontSize_);
    // A rotated caption is drawn heavier, as the turned glyphs look thin otherwise.
    font.setWeight(rotated_ ? QFont::Black : QFont::Normal);
    return font;
}

QRect CPngButton::CaptionBox() const {
    return rect().adjusted(-marginLeft_, -marginTop_, marginRight_, marginBottom_);
}

void CPngButton::mouseMoveEvent(QMouseEvent* event) {
    // Only the first move after entering acts, and a disabled button never turns hot. This avoids
    // a repaint and a timer restart on every move.
    if (!hot_ && isEnabled()) {
        hot_ = true;
        update();
        if (tooltipActive_ && !tooltip_.isEmpty()) {
            tooltipTimer_.start();
        }
    }
    // The base class still gets the move, so the pressed state keeps following the pointer while
    // the mouse button is held.
    QAbstractButton::mouseMoveEvent(event);
}

void CPngButton::mousePressEvent(QMouseEvent* event) {
    // A click answers the question the tooltip would have: it does not come up afterwards, where
    // it would lie over the next control and take the click meant for it.
    tooltipTimer_.stop();
    QToolTip::hideText();
    QAbstractButton::mousePressEvent(event);
}

void CPngButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Going through mousePressEvent also stops and hides the tooltip, just as a first press does.
    mousePressEvent(event);
}

void CPngButton::leaveEvent(QEvent* event) {
    tooltipTimer_.stop();
    if (hot_) {
        hot_ = false;
        update();
    }
    QAbstractButton::leaveEvent(event);
}

bool CPngButton::event(QEvent* event) {
    // The button shows its own tooltip on its own delay.
    if (event->type() == QEvent::ToolTip) {
        // Returning true marks the event as handled, so QWidget never shows toolTip() on Qt's own
        // delay.
        return true;
    }
    return QAbstractButton::event(event);
}

void CPngButton::ShowTooltipNow() {
    // These are checked again because the activation or the text may have changed during the 300
    // ms wait.
    if (hot_ && tooltipActive_ && !tooltip_.isEmpty()) {
        // The tip is anchored at the middle of the bottom edge, in screen coordinates, so it
        // appears just under the button.
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), tooltip_, this);
    }
}

} // namespace brindle
