#include "gui/skin/CBaseDialog.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

CBaseDialog::CBaseDialog(int dialogId, QWidget* parent, const QString& layoutFile,
                         const QString& skinFolder)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), dialogId_(dialogId),
      layoutFile_(layoutFile), skinFolder_(skinFolder),
      shapeByTransparency_(!PlatformShapesWindows()) {
    UseTransparencyIfNeeded();
    layout_ = SkinLayout::Load(layoutFile_.toStdString());
}

CBaseDialog::CBaseDialog(int dialogId, QWidget* parent, SkinFiles skin)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), dialogId_(dialogId),
      layoutFile_(skin.layoutFile), skinFolder_(skin.skinFolder),
      shapeByTransparency_(!PlatformShapesWindows()) {
    UseTransparencyIfNeeded();
    WearSkin(std::move(skin));
}

void CBaseDialog::UseTransparencyIfNeeded() {
    // The skin paints every pixel; nothing of the style's background shows.
    setAttribute(Qt::WA_OpaquePaintEvent, !shapeByTransparency_);
    if (shapeByTransparency_) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
}

CBaseDialog::~CBaseDialog() = default;

bool CBaseDialog::PlatformShapesWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QString CBaseDialog::SkinFile(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString CBaseDialog::SkinPath(const QString& name) const {
    return SkinFile(skinFolder_, name);
}

namespace {

// Whether `path` is a picture the decoders know, judged by its header alone, and its size.
bool PictureHeaderReadable(const QString& path, QSize* size) {
    *size = SkinPictureSize(path);
    return size->isValid() && !size->isEmpty();
}

} // namespace

CBaseDialog::SkinFiles CBaseDialog::ReadSkin(const QString& layoutFile, const QString& skinFolder,
                                             SkinDecode decode) {
    SkinFiles skin;
    skin.layoutFile = layoutFile;
    skin.skinFolder = skinFolder;
    skin.decode = decode;
    std::string layoutProblem;
    skin.layout = SkinLayout::Load(layoutFile.toStdString(), &layoutProblem);
    const QString mainName = QString::fromStdString(skin.layout.MainPicture());
    const QString maskName = QString::fromStdString(skin.layout.MaskPicture());
    const QString mainPath = SkinFile(skinFolder, mainName);
    const QString maskPath = SkinFile(skinFolder, maskName);
    QSize maskSize;
    const bool now = decode == SkinDecode::Now;
    // An empty name is a missing key: there is nothing to load. A picture that is no regular
    // file (a FIFO would block the decoder for ever) is not opened at all.
    if (mainName.isEmpty()) {
        // The layout file is at fault: it is unreadable or names no background.
        skin.error = layoutFile + QStringLiteral(" (") +
                     (skin.layout.FileFound() ? QStringLiteral("no Main picture")
                                              : QString::fromStdString(layoutProblem)) +
                     QLatin1Char(')');
        return skin;
    }
    if (!PictureHeaderReadable(mainPath, &skin.backgroundSize) ||
        (now && (skin.background = QPixmap::fromImage(ReadSkinImage(mainPath))).isNull())) {
        skin.error = mainPath;
        return skin;
    }
    if (!PictureHeaderReadable(maskPath, &maskSize) ||
        (now && (skin.mask = ReadSkinImage(maskPath)).isNull())) {
        skin.error = maskPath;
        skin.result = SkinResult::MaskMissing;
        return skin;
    }
    skin.result = SkinResult::Loaded;
    skin.backgroundPath = mainPath;
    skin.maskPath = maskPath;
    return skin;
}

CBaseDialog::SkinResult CBaseDialog::LoadSkin(SkinDecode decode) {
    loadingSkin_ = true;
    SkinFiles skin = ReadSkin(layoutFile_, skinFolder_, decode);
    const SkinResult result = skin.result;
    if (result == SkinResult::Loaded) {
        WearSkin(std::move(skin));
    } else {
        layout_ = std::move(skin.layout);
        skinError_ = skin.error;
    }
    loadingSkin_ = false;
    return result;
}

void CBaseDialog::WearSkin(SkinFiles skin) {
    const bool now = skin.decode == SkinDecode::Now;
    layout_ = std::move(skin.layout);
    skinError_.clear();
    background_ = skin.background;
    backgroundPath_ = skin.backgroundPath;
    maskPath_ = skin.maskPath;
    setFixedSize(now ? background_.size() : skin.backgroundSize);
    shapePending_ = true;
    if (now)
        ApplyShape(skin.mask);
    raise();
    hide();
    update();
}

bool CBaseDialog::EnsureShape() {
    if (shapePending_ && !maskPath_.isEmpty()) {
        ApplyShape(ReadSkinImage(maskPath_));
    }
    return !shapePending_;
}

void CBaseDialog::ApplyShape(const QImage& mask) {
    // Only the shape is kept of the mask: the picture itself is not needed again. A mask that
    // could be judged by its header but not decoded leaves the window unshaped.
    shapePending_ = false;
    shape_ = mask.isNull() ? QRegion(rect()) : MaskToRegion(mask);
    if (shapeByTransparency_) {
        clearMask();
    } else {
        // An empty region would mean "no mask" to Qt; an all-white mask must hide the window
        // completely, so it gets a region that covers nothing visible.
        setMask(shape_.isEmpty() ? QRegion(-1, -1, 1, 1) : shape_);
    }
}

SkinRect CBaseDialog::PlaceControl(QWidget* control, std::string_view key) {
    SkinRect r = layout_.Rect(key);
    control->setGeometry(r.x, r.y, r.w, r.h);
    return r;
}

SkinRect CBaseDialog::PlaceAtPosition(QWidget* control, std::string_view key) {
    SkinRect r = layout_.Rect(key);
    control->move(r.x, r.y);
    control->update();
    return r;
}

SkinRect CBaseDialog::PlacePictureButton(CPngButton* button, std::string_view key,
                                         const QPixmap* normal, const QPixmap* hot,
                                         const QPixmap* pressed, const QPixmap* disabled,
                                         const QPixmap* selected) {
    SkinRect r = layout_.Rect(key);
    button->setGeometry(r.x, r.y, r.w, r.h);
    button->SetPictures(r.x, r.y, normal, hot, pressed, disabled, selected, Redraw::Later);
    if (r.IsParked()) {
        button->setEnabled(false);
    }
    return r;
}

SkinRect CBaseDialog::PlacePictureFrom(CPngButton* button, std::string_view key,
                                       std::string_view pictureSection, std::string_view pictureKey,
                                       const QPixmap* picture) {
    SkinRect r = layout_.Rect(key);
    button->setGeometry(r.x, r.y, r.w, r.h);
    SkinRect from = layout_.Rect(pictureSection, pictureKey);
    button->SetPictures(from.x, from.y, picture, picture, picture, picture, picture, Redraw::Now);
    return r;
}

void CBaseDialog::accept() {
    background_ = QPixmap();
    backgroundPath_.clear();
    maskPath_.clear();
    QDialog::accept();
}

bool CBaseDialog::EnsureBackground() {
    if (background_.isNull() && !backgroundPath_.isEmpty())
        background_ = QPixmap::fromImage(ReadSkinImage(backgroundPath_));
    return !background_.isNull();
}

QPoint CBaseDialog::CentredOn(const QRect& owner, const QSize& size, const QRect& screen) {
    QPoint at(owner.x() + (owner.width() - size.width()) / 2,
              owner.y() + (owner.height() - size.height()) / 2);
    if (!screen.isEmpty()) {
        at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - size.width())));
        at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - size.height())));
    }
    return at;
}

void CBaseDialog::showEvent(QShowEvent* event) {
    // Placed here, before the window is mapped: a window manager keeps a position the program
    // gave, where it would put a re-shown dialog wherever it likes (openbox: the screen's corner).
    if (centredOnOwner_ && parentWidget() != nullptr && !event->spontaneous()) {
        const QWidget* owner = parentWidget()->window();
        QScreen* screen = owner->screen();
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
        const QRect over = owner->isVisible() ? owner->frameGeometry() : area;
        if (!over.isEmpty())
            move(CentredOn(over, size(), area));
    }
    EnsureShape();
    OrderTabsByPosition(this); // the skin has placed the controls by now
    QDialog::showEvent(event);
    // Without a focus widget of its own, a window that becomes active gives the focus to the first
    // control of its Tab chain, which then shows the mark as if the user had moved there. Given to
    // the window, the focus stays with it until the user moves it with Tab or a click. A dialog
    // that puts the focus somewhere itself keeps it there.
    if (focusWidget() == nullptr)
        setFocus(Qt::OtherFocusReason);
}

bool CBaseDialog::focusNextPrevChild(bool next) {
    OrderTabsByPosition(this);
    return QDialog::focusNextPrevChild(next);
}

void CBaseDialog::paintEvent(QPaintEvent* event) {
    EnsureBackground();
    if (shapeByTransparency_)
        EnsureShape(); // the shape clips what is drawn
    QPainter painter(this);
    if (shapeByTransparency_) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setClipRegion(shape_);
    }
    if (!background_.isNull()) {
        painter.drawPixmap(0, 0, background_);
    } else if (!shapeByTransparency_) {
        painter.fillRect(event->rect(), palette().window());
    }
}

void CBaseDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // A press on the background (controls take their own presses) moves the window.
    if (shapeByTransparency_ && windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

} // namespace brindle
