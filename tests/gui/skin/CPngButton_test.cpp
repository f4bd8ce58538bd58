// The image button's pictures, drawn for real and read back from the screen image.
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QtTest>

#include "gui/skin/CPngButton.h"

using brindle::CPngButton;
using brindle::Redraw;

namespace {

// A full-window picture that holds `colour` only at the button's place (30, 20, 20, 10) and black
// elsewhere, so a button that cut from the wrong place shows black.
QPixmap Picture(const QColor& colour) {
    QPixmap p(100, 60);
    p.fill(Qt::black);
    QPainter(&p).fillRect(QRect(30, 20, 20, 10), colour);
    return p;
}

// Samples the centre pixel of the rendered button. For the 20x10 button that Prepare makes, this
// is (10, 5), which is coloured only if the button drew its picture from offset (30, 20).
QColor Shown(CPngButton& b) {
    return b.grab().toImage().pixelColor(b.width() / 2, b.height() / 2);
}

} // namespace

class CPngButtonTest : public QObject {
    Q_OBJECT

private:
    // Each state has its own colour, so the single centre pixel shows which picture was drawn. The
    // button is given these members' addresses, so they live as long as the test object.
    QPixmap normal_ = Picture(Qt::gray);
    QPixmap hot_ = Picture(Qt::yellow);
    QPixmap pressed_ = Picture(Qt::blue);
    QPixmap disabled_ = Picture(Qt::darkGray);
    QPixmap selected_ = Picture(Qt::green);
    QPixmap off_ = Picture(Qt::darkRed);
    QPixmap on_ = Picture(Qt::red);

    // The size matches the coloured 20x10 patch and the origin matches its corner. Redraw::Later
    // is enough here because every test grabs the button afterwards, and grabbing paints it.
    void Prepare(CPngButton& b) {
        b.resize(20, 10);
        b.SetPictures(30, 20, &normal_, &hot_, &pressed_, &disabled_, &selected_, Redraw::Later);
    }

    // Moves the mouse with no button held to (5, 5), inside the 20x10 button. Paint_stateChoice
    // checks IsHot afterwards, so a move event alone has to make the button hot.
    static void Hover(CPngButton& b) {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &move);
    }

private slots:
    // Each row sets the state flags and the colour that must win. Together the rows fix a
    // priority: disabled beats custom, pressed and selected; custom beats pressed; hot and pressed
    // each beat selected.
    void Paint_stateChoice_data() {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hot");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("shown");
        QTest::addRow("normal") << false << false << false << false << false << QColor(Qt::gray);
        QTest::addRow("selected") << false << false << false << false << true << QColor(Qt::green);
        QTest::addRow("hot over selected")
            << false << false << false << true << true << QColor(Qt::yellow);
        QTest::addRow("pressed over selected")
            << false << false << true << false << true << QColor(Qt::blue);
        QTest::addRow("disabled over selected")
            << true << false << false << false << true << QColor(Qt::darkGray);
        QTest::addRow("disabled over pressed and custom")
            << true << true << true << false << true << QColor(Qt::darkGray);
        QTest::addRow("custom over pressed")
            << false << true << true << false << false << QColor(Qt::red);
    }
    void Paint_stateChoice() {
        QFETCH(bool, disabled);
        QFETCH(bool, custom);
        QFETCH(bool, pressed);
        QFETCH(bool, hot);
        QFETCH(bool, selected);
        QFETCH(QColor, shown);
        CPngButton b;
        Prepare(b);
        // The fourth argument is true, so an active custom picture is on_ (red). This is why the
        // "custom over pressed" row expects red even though the button is down.
        b.SetCustomPictures(&off_, &on_, custom, true, Redraw::Later);
        b.SetSelected(selected, Redraw::Later);
        if (hot) {
            Hover(b);
            QVERIFY(b.IsHot());
        }
        b.setDown(pressed);
        b.setEnabled(!disabled);
        QCOMPARE(Shown(b), shown);
    }

    // Custom on with the flag false shows off_ (dark red). Custom on with the flag true shows on_
    // (red). Turning custom off falls back to the normal gray even though the flag is still true.
    void SetCustomPictures_choosesOffOrOn() {
        CPngButton b;
        Prepare(b);
        b.SetCustomPictures(&off_, &on_, true, false, Redraw::Later);
        QCOMPARE(Shown(b), QColor(Qt::darkRed));
        b.SetCustomPictures(&off_, &on_, true, true, Redraw::Later);
        QCOMPARE(Shown(b), QColor(Qt::red));
        b.SetCustomPictures(&off_, &on_, false, true, Redraw::Later);
        QCOMPARE(Shown(b), QColor(Qt::gray));
    }

    // The button is made hot and held down before its pictures are set again. Resetting them must
    // drop both states and show the normal gray at once.
    void SetPictures_clearsHotAndPressed() {
        CPngButton b;
        Prepare(b);
        Hover(b);
        b.setDown(true);
        b.SetPictures(30, 20, &normal_, &hot_, &pressed_, &disabled_, &selected_, Redraw::Now);
        QVERIFY(!b.IsHot());
        QVERIFY(!b.isDown());
        QCOMPARE(Shown(b), QColor(Qt::gray));
    }

    // A fast second click arrives as a double-click event in place of a second press. The button
    // must handle that event like a press, or only one click would be counted.
    void DoubleClick_actsAsTwoClicks() {
        CPngButton b;
        Prepare(b);
        int clicks = 0;
        QObject::connect(&b, &CPngButton::clicked, [&] { ++clicks; });
        // What the window system delivers for two fast clicks.
        const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (QEvent::Type type : sequence) {
            // Presses and the double-click report LeftButton as held, while releases report no
            // buttons, matching what real mouse input carries.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent e(type, QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&b, &e);
        }
        QCOMPARE(clicks, 2);
    }

    // The sampled points pin the frame between the edge and the centre. (0, 0) keeps the picture,
    // (1, 1) and (2, 5) take the frame colour, and the centre (10, 5) stays gray.
    void SetFrame_drawsTwoPixelFrameOverPicture() {
        CPngButton b;
        Prepare(b);
        b.SetFrame(Qt::magenta, true);
        QImage shown = b.grab().toImage();
        QCOMPARE(shown.pixelColor(1, 1), QColor(Qt::magenta));
        QCOMPARE(shown.pixelColor(2, 5), QColor(Qt::magenta));
        QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::gray));
        QCOMPARE(shown.pixelColor(10, 5), QColor(Qt::gray));
        // Turning the frame off must restore the picture at (1, 1).
        b.SetFrame(Qt::magenta, false);
        QCOMPARE(b.grab().toImage().pixelColor(1, 1), QColor(Qt::gray));
    }

    void SetOverlay_mixesColourIntoEveryPixel_data() {
        QTest::addColumn<int>("strength");
        QTest::addColumn<bool>("selected");
        // Each shown channel is picture + (colour - picture) x strength / 100.
        QTest::addRow("off") << 0 << false;
        // Worked example for gray (160, 160, 164) at strength 50 with colour (10, 200, 90): red is
        // 160 + (10 - 160) x 0.5 = 85, green is 180, and blue is 164 - 37 = 127. A difference of 1
        // is allowed for rounding.
        QTest::addRow("half") << 50 << false;
        QTest::addRow("half over the selected picture") << 50 << true;
        QTest::addRow("full") << 100 << false;
    }
    void SetOverlay_mixesColourIntoEveryPixel() {
        QFETCH(int, strength);
        QFETCH(bool, selected);
        CPngButton b;
        Prepare(b);
        b.SetSelected(selected, Redraw::Now);
        const QColor colour(10, 200, 90);
        b.SetOverlay(colour, strength);
        // The overlay counts as on only for a positive strength. The "off" row checks that 0
        // leaves it off and leaves the picture unchanged.
        QCOMPARE(b.IsOverlayOn(), strength > 0);
        const QColor under = selected ? QColor(Qt::green) : QColor(Qt::gray);
        const QImage shown = b.grab().toImage();
        // The two opposite corners and the centre of the 20x10 button are checked, so the mix must
        // cover the whole area and not just a middle patch.
        for (const QPoint at : {QPoint(0, 0), QPoint(10, 5), QPoint(19, 9)}) {
            const QColor got = shown.pixelColor(at);
            auto expect = [&](int picture, int mixed) {
                return picture + (mixed - picture) * strength / 100.0;
            };
            QVERIFY2(std::abs(got.red() - expect(under.red(), colour.red())) <= 1 &&
                         std::abs(got.green() - expect(under.green(), colour.green())) <= 1 &&
                         std::abs(got.blue() - expect(under.blue(), colour.blue())) <= 1,
                     qPrintable(got.name()));
        }
        // An invalid colour with strength 0 must give back the exact picture pixel, with no
        // leftover tint.
        b.SetOverlay(QColor(), 0);
        QCOMPARE(b.grab().toImage().pixelColor(10, 5), under);
    }

    // The callback gets the button and whether the normal picture was painted. The first grab
    // draws the normal picture (true); after selecting, the selected picture is drawn (false).
    // Exactly two entries means each grab painted once.
    void AfterPaint_toldWhetherNormalPictureWasDrawn() {
        CPngButton b;
        Prepare(b);
        QList<bool> calls;
        b.SetAfterPaint([&](CPngButton* button, bool normal) {
            QCOMPARE(button, &b);
            calls.append(normal);
        });
        b.grab();
        b.SetSelected(true, Redraw::Later);
        b.grab();
        QCOMPARE(calls, (QList<bool>{true, false}));
    }

    // Every picture is black and taken from the origin, so any non-black pixel comes from the
    // caption. The colours after the font name are checked below: white normally, cyan when
    // pressed, red when disabled.
    void SetText_captionInTheStateColour() {
        CPngButton b;
        b.resize(60, 24);
        QPixmap black(200, 100);
        black.fill(Qt::black);
        b.SetPictures(0, 0, &black, &black, &black, &black, &black, Redraw::Later);
        b.setText(QStringLiteral("WWW"));
        b.SetText(true, 12, QStringLiteral("DejaVu Sans"), Qt::white, Qt::yellow, Qt::cyan,
                  Qt::red);
        // Looks for an exact match anywhere in the image. Glyph edges blend into the black, so a
        // match depends on fully covered pixels inside the letters.
        auto has = [&](const QColor& colour) {
            QImage img = b.grab().toImage();
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    if (img.pixelColor(x, y) == colour) {
                        return true;
                    }
                }
            }
            return false;
        };
        QVERIFY(has(Qt::white));
        b.setDown(true);
        QVERIFY(has(Qt::cyan));
        QVERIFY(!has(Qt::white));
        // The button stays down here, so red showing proves the disabled colour wins over the
        // pressed one.
        b.setEnabled(false);
        QVERIFY(has(Qt::red));
    }
};

QTEST_MAIN(CPngButtonTest)
#include "CPngButton_test.moc"
