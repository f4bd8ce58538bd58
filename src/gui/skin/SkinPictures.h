// Loading skin pictures for a window.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>

namespace brindle {

// The largest skin picture, per side. Larger than any screen shows a window; a picture whose
// header claims more (a damaged or hostile file: 65000 x 65000 would be 16 GB of pixels, and the
// window and its stand-in surfaces are made the picture's size) is refused before it is decoded,
// with one line on standard error naming the file, and treated as a missing picture.
inline constexpr int kMaxSkinPictureSide = 8192;

// True for a regular file of at most 64 MiB. Only such files reach the picture decoders: a FIFO
// named as a picture would block the decoder for ever, a device or a huge file fill memory.
bool IsSkinPictureFile(const QString& path);

// A picture file decoded, null when it is no skin picture file, is larger than
// kMaxSkinPictureSide or cannot be decoded.
QImage ReadSkinImage(const QString& path);

// A picture's size judged by its header alone; invalid when it cannot be read or is larger than
// kMaxSkinPictureSide.
QSize SkinPictureSize(const QString& path);

// A full-window button picture: a surface of the window's client size plus 100 pixels in each
// direction with the picture drawn unscaled at its top-left corner, so buttons can cut their
// rectangles from it without ever decoding or scaling again. A file that is missing or cannot be
// decoded leaves the surface black and sets *loaded to false; the window goes on with it.
QPixmap LoadSkinPicture(const QString& path, QSize clientSize, bool* loaded = nullptr);

// A picture at its natural size (BMP pictures of the lighting panel); null when unreadable.
QPixmap LoadSkinBitmap(const QString& path);

// The window shape of a mask picture: every pixel that is not white (0xFFFFFF) belongs to it.
QRegion MaskToRegion(const QImage& mask);

} // namespace brindle
