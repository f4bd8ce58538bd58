/*
 * A label that shows a picture at its natural size and emits its control id when clicked with the
 * left button; the constructor sets the alignment, transparency, cursor and accessibility once.
 */
#include "gui/skin/CPictureStatic.h"

#include <QMouseEvent>

#include "gui/skin/SkinAccessibility.h"

namespace brindle {

CPictureStatic::CPictureStatic(int controlId, QWidget* parent)
    : QLabel(parent), controlId_(controlId) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    MakePictureAccessible(this);
}

void CPictureStatic::SetPicture(const QPixmap& picture) {
    setPixmap(picture);
}

void CPictureStatic::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the picture before release, or a release on a disabled picture, emits
    // nothing.
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint())) {
        emit Clicked(controlId_);
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace brindle
