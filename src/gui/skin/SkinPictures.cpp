#include "gui/skin/SkinPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QVector>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "core/platform/AtomicFile.h"
#include "core/skin/MaskRegion.h"

namespace brindle {

bool IsSkinPictureFile(const QString& path) {
    OpenedFile file = OpenFileForReading(QFile::encodeName(path).toStdString(), kDefaultReadLimit);
    if (file.status != FileReadStatus::Ok)
        return false;
    ::close(file.fd);
    return true;
}

namespace {

// Points `reader` at `path` and tells whether a decoder knows the file. The decoder of the file's
// suffix is asked first: for a suffix no image plugin claims (BMP is read by Qt itself) Qt would
// otherwise ask every installed plugin about the contents, loading all of them with their
// libraries (TIFF, WebP, MNG, ...) for the life of the program. A file whose contents do not
// match its suffix is then judged by its contents, as before.
bool OpenSkinReader(QImageReader& reader, const QString& path) {
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty()) {
        reader.setFileName(path);
        reader.setFormat(suffix);
        reader.setAutoDetectImageFormat(false);
        if (reader.canRead())
            return true;
    }
    reader.setFileName(path); // a fresh device: the refused decoder is dropped
    reader.setFormat(QByteArray());
    reader.setAutoDetectImageFormat(true);
    return reader.canRead();
}

// Says once per file and process that a picture is refused for its size: the same file is asked
// for again and again (header, decode, each state picture), from several threads.
void ReportTooLarge(const QString& path, QSize size) {
    static std::mutex lock;
    static QSet<QString> reported;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    std::fprintf(stderr,
                 "brindle: %s is %d x %d pixels, more than a skin picture may have (%d x %d); it "
                 "is not used\n",
                 QFile::encodeName(path).constData(), size.width(), size.height(),
                 kMaxSkinPictureSide, kMaxSkinPictureSide);
}

// Opens the reader on a skin picture file whose header gives a size within kMaxSkinPictureSide.
// Nothing of the pixels is read or made before that is known. A decoder that cannot tell the size
// from the header is held to the same number of bytes by the reader's allocation limit.
bool OpenSkinPicture(QImageReader& reader, const QString& path) {
    if (!IsSkinPictureFile(path) || !OpenSkinReader(reader, path))
        return false;
    const QSize size = reader.size();
    if (size.width() > kMaxSkinPictureSide || size.height() > kMaxSkinPictureSide) {
        ReportTooLarge(path, size);
        return false;
    }
    constexpr int kMaxMegabytes =
        static_cast<int>(qint64{kMaxSkinPictureSide} * kMaxSkinPictureSide * 4 >> 20);
    reader.setAllocationLimit(kMaxMegabytes);
    return true;
}

} // namespace

QImage ReadSkinImage(const QString& path) {
    QImageReader reader;
    if (!OpenSkinPicture(reader, path))
        return QImage();
    return reader.read();
}

QSize SkinPictureSize(const QString& path) {
    QImageReader reader;
    if (!OpenSkinPicture(reader, path))
        return QSize();
    return reader.size();
}

QPixmap LoadSkinPicture(const QString& path, QSize clientSize, bool* loaded) {
    QPixmap surface(clientSize + QSize(100, 100));
    surface.fill(Qt::black);
    const QImage image = ReadSkinImage(path);
    if (loaded != nullptr) {
        *loaded = !image.isNull();
    }
    if (!image.isNull()) {
        QPainter painter(&surface);
        painter.drawImage(QPoint(0, 0), image);
    }
    return surface;
}

QPixmap LoadSkinBitmap(const QString& path) {
    return QPixmap::fromImage(ReadSkinImage(path));
}

QRegion MaskToRegion(const QImage& mask) {
    QImage rgb = mask.convertToFormat(QImage::Format_RGB32);
    PixelGrid grid;
    grid.pixels = reinterpret_cast<const std::uint32_t*>(rgb.constBits());
    grid.width = rgb.width();
    grid.height = rgb.height();
    grid.stride = static_cast<int>(rgb.bytesPerLine() / 4);
    std::vector<RegionRect> runs = BuildMaskRegion(grid);
    // The runs come row by row, left to right, without overlap. Rows whose runs match the row
    // above extend its rectangles downwards, so a plain shape needs only a few rectangles; the
    // result keeps the banded order setRects needs.
    QVector<QRect> rects;
    rects.reserve(static_cast<qsizetype>(runs.size()));
    qsizetype bandStart = 0; // first rectangle of the band the previous row belongs to
    std::size_t i = 0;
    while (i < runs.size()) {
        std::size_t rowEnd = i;
        while (rowEnd < runs.size() && runs[rowEnd].y == runs[i].y) {
            ++rowEnd;
        }
        const qsizetype bandSize = rects.size() - bandStart;
        bool extends = bandSize == static_cast<qsizetype>(rowEnd - i) && bandSize > 0 &&
                       rects[bandStart].bottom() + 1 == runs[i].y;
        for (std::size_t k = 0; extends && k < rowEnd - i; ++k) {
            const QRect& above = rects[bandStart + static_cast<qsizetype>(k)];
            extends = above.x() == runs[i + k].x && above.width() == runs[i + k].w;
        }
        if (extends) {
            for (qsizetype k = bandStart; k < rects.size(); ++k) {
                rects[k].setBottom(runs[i].y);
            }
        } else {
            bandStart = rects.size();
            for (std::size_t k = i; k < rowEnd; ++k) {
                rects.push_back(QRect(runs[k].x, runs[k].y, runs[k].w, runs[k].h));
            }
        }
        i = rowEnd;
    }
    QRegion region;
    region.setRects(rects.constData(), static_cast<int>(rects.size()));
    return region;
}

} // namespace brindle
