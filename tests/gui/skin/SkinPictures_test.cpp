// Preparing full-window pictures and drawing through the off-screen surface.
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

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

// The CRC of a PNG chunk (type and data).
quint32 PngCrc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small picture in `format` whose header claims `size`: the pixels that follow are far too
// few, as in a damaged or hostile file.
QByteArray PictureClaiming(const QByteArray& format, QSize size) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, format.constData());
    auto putBig16 = [&bytes](qsizetype at, int value) {
        bytes[at] = static_cast<char>(value >> 8);
        bytes[at + 1] = static_cast<char>(value);
    };
    auto putBig32 = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    if (format == "bmp") {
        for (int i = 0; i < 4; ++i) {
            bytes[18 + i] = static_cast<char>(size.width() >> (8 * i));
            bytes[22 + i] = static_cast<char>(size.height() >> (8 * i));
        }
    } else if (format == "png") {
        putBig32(16, static_cast<quint32>(size.width())); // IHDR data starts at 16
        putBig32(20, static_cast<quint32>(size.height()));
        putBig32(29, PngCrc(bytes.mid(12, 17)));
    } else { // jpg: the baseline frame header, FF C0, length, precision, height, width
        const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        putBig16(frame + 5, size.height());
        putBig16(frame + 7, size.width());
    }
    return bytes;
}

// What the code under `run` wrote to standard error.
template <typename Run>
QString StandardErrorOf(Run run) {
    QTemporaryFile capture;
    capture.open();
    fflush(stderr);
    const int saved = dup(2);
    dup2(capture.handle(), 2);
    run();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    capture.seek(0);
    return QString::fromLocal8Bit(capture.readAll());
}

long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

    // A picture whose header claims more than a skin picture may have is refused before anything
    // of its size is made: no size, no pixels, a black stand-in of the window's size, and one line
    // naming the file, in a moment and without the memory the claimed size would take.
    void OversizedPicture_refusedNamingTheFile_inBoundedTimeAndMemory_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<bool>("refused");
        for (const char* format : {"jpg", "png", "bmp"}) {
            QTest::addRow("%s 640 x 480", format) << QByteArray(format) << QSize(640, 480) << false;
            QTest::addRow("%s 8192 x 8192", format)
                << QByteArray(format) << QSize(8192, 8192) << false;
            QTest::addRow("%s 8193 x 100", format)
                << QByteArray(format) << QSize(8193, 100) << true;
            QTest::addRow("%s 100 x 8193", format)
                << QByteArray(format) << QSize(100, 8193) << true;
            QTest::addRow("%s 16000 x 16000", format)
                << QByteArray(format) << QSize(16000, 16000) << true;
        }
        // Qt's own bitmap reader turns down more than 16384 x 16384 pixels before anyone asks.
        for (const char* format : {"jpg", "png"})
            QTest::addRow("%s 65000 x 65000", format)
                << QByteArray(format) << QSize(65000, 65000) << true;
    }
    void OversizedPicture_refusedNamingTheFile_inBoundedTimeAndMemory() {
        QFETCH(QByteArray, format);
        QFETCH(QSize, claimed);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath("Main_over." + QString::fromLatin1(format));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PictureClaiming(format, claimed));
        file.close();
        if (!refused) {
            QCOMPARE(SkinPictureSize(path), claimed);
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const long memoryBefore = PeakMemoryKb();
        bool loaded = true;
        QPixmap surface;
        const QString said = StandardErrorOf([&] {
            QVERIFY(!SkinPictureSize(path).isValid());
            QVERIFY(ReadSkinImage(path).isNull());
            surface = LoadSkinPicture(path, QSize(200, 100), &loaded);
            QVERIFY(LoadSkinBitmap(path).isNull());
        });
        QVERIFY(!loaded);
        QCOMPARE(surface.size(), QSize(300, 200));
        QCOMPARE(surface.toImage().pixelColor(5, 5), QColor(Qt::black));
        QCOMPARE(said.count(QLatin1Char('\n')), 1); // said once, however often it is asked for
        QVERIFY2(said.startsWith("brindle: " + path + " is " + QString::number(claimed.width()) +
                                 " x " + QString::number(claimed.height()) + " pixels"),
                 qPrintable(said));
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY((PeakMemoryKb() - memoryBefore) < 100 * 1024);
    }
};

QTEST_MAIN(SkinPicturesTest)
#include "SkinPictures_test.moc"
