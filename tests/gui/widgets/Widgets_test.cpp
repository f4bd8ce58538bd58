// The small widgets the skinned windows are built from.
#include <QSignalSpy>
#include <QtTest>

#include "gui/skin/CPictureStatic.h"
#include "gui/widgets/CBitmapSlider.h"
#include "gui/widgets/CHyperLink.h"
#include "gui/widgets/CSkinColorBtn.h"

using namespace brindle;

class WidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // The slider is 251 pixels wide with a range of 0 to 5. Moving to x=100 lands on 2 without
    // committing. Releasing at x=250, the right end, commits once. The commit carries the id given
    // to the constructor and the final position, 5.
    void BitmapSlider_dragCommitsOnceOnRelease() {
        CBitmapSlider slider(1178);
        slider.setRange(0, 5);
        slider.resize(251, 24);
        QSignalSpy spy(&slider, &CBitmapSlider::PositionCommitted);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(0, 12));
        // This move event is built by hand so that it carries the held left button, which a drag
        // needs.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 12), slider.mapToGlobal(QPointF(100, 12)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
        QCOMPARE(slider.value(), 2);
        // While the drag is still held, value() follows the mouse but nothing is committed yet.
        QCOMPARE(spy.count(), 0);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(250, 12));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1178);
        QCOMPARE(spy.at(0).at(1).toInt(), 5);
    }

    // Every key press commits, even one that clamps. Right goes from 0 to 1, Left goes back to 0,
    // and the second Left stays at 0. That makes three commits, the last one at 0.
    void BitmapSlider_keysAndWheelCommitClampedPosition() {
        CBitmapSlider slider(1179);
        slider.setRange(0, 4);
        slider.resize(100, 24);
        QSignalSpy spy(&slider, &CBitmapSlider::PositionCommitted);
        QTest::keyClick(&slider, Qt::Key_Right);
        QTest::keyClick(&slider, Qt::Key_Left);
        QTest::keyClick(&slider, Qt::Key_Left);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(1).toInt(), 0);
        // A vertical angle delta of 240 is two notches of 120. It moves the position from 0 to 2,
        // and the wheel commits as well.
        QWheelEvent wheel(QPointF(5, 5), slider.mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
        QCOMPARE(spy.last().at(1).toInt(), 2);
    }

    void HyperLink_clickOpensAddressThroughOpener() {
        CHyperLink link;
        link.resize(100, 20);
        QStringList opened;
        // The opener is injected, so a click records the address in `opened` instead of going
        // anywhere else.
        link.SetOpener([&](const QString& address) { opened << address; });
        link.SetLink(QStringLiteral("Home page"), QStringLiteral("https://example.org/"));
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(opened, QStringList{QStringLiteral("https://example.org/")});
        // Let go outside the link: nothing opens.
        QTest::mousePress(&link, Qt::LeftButton, {}, QPoint(10, 10));
        // The widget is 100 pixels wide, so x=300 is outside it, and releasing there opens
        // nothing.
        QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(opened.size(), 1);
    }

    // SetAutomaticColor sets Color() but leaves PickedColor() invalid. The chooser returns an
    // optional colour: a colour is taken and reported with the button's id, while nullopt keeps
    // the old colour and emits nothing.
    void SkinColorBtn_pickedColourReportedCancelKeepsOld() {
        CSkinColorBtn button(1152);
        button.resize(80, 28);
        button.SetAutomaticColor(Qt::white);
        QCOMPARE(button.Color(), QColor(Qt::white));
        QVERIFY(!button.PickedColor().isValid());
        std::optional<QColor> answer = QColor(Qt::green);
        // `answer` is captured by reference, so resetting it later turns the next click into a
        // cancel.
        button.SetChooser([&](const QColor&, QWidget*) { return answer; });
        QSignalSpy spy(&button, &CSkinColorBtn::ColorChanged);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1152);
        QCOMPARE(button.Color(), QColor(Qt::green));
        answer.reset();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(button.Color(), QColor(Qt::green));
    }

    // A click reports the id given to the constructor. Once the widget is disabled, clicks emit
    // nothing.
    void PictureStatic_clickReportsIdOnlyWhenEnabled() {
        CPictureStatic picture(1167);
        picture.resize(64, 28);
        QSignalSpy spy(&picture, &CPictureStatic::Clicked);
        QTest::mouseClick(&picture, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1167);
        picture.setEnabled(false);
        QTest::mouseClick(&picture, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(WidgetsTest)
#include "Widgets_test.moc"
