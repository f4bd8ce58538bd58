// Preparing full-window pictures and drawing through the off-screen surface.
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/skin/CMyMemDC.h"
#include "gui/skin/SkinPictures.h"

using namespace brindle;

// A 24-bit Windows bitmap of one colour, pure blue.
QByteArray BlueBitmap(int width, int height) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int pixelBytes = rowBytes * height;
    QByteArray data;
    auto put = [&data](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    data.append("BM");
    put(54 + pixelBytes, 4);
    put(0, 4);
    put(54, 4); // where the pixels start
    put(40, 4); // the information header's size
    put(width, 4);
    put(height, 4);
    put(1, 2);  // planes
    put(24, 2); // bits per pixel
    put(0, 4);  // no compression
    put(pixelBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            data.append("\xFF\x00\x00", 3); // blue, green, red
        data.append(QByteArray(rowBytes - width * 3, '\0'));
    }
    return data;
}

class SkinPicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first: no picture may have been read or written in this process before (both can load
    // image plugins), so the fixture's files are written byte by byte.
    void ReadSkinImage_bmpLoadsNoImagePlugin_mislabelledFileStillRead() {
        QTemporaryDir dir;
        const QByteArray bmp = BlueBitmap(6, 4);
        for (const char* name : {"a.bmp", "bitmap-inside.jpg"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bmp);
        }
        auto pluginsLoaded = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            maps.open(QIODevice::ReadOnly);
            return maps.readAll().count("/imageformats/");
        };
        const qsizetype before = pluginsLoaded();

        QCOMPARE(SkinPictureSize(dir.filePath("a.bmp")), QSize(6, 4));
        QCOMPARE(ReadSkinImage(dir.filePath("a.bmp")).pixelColor(5, 3), QColor(Qt::blue));
        QCOMPARE(pluginsLoaded(), before);

        // The suffix's decoder refuses the file; the contents decide.
        QCOMPARE(ReadSkinImage(dir.filePath("bitmap-inside.jpg")).pixelColor(0, 0),
                 QColor(Qt::blue));
        QVERIFY(ReadSkinImage(dir.filePath("missing.bmp")).isNull());
        QVERIFY(!SkinPictureSize(dir.filePath("missing.bmp")).isValid());
    }

    void LoadSkinPicture_drawnUnscaledOnClientSizePlus100() {
        QTemporaryDir dir;
        QImage small(30, 20, QImage::Format_RGB32);
        small.fill(Qt::green);
        QVERIFY(small.save(dir.filePath("p.jpg"), "JPG", 100));
        bool loaded = false;
        QPixmap picture = LoadSkinPicture(dir.filePath("p.jpg"), QSize(50, 40), &loaded);
        QVERIFY(loaded);
        QCOMPARE(picture.size(), QSize(150, 140));
        QImage image = picture.toImage();
        QCOMPARE(image.pixelColor(29, 19).green() > 200, true);
        QCOMPARE(image.pixelColor(31, 21), QColor(Qt::black));
    }

    void LoadSkinPicture_missingFile_blackSurfaceAndReported() {
        bool loaded = true;
        QPixmap picture =
            LoadSkinPicture(QStringLiteral("/nonexistent/main_color1.jpg"), QSize(10, 10), &loaded);
        QVERIFY(!loaded);
        QCOMPARE(picture.size(), QSize(110, 110));
        QCOMPARE(picture.toImage().pixelColor(5, 5), QColor(Qt::black));
    }

    void MemDC_copiesBackToTargetAtItsArea() {
        QPixmap target(40, 40);
        target.fill(Qt::white);
        {
            QPainter painter(&target);
            CMyMemDC dc(&painter, QRect(10, 10, 20, 20), true);
            QCOMPARE(dc.Area(), QRect(10, 10, 20, 20));
            // Drawn in the target's coordinates; the part outside the area is dropped.
            dc.Painter().fillRect(QRect(0, 0, 20, 20), Qt::red);
            // Nothing reaches the target before the surface ends.
            QCOMPARE(target.toImage().pixelColor(15, 15), QColor(Qt::white));
        }
        QImage image = target.toImage();
        QCOMPARE(image.pixelColor(15, 15), QColor(Qt::red));
        QCOMPARE(image.pixelColor(25, 25), QColor(Qt::white)); // kept from the target
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));   // outside the area
    }
};

QTEST_MAIN(SkinPicturesTest)
#include "SkinPictures_test.moc"
