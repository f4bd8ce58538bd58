/*
 * Decodes the seven full-window skin pictures in parallel. Every file except the one the skin
 * names as the background goes to its own std::async task. The calling thread meanwhile asks
 * `background` for the already decoded background and decodes that file itself only when it gets
 * null. The futures are then collected into their targets, and the four state pictures are copied
 * into the second set.
 */
#include "gui/mainwnd/MainPictures.h"

#include <QImage>
#include <QPainter>
#include <future>
#include <iterator>
#include <vector>

#include "gui/skin/CBaseDialog.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

void DecodeMainPictures(const CBaseDialog& skin, QSize clientSize,
                        const std::function<const QPixmap*()>& background, MainPictures& pictures) {
    const QString backgroundName = QString::fromStdString(skin.Layout().MainPicture());
    // A file that cannot be read becomes a black surface of clientSize. An opaque picture is
    // converted to RGB32, and one with alpha is painted over black, so its transparent parts end
    // up black.
    auto decode = [&skin, clientSize](const char* name) {
        QImage picture = ReadSkinImage(skin.SkinPath(QString::fromLatin1(name)));
        if (picture.isNull()) {
            QImage black(clientSize, QImage::Format_RGB32);
            black.fill(Qt::black);
            return black;
        }
        if (!picture.hasAlphaChannel())
            return std::move(picture).convertToFormat(QImage::Format_RGB32);
        QImage surface(picture.size(), QImage::Format_RGB32);
        surface.fill(Qt::black);
        QPainter(&surface).drawImage(QPoint(0, 0), picture);
        return surface;
    };
    const char* const files[] = {"main_normal.jpg",  "main_over.jpg", "main_down.jpg",
                                 "main_disable.jpg", "Arrow.jpg",     "main_color0.jpg",
                                 "main_color1.jpg"};
    QPixmap* targets[] = {&pictures.normal, &pictures.over,    &pictures.down,   &pictures.disable,
                          &pictures.arrow,  &pictures.colour0, &pictures.colour1};
    // The other pictures are decoded on their threads while the background is decoded here; in
    // the default skin the background is the normal picture, and both share one copy of the
    // pixels.
    std::vector<std::future<QImage>> surfaces(std::size(files));
    size_t shared = std::size(files);
    for (size_t i = 0; i < std::size(files); ++i) {
        // Only the first file whose name matches case-insensitively is shared. For example, with a
        // background of "MAIN_NORMAL.JPG", shared becomes 0 and "main_normal.jpg" gets no thread.
        if (shared == std::size(files) &&
            backgroundName.compare(QLatin1String(files[i]), Qt::CaseInsensitive) == 0)
            shared = i;
        else
            surfaces[i] = std::async(std::launch::async, decode, files[i]);
    }
    const QPixmap* decoded = background();
    // shared stays at 7 when no file matches, and then every picture comes from the threads.
    if (shared < std::size(files))
        *targets[shared] =
            decoded != nullptr ? *decoded : QPixmap::fromImage(decode(files[shared]));
    // The shared slot keeps a default-constructed future, which is not valid and is skipped. get()
    // waits for each thread before the captured skin goes out of use.
    for (size_t i = 0; i < surfaces.size(); ++i)
        if (surfaces[i].valid())
            *targets[i] = QPixmap::fromImage(surfaces[i].get());
    // The second set of state pictures shares the first one's pixels.
    pictures.normal2 = pictures.normal;
    pictures.over2 = pictures.over;
    pictures.down2 = pictures.down;
    pictures.disable2 = pictures.disable;
}

} // namespace brindle
