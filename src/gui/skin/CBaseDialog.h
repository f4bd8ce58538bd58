// A borderless dialog whose look is its skin: background picture, shape from a mask picture, and
// dragging by the background. Controls are placed by the subclass from the same layout file.
//
// On X11 the shape is the widget mask. On Wayland a window cannot shape itself, so the dialog
// paints the cut-out parts transparent instead and dragging goes through the compositor.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QString>

#include "core/skin/SkinLayout.h"
#include "core/skin/SkinRect.h"

namespace brindle {

class CPngButton;

class CBaseDialog : public QDialog {
    Q_OBJECT
public:
    enum class SkinResult { Loaded, BackgroundMissing, MaskMissing };
    // When the background and the mask are decoded: at once, or when the window is first shown
    // or drawn (a window that starts hidden; LoadSkin then judges both files by their headers).
    enum class SkinDecode { Now, WhenShown };

    // A skin as read from its files, before any window wears it: the layout, and the background
    // and mask checked by their headers (SkinDecode::WhenShown) or decoded (SkinDecode::Now).
    struct SkinFiles {
        SkinResult result = SkinResult::BackgroundMissing;
        QString error; // the file that failed, when result is not Loaded
        QString layoutFile;
        QString skinFolder;
        SkinLayout layout;
        SkinDecode decode = SkinDecode::Now;
        QString backgroundPath;
        QString maskPath;
        QSize backgroundSize;
        QPixmap background; // decoded with SkinDecode::Now
        QImage mask;        // decoded with SkinDecode::Now
    };
    // Reads `layoutFile` and the pictures it names in `skinFolder`; touches no window.
    static SkinFiles ReadSkin(const QString& layoutFile, const QString& skinFolder,
                              SkinDecode decode = SkinDecode::Now);

    // `layoutFile` is the window's layout file, `skinFolder` the folder its picture names are
    // relative to (both usually ProgramPaths' skin folder and a file in it).
    CBaseDialog(int dialogId, QWidget* parent, const QString& layoutFile,
                const QString& skinFolder);
    // A dialog that wears a skin read whole (`skin.result` is Loaded), as LoadSkin leaves it.
    CBaseDialog(int dialogId, QWidget* parent, SkinFiles skin);
    ~CBaseDialog() override;

    int DialogId() const { return dialogId_; }
    const SkinLayout& Layout() const { return layout_; }
    const QString& SkinFolder() const { return skinFolder_; }
    QString SkinPath(const QString& name) const;
    // `name` in `folder`, given with or without its closing slash (an empty folder: `name`).
    static QString SkinFile(const QString& folder, const QString& name);

    // Reads the layout file, loads the background and the mask, sizes the window to the
    // background and gives it the mask's shape (white pixels are cut out). The window is hidden
    // afterwards. A background or mask that cannot be read leaves the dialog unskinned and is
    // reported; the caller ends the program then (exit code 0, no message). Subclasses call it
    // first thing in their initialisation.
    SkinResult LoadSkin(SkinDecode decode = SkinDecode::Now);
    // The picture file that failed, after LoadSkin did not return Loaded.
    const QString& SkinError() const { return skinError_; }
    bool IsLoadingSkin() const { return loadingSkin_; }

    // The background picture; null once released (ReleaseBackground) until it is drawn again.
    const QPixmap& Background() const { return background_; }
    // The window's shape; with SkinDecode::WhenShown empty until the window is first shown.
    const QRegion& Shape() const { return shape_; }
    // True when the shape is drawn as transparency instead of a window mask (Wayland).
    bool ShapeByTransparency() const { return shapeByTransparency_; }

    // The placement operations of the layout file, section "BUTTONINFO" unless given.
    // PlaceControl: moves and sizes the control; never disables it.
    SkinRect PlaceControl(QWidget* control, std::string_view key);
    // PlaceAtPosition: moves the control keeping its size.
    SkinRect PlaceAtPosition(QWidget* control, std::string_view key);
    // PlacePictureButton: places the button and cuts its five state pictures at its own
    // rectangle; a button at (1, 1) is disabled.
    SkinRect PlacePictureButton(CPngButton* button, std::string_view key, const QPixmap* normal,
                                const QPixmap* hot, const QPixmap* pressed, const QPixmap* disabled,
                                const QPixmap* selected);
    // PlacePictureFrom: places like PlaceControl by `key`, then shows, in every state, the part
    // of `picture` at the x and y of (pictureSection, pictureKey).
    SkinRect PlacePictureFrom(CPngButton* button, std::string_view key,
                              std::string_view pictureSection, std::string_view pictureKey,
                              const QPixmap* picture);

    // Whether the platform shapes windows by mask; false on Wayland. Tests may override it
    // before LoadSkin.
    static bool PlatformShapesWindows();
    void SetShapeByTransparency(bool on) { shapeByTransparency_ = on; }

    // A dialog with a parent opens centred on the parent's window every time it is shown (that
    // window may have moved since), kept on its screen; a dialog that places itself (beside a
    // clicked key) turns this off before it is shown.
    void SetCentredOnOwner(bool on) { centredOnOwner_ = on; }
    // Where a dialog of `size` goes: centred on `owner`, then moved into `screen` where it fits.
    static QPoint CentredOn(const QRect& owner, const QSize& size, const QRect& screen);

    // OK frees the background and the mask, then closes as accepted.
    void accept() override;

protected:
    // A hidden window needs no background: it is dropped here and decoded again from the same
    // file when the window is next drawn. The window keeps its size and shape.
    void ReleaseBackground() { background_ = QPixmap(); }
    // Decodes the background again after ReleaseBackground; true when it is there.
    bool EnsureBackground();
    // Decodes the mask and shapes the window unless that is done; true when it is.
    bool EnsureShape();

    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab follow the controls as they are placed now (a lighting mode or a skin
    // moves them after the window shows).
    bool focusNextPrevChild(bool next) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UseTransparencyIfNeeded();
    // Sizes the window to a skin read whole and shapes it (or leaves the shape for later).
    void WearSkin(SkinFiles skin);
    void ApplyShape(const QImage& mask);

    int dialogId_;
    QString layoutFile_;
    QString skinFolder_;
    SkinLayout layout_;
    QPixmap background_;
    QString backgroundPath_; // what background_ was decoded from
    QString maskPath_;
    bool shapePending_ = false; // the mask is still to be decoded
    QRegion shape_;
    QString skinError_;
    bool loadingSkin_ = false;
    bool shapeByTransparency_;
    bool dragging_ = false;
    bool centredOnOwner_ = true;
    QPoint dragOffset_;
};

} // namespace brindle
