/*
 * Builds the About box's labels, link and OK button in a fixed-width vertical layout, and paints
 * the dark rounded frame itself. Whether the corners are cut by a window mask or painted
 * transparent is decided once in the constructor from PlatformShapesWindows; that choice steers
 * paintEvent, resizeEvent and mousePressEvent. The texts stay empty until ApplyLanguage fills them
 * in and then fixes the height the layout needs at the fixed width. Dragging uses the system move
 * on the translucent path and otherwise moves the window by hand from mouse events.
 */
#include "gui/mainwnd/CAboutDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "core/skin/SkinColours.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/widgets/CHyperLink.h"

namespace brindle {

namespace {

constexpr int kRadius = 12;
constexpr int kWidth = 400;
constexpr int kIconSize = 48;

// QColor::fromRgb ignores the alpha byte, so every skin colour comes out opaque.
QColor C(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// The mask uses the same radius as the painted border, so the cut follows the drawn edge.
QPainterPath Outline(const QRect& r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(r), kRadius, kRadius);
    return path;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent, Look look)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), openHelp_(std::move(look.openHelp)),
      linkTextKey_(std::move(look.linkTextKey)),
      shapeByTransparency_(!CBaseDialog::PlatformShapesWindows()) {
    setObjectName(QStringLiteral("about"));
    // The box deletes itself when closed, so a caller must not keep its pointer past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a platform shape, the area outside the rounded rectangle has to be see-through.
    if (shapeByTransparency_)
        setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(6);

    // The brand: the skin's wordmark as it shows in the main window, or the icon and the title.
    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    mark_ = new QLabel(this);
    mark_->setObjectName(QStringLiteral("wordmark"));
    if (!look.wordmark.isNull())
        mark_->setPixmap(look.wordmark);
    else
        mark_->setPixmap(look.icon.pixmap(kIconSize, kIconSize));
    // The mark is hidden when neither the wordmark nor the icon gives a picture, so the brand row
    // leaves no empty gap.
    mark_->setVisible(!mark_->pixmap().isNull());
    brand->addWidget(mark_, 0, Qt::AlignVCenter);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("heading"));
    QFont headingFont = heading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    headingFont.setBold(true);
    heading_->setFont(headingFont);
    // Beside a wordmark the title would say the name twice; it stays the window title only.
    heading_->setVisible(look.wordmark.isNull());
    brand->addWidget(heading_, 1, Qt::AlignVCenter);
    layout->addLayout(brand);
    layout->addSpacing(14);

    version_ = new QLabel(this);
    version_->setObjectName(QString::number(kVersion));
    copyright_ = new QLabel(this);
    copyright_->setObjectName(QString::number(kCopyright));
    copyright_->setWordWrap(true);
    QPalette dim = copyright_->palette();
    dim.setColor(QPalette::WindowText, C(skincolour::kLegendDim).lighter(130));
    copyright_->setPalette(dim);
    link_ = new CHyperLink(this);
    link_->setObjectName(QString::number(kLink));
    link_->SetLink(look.linkText, look.linkTarget);
    if (look.openLink)
        link_->SetOpener(look.openLink);
    // The link line is shown only when Look gives link text.
    link_->setVisible(!look.linkText.isEmpty());
    layout->addWidget(version_);
    layout->addWidget(copyright_);
    layout->addWidget(link_);
    layout->addSpacing(16);

    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setDefault(true);
    ok_->setCursor(Qt::PointingHandCursor);
    // Because of WA_DeleteOnClose, closing through OK also ends the box.
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(ok_, 0, Qt::AlignRight);

    setFixedWidth(kWidth);
}

void CAboutDlg::ApplyLanguage(const TextLookup& lookup) {
    auto text = [&](std::u16string_view key) { return QString::fromStdU16String(lookup(key)); };
    setWindowTitle(text(u"IDS_ABOUT_TITLE"));
    // Beside a wordmark the heading stays hidden and empty.
    if (!heading_->isHidden())
        heading_->setText(text(u"IDS_ABOUT_TITLE"));
    version_->setText(text(u"IDS_ABOUT_VERSION"));
    copyright_->setText(text(u"IDS_ABOUT_COPYRIGHT"));
    ok_->setText(text(u"IDS_ABOUT_OK"));
    if (!linkTextKey_.empty())
        link_->SetLink(text(linkTextKey_), link_->Address());
    // As wide as designed, as high as the texts of this language need.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth)
                                                 : sizeHint().height());
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
    // F1 with no help callback falls through to QDialog, which also handles Escape.
    if (event->key() == Qt::Key_F1 && openHelp_) {
        openHelp_();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (shapeByTransparency_) {
        // Source mode overwrites old pixels with transparency, so nothing from earlier paints
        // shows in the cut corners.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The half-pixel inset puts the 1 px border on pixel centres, so it stays sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, C(skincolour::kWindowTop));
    fill.setColorAt(1, C(skincolour::kWindowBottom));
    p.setPen(QPen(C(skincolour::kBorder), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);
    // The accent line under the brand, fading out to the right, as in the main window.
    const int brandBottom = std::max(mark_->isVisible() ? mark_->geometry().bottom() : 0,
                                     heading_->isVisible() ? heading_->geometry().bottom() : 0);
    const double y = brandBottom + 8.5;
    // The fade ends at 70% of the width, while the line runs to 24 px from the right edge.
    // Example: at width 400 the line fades between x 24 and 280 and is fully transparent from 280
    // to 376.
    QLinearGradient accent(QPointF(24, 0), QPointF(width() * 0.7, 0));
    const QColor amber = C(skincolour::kAccent);
    accent.setColorAt(0, amber);
    accent.setColorAt(1, QColor(amber.red(), amber.green(), amber.blue(), 0));
    p.setPen(QPen(QBrush(accent), 2));
    p.drawLine(QPointF(24, y), QPointF(width() - 24, y));
}

void CAboutDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Rounded corners: cut out where the platform shapes windows, painted transparent elsewhere.
    if (!shapeByTransparency_)
        setMask(QRegion(Outline(rect()).toFillPolygon().toPolygon()));
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The system move is tried only on the translucent path; if it is refused, or on the mask
    // path, dragging is done by hand.
    if (windowHandle() != nullptr && shapeByTransparency_ && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    dragging_ = true;
    // The offset between the cursor and the window's corner is kept, so the window does not jump
    // to the cursor.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CAboutDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Any button release ends a manual drag.
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace brindle
