// The skinned dialog with a small skin written into a temporary folder.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPngButton.h"

using brindle::CBaseDialog;
using brindle::CPngButton;

// Every test shares one temporary folder: initTestCase writes the pictures once, and each test
// rewrites Test.ini before it builds its dialog, so every test relies on WritePictures having run
// first.
class CBaseDialogTest : public QObject {
    Q_OBJECT

private:
    // Holds the pictures and layouts for the whole run; QTemporaryDir removes the folder when the
    // test object is destroyed.
    QTemporaryDir dir_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Truncate matters here: a shorter layout must not keep the tail of a longer one written by an
    // earlier test.
    void WriteLayout(const QByteArray& text) {
        QFile f(Path("Test.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // 40 x 30 red background; mask black in (5, 5, 20, 10), white elsewhere.
    void WritePictures() {
        // All pictures are 40 x 30, so a mask pixel lines up with the background pixel at the same
        // coordinates.
        QImage background(40, 30, QImage::Format_RGB32);
        background.fill(Qt::red);
        QVERIFY(background.save(Path("back.bmp")));
        QImage mask(40, 30, QImage::Format_RGB32);
        mask.fill(Qt::white);
        // The temporary QPainter ends with this statement, so the black rectangle is in the image
        // before it is saved.
        QPainter(&mask).fillRect(QRect(5, 5, 20, 10), Qt::black);
        QVERIFY(mask.save(Path("mask.bmp")));
        QImage white(40, 30, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(Path("white.bmp")));
        // The left half stays white and x 20 to 39 turns dark green; the no-Mask-key test expects
        // exactly that green part, QRegion(20, 0, 20, 30), as the shape.
        QImage half(40, 30, QImage::Format_RGB32);
        half.fill(Qt::white);
        QPainter(&half).fillRect(QRect(20, 0, 20, 30), Qt::darkGreen);
        QVERIFY(half.save(Path("half.bmp")));
        // Has a .bmp name but text inside, so the picture readers refuse it; the "not a picture"
        // rows use it.
        QFile junk(Path("junk.bmp"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        // A bitmap header claiming 16000 x 16000 pixels, and no pixels.
        QByteArray header = QByteArray::fromHex("424d36000000000000003600000028000000");
        // Width, then height, each copied as the four raw bytes of a quint32.
        for (quint32 side : {16000u, 16000u})
            header.append(reinterpret_cast<const char*>(&side), 4); // little-endian
        header.append(
            QByteArray::fromHex("010018000000000000000000130b0000130b00000000000000000000"));
        QFile huge(Path("huge.bmp"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Only the header is written, with no pixel data, so the file stays small while its header
        // names a huge picture; both decode modes must refuse it.
        huge.write(header);
    }

    // CONTROL_OK carries a fifth field yet is expected enabled at (10, 20, 30, 40); PARKED and
    // ONE_TWO differ only in position; FRAME1 in the second section supplies a source point for
    // PlacePictureFrom.
    const QByteArray kButtons = "[BUTTONINFO]\nCONTROL_OK=10,20,30,40,x\nPARKED=1,1,50,50\n"
                                "ONE_TWO=1,2,30,30\n[BUTTONINFO2]\nFRAME1=12,16,1,1\n";

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        WritePictures();
    }

    // With shaping by transparency off, the shape becomes the widget mask; the expected region is
    // the black rectangle of mask.bmp, so black marks the part that is shown.
    void LoadSkin_backgroundAndMask_sizedShapedAndHidden() {
        WriteLayout("[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n");
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        dlg.SetShapeByTransparency(false);
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        QCOMPARE(dlg.size(), QSize(40, 30));
        QCOMPARE(dlg.Shape(), QRegion(5, 5, 20, 10));
        QCOMPARE(dlg.mask(), QRegion(5, 5, 20, 10));
        QVERIFY(dlg.isHidden());
    }

    // A skin read before any window exists: a failure is told without a window, and a dialog
    // made from a skin read whole wears it as LoadSkin leaves a dialog.
    void ReadSkin_failureToldWithoutAWindow_aDialogMadeFromItIsSizedShapedAndHidden() {
        WriteLayout("[SCREEN]\nMain=back.bmp\nMask=junk.bmp\n");
        // ReadSkin is static and builds no widget; the empty topLevelWidgets list shows that even
        // a failure made no window.
        const CBaseDialog::SkinFiles broken = CBaseDialog::ReadSkin(Path("Test.ini"), dir_.path());
        QCOMPARE(broken.result, CBaseDialog::SkinResult::MaskMissing);
        QCOMPARE(broken.error, Path("junk.bmp"));
        QVERIFY(QApplication::topLevelWidgets().isEmpty());

        WriteLayout("[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n" + kButtons);
        // A dialog made from SkinFiles needs no LoadSkin call, yet the checks below expect what
        // LoadSkin would leave.
        CBaseDialog dlg(102, nullptr, CBaseDialog::ReadSkin(Path("Test.ini"), dir_.path()));
        QCOMPARE(dlg.size(), QSize(40, 30));
        QCOMPARE(dlg.Shape(), QRegion(5, 5, 20, 10));
        QVERIFY(dlg.isHidden());
        QVERIFY(dlg.SkinError().isEmpty());
        QCOMPARE(dlg.Layout().Rect("CONTROL_OK").x, 10);
        // SkinPath joins a file name to the skin folder given as the second ReadSkin argument.
        QCOMPARE(dlg.SkinPath("back.bmp"), Path("back.bmp"));
    }

    void LoadSkin_whenShown_headersJudgedPicturesDecodedOnFirstShow() {
        WriteLayout("[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n");
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        dlg.SetShapeByTransparency(false);
        // WhenShown takes the size from the headers alone: the background stays null and the shape
        // empty until show() decodes them.
        QCOMPARE(dlg.LoadSkin(CBaseDialog::SkinDecode::WhenShown), CBaseDialog::SkinResult::Loaded);
        QCOMPARE(dlg.size(), QSize(40, 30));
        QVERIFY(dlg.isHidden());
        QVERIFY(dlg.Background().isNull());
        QVERIFY(dlg.Shape().isEmpty());
        dlg.show();
        QCOMPARE(dlg.Shape(), QRegion(5, 5, 20, 10));
        QCOMPARE(dlg.mask(), QRegion(5, 5, 20, 10));
        // Pixel (10, 10) lies inside the black mask rectangle, so the red background shows there.
        QCOMPARE(dlg.grab().toImage().pixelColor(10, 10), QColor(Qt::red));
        QVERIFY(!dlg.Background().isNull());
    }

    // An empty QRegion as widget mask would mean no mask at all, so for an all-white mask the test
    // expects a mask that is not empty yet misses the dialog's rectangle.
    void LoadSkin_allWhiteMask_windowShowsNothing() {
        WriteLayout("[SCREEN]\nMain=back.bmp\nMask=white.bmp\n");
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        dlg.SetShapeByTransparency(false);
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        QVERIFY(dlg.Shape().isEmpty());
        QVERIFY(!dlg.mask().isEmpty());
        QVERIFY(dlg.mask().intersected(dlg.rect()).isEmpty());
    }

    void LoadSkin_noMaskKey_backgroundIsItsOwnMask() {
        WriteLayout("[SCREEN]\nMain=half.bmp\n");
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        dlg.SetShapeByTransparency(false);
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        QCOMPARE(dlg.Shape(), QRegion(20, 0, 20, 30));
    }

    // Every row is added twice, once per decode mode, the second time named with ", when shown".
    void LoadSkin_unreadablePicture_reported_data() {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("whenShown");
        const int background = static_cast<int>(CBaseDialog::SkinResult::BackgroundMissing);
        const int mask = static_cast<int>(CBaseDialog::SkinResult::MaskMissing);
        // Decoded at once or judged by the headers for later: refused the same way.
        for (const bool decode : {false, true}) {
            const char* when = decode ? ", when shown" : "";
            QTest::addRow("no Main key%s", when)
                << QByteArray("[SCREEN]\nMask=mask.bmp\n") << background << QString() << decode;
            QTest::addRow("no layout file%s", when)
                << QByteArray() << background << QString() << decode;
            QTest::addRow("background missing%s", when)
                << QByteArray("[SCREEN]\nMain=gone.jpg\nMask=mask.bmp\n") << background
                << "gone.jpg" << decode;
            QTest::addRow("background not a picture%s", when)
                << QByteArray("[SCREEN]\nMain=junk.bmp\nMask=mask.bmp\n") << background
                << "junk.bmp" << decode;
            QTest::addRow("mask missing%s", when)
                << QByteArray("[SCREEN]\nMain=back.bmp\nMask=gone.bmp\n") << mask << "gone.bmp"
                << decode;
            QTest::addRow("background 16000 x 16000%s", when)
                << QByteArray("[SCREEN]\nMain=huge.bmp\nMask=mask.bmp\n") << background
                << "huge.bmp" << decode;
            QTest::addRow("mask 16000 x 16000%s", when)
                << QByteArray("[SCREEN]\nMain=back.bmp\nMask=huge.bmp\n") << mask << "huge.bmp"
                << decode;
            QTest::addRow("mask not a picture%s", when)
                << QByteArray("[SCREEN]\nMain=back.bmp\nMask=junk.bmp\n") << mask << "junk.bmp"
                << decode;
        }
    }
    // Each row checks the result code, that no background was kept, and that SkinError ends with
    // the row's file name.
    void LoadSkin_unreadablePicture_reported() {
        QFETCH(QByteArray, layout);
        QFETCH(int, result);
        QFETCH(QString, file);
        QFETCH(bool, whenShown);
        const auto decode =
            whenShown ? CBaseDialog::SkinDecode::WhenShown : CBaseDialog::SkinDecode::Now;
        QString layoutPath = Path("Test.ini");
        // An empty layout column stands for the "no layout file" row: the dialog is pointed at a
        // file that was never written.
        if (layout.isEmpty()) {
            layoutPath = Path("NoSuchLayout.ini");
        } else {
            WriteLayout(layout);
        }
        CBaseDialog dlg(102, nullptr, layoutPath, dir_.path());
        QCOMPARE(static_cast<int>(dlg.LoadSkin(decode)), result);
        QVERIFY(dlg.Background().isNull());
        QVERIFY(dlg.SkinError().endsWith(file));
    }

    void Place_layoutRectangles_placeAndPark() {
        WriteLayout("[SCREEN]\nMain=back.bmp\n" + kButtons);
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        QPixmap picture(200, 200);
        CPngButton ok(&dlg), parked(&dlg), oneTwo(&dlg), missing(&dlg), arrow(&dlg);
        // The lower-case name still finds CONTROL_OK; the source position equals the layout
        // rectangle's top-left, (10, 20).
        dlg.PlacePictureButton(&ok, "control_ok", &picture, &picture, &picture, &picture, &picture);
        QCOMPARE(ok.geometry(), QRect(10, 20, 30, 40));
        QCOMPARE(ok.SourcePosition(), QPoint(10, 20));
        QVERIFY(ok.isEnabled());
        dlg.PlacePictureButton(&parked, "PARKED", &picture, &picture, &picture, &picture, &picture);
        // PARKED at (1, 1) comes out disabled yet keeps its 50 x 50 size, while ONE_TWO at (1, 2)
        // below stays enabled.
        QVERIFY(!parked.isEnabled());
        QCOMPARE(parked.size(), QSize(50, 50));
        dlg.PlacePictureButton(&oneTwo, "ONE_TWO", &picture, &picture, &picture, &picture,
                               &picture);
        QVERIFY(oneTwo.isEnabled());
        dlg.PlacePictureButton(&missing, "NOT_THERE", &picture, &picture, &picture, &picture,
                               &picture);
        // A name missing from the layout puts the button at (1, 1, 1, 1) and disables it.
        QCOMPARE(missing.geometry(), QRect(1, 1, 1, 1));
        QVERIFY(!missing.isEnabled());

        QWidget plain(&dlg);
        plain.resize(7, 8);
        // PlaceAtPosition takes only the layout's top-left and keeps the widget's own 7 x 8 size.
        dlg.PlaceAtPosition(&plain, "CONTROL_OK");
        QCOMPARE(plain.geometry(), QRect(10, 20, 7, 8));
        // PlaceControl takes the whole rectangle and, unlike PlacePictureButton, leaves a PARKED
        // widget enabled.
        dlg.PlaceControl(&plain, "PARKED");
        QCOMPARE(plain.geometry(), QRect(1, 1, 50, 50));
        QVERIFY(plain.isEnabled());

        // Geometry comes from PARKED in the main section, the source point from FRAME1 in
        // BUTTONINFO2; the button stays enabled.
        dlg.PlacePictureFrom(&arrow, "PARKED", "BUTTONINFO2", "FRAME1", &picture);
        QCOMPARE(arrow.geometry(), QRect(1, 1, 50, 50));
        QCOMPARE(arrow.SourcePosition(), QPoint(12, 16));
        QVERIFY(arrow.isEnabled());
    }

    void Drag_pressOnBackground_movesWindowWithMouse() {
        WriteLayout("[SCREEN]\nMain=back.bmp\n" + kButtons);
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        dlg.SetShapeByTransparency(false);
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        CPngButton ok(&dlg);
        ok.setGeometry(20, 10, 15, 15);
        dlg.move(100, 100);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Events are built by hand and delivered at once, with the global point taken from the
        // target's current place on screen.
        auto send = [&](QWidget* target, QEvent::Type type, QPoint local,
                        Qt::MouseButtons buttons) {
            QPoint global = target->mapToGlobal(local);
            QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        const QPoint start = dlg.pos();
        // Press at (2, 2), then move to (32, 17): the mouse travelled (30, 15), so the window must
        // move by the same amount.
        send(&dlg, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
        send(&dlg, QEvent::MouseMove, QPoint(32, 17), Qt::LeftButton);
        send(&dlg, QEvent::MouseButtonRelease, QPoint(32, 17), Qt::NoButton);
        QCOMPARE(dlg.pos(), start + QPoint(30, 15));
        // A press on a control is the control's: the window stays.
        const QPoint placed = dlg.pos();
        // These points lie inside the button, which covers dialog pixels (20, 10) to (34, 24).
        send(&ok, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
        send(&ok, QEvent::MouseMove, QPoint(12, 12), Qt::LeftButton);
        send(&ok, QEvent::MouseButtonRelease, QPoint(12, 12), Qt::NoButton);
        QCOMPARE(dlg.pos(), placed);
    }

    // A dialog opens with no focus mark on any control (the focus is the window's own); the first
    // Tab brings the mark to the first control, as in the main window.
    void Show_noControlMarkedUntilTab() {
        WriteLayout("[SCREEN]\nMain=back.bmp\n" + kButtons);
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        dlg.SetShapeByTransparency(false);
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        CPngButton first(&dlg), second(&dlg);
        first.setGeometry(2, 2, 10, 10);
        second.setGeometry(20, 2, 10, 10);
        dlg.show();
        dlg.activateWindow();
        // Waiting for activation keeps the focus checks from running before the window can hold
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QVERIFY(!first.hasFocus());
        QVERIFY(!second.hasFocus());
        QTest::keyClick(&dlg, Qt::Key_Tab);
        QVERIFY(first.hasFocus());
    }

    void Paint_shapeByTransparency_cutOutPartsTransparent() {
        WriteLayout("[SCREEN]\nMain=back.bmp\nMask=mask.bmp\n");
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        // With shaping by transparency on, no widget mask is set; the cut-out parts are painted
        // instead.
        dlg.SetShapeByTransparency(true);
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        QVERIFY(dlg.mask().isEmpty());
        QImage image(dlg.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        // DrawWindowBackground is left out of the flags, so blue would remain wherever the dialog
        // painted nothing; alpha 0 at (1, 1) shows that it painted transparent pixels over the
        // blue.
        dlg.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
    }

    // accept() both drops the skin pictures and sets the dialog's result.
    void Accept_freesSkinPictures() {
        WriteLayout("[SCREEN]\nMain=back.bmp\n");
        CBaseDialog dlg(102, nullptr, Path("Test.ini"), dir_.path());
        QCOMPARE(dlg.LoadSkin(), CBaseDialog::SkinResult::Loaded);
        QVERIFY(!dlg.Background().isNull());
        dlg.accept();
        QVERIFY(dlg.Background().isNull());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order; the moc
// include is needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(CBaseDialogTest)
#include "CBaseDialog_test.moc"
