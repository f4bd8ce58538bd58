// The main window worked from the keyboard alone, on the built skin and a virtual keyboard: where
// the focus is at start, the arrow keys across the keyboard picture, along the report-rate
// buttons (the keyboard is written as the choice moves) and on the effect list (which they open
// without changing the effect).
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <memory>

#include "WindowFixture.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/lighting/LightingPanelControls.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/KeyboardView.h"

using namespace brindle;
using namespace brindle::testing;

class MainWindowKeyboardTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    // The profile's lighting block as the keyboard holds it (42 bytes a profile).
    std::vector<int> Lighting(int profile) {
        std::vector<int> bytes;
        for (const QString& line : keyboard_->Ctl({"dump", "lighting"}).split('\n')) {
            const QStringList parts = line.section(':', 1).split(' ', Qt::SkipEmptyParts);
            for (const QString& hex : parts)
                bytes.push_back(hex.toInt(nullptr, 16));
        }
        const size_t first = static_cast<size_t>(profile) * 42;
        if (bytes.size() < first + 42)
            return {};
        return std::vector<int>(bytes.begin() + first, bytes.begin() + first + 42);
    }

    // The shown key button a screen reader reads as `name`.
    CPngButton* Key(const QString& name) {
        for (CPngButton* b : window_->findChildren<CPngButton*>())
            if (b->isVisible() && b->accessibleName() == name &&
                window_->View().IsViewCommand(b->objectName().toInt()))
                return b;
        return nullptr;
    }

    QString Focused() const {
        QWidget* w = QApplication::focusWidget();
        return w ? w->accessibleName() : QString();
    }

private slots:
    // One window for the whole program (the device service library is bound once a process);
    // each test puts the focus where it starts, the first one looks at the window as it opened.
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        QVERIFY(StartWindow(setup));
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QVERIFY(WaitWindowIdle(*window_));
        QTRY_VERIFY_WITH_TIMEOUT(Key(QStringLiteral("A")) != nullptr, 10000);
    }

    void cleanup() {
        if (window_)
            QVERIFY(WaitWindowIdle(*window_));
    }

    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }

    void Start_noControlWearsTheFocusMark_TabGoesToTheFirstControl_ShiftTabToTheLast() {
        QCOMPARE(QApplication::focusWidget(), window_.get());
        // The logo is the first control in reading order: Tab reaches it, not the one after it.
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window_->Button(ids::kLink));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QWidget* last = QApplication::focusWidget();
        QVERIFY(last != window_->Button(ids::kLink) && last != window_.get());
        QTest::keyClick(last, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window_->Button(ids::kLink));
    }

    void ArrowKeys_walkTheKeyboardPictureAsItIsDrawn_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("to");
        QTest::addRow("A right") << "A" << int(Qt::Key_Right) << "S";
        QTest::addRow("S left") << "S" << int(Qt::Key_Left) << "A";
        QTest::addRow("Q down") << "Q" << int(Qt::Key_Down) << "A";
        QTest::addRow("A up") << "A" << int(Qt::Key_Up) << "Q";
        QTest::addRow("Esc left, to the extra keys") << "Esc" << int(Qt::Key_Left) << "G1";
        QTest::addRow("G1 right, back") << "G1" << int(Qt::Key_Right) << "Esc";
        // D1-D6 above the function row are off while F1-F4 are in use: Up stays on Esc.
        QTest::addRow("Esc up, nothing there") << "Esc" << int(Qt::Key_Up) << "Esc";
    }

    void ArrowKeys_walkTheKeyboardPictureAsItIsDrawn() {
        QFETCH(QString, from);
        QFETCH(int, arrow);
        QFETCH(QString, to);
        CPngButton* start = Key(from);
        QVERIFY2(start != nullptr, qPrintable(from));
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(start, Qt::Key(arrow));
        QCOMPARE(Focused(), to);
        // Moving the focus opens nothing and changes nothing.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!window_->ApplyPending());
    }

    void ReportRate_arrowsFromTheChosenRate_carryTheChoice_andWriteTheKeyboard() {
        const int was = Lighting(0).at(15);
        QCOMPARE(window_->View().ReportRate(), was);
        CPngButton* chosen = window_->Button(KeyboardView::kReportRateButtons[was]);
        QCOMPARE(QAccessible::queryAccessibleInterface(chosen)->role(), QAccessible::RadioButton);
        chosen->setFocus(Qt::TabFocusReason);
        const Qt::Key arrow = was == 3 ? Qt::Key_Left : Qt::Key_Right;
        const int next = was == 3 ? 2 : was + 1;
        QTest::keyClick(chosen, arrow);
        QCOMPARE(QApplication::focusWidget(),
                 window_->Button(KeyboardView::kReportRateButtons[next]));
        QVERIFY(WaitWindowIdle(*window_));
        QTRY_COMPARE_WITH_TIMEOUT(Lighting(0).at(15), next, 10000);
        QCOMPARE(window_->View().ReportRate(), next);
        QVERIFY(window_->Button(KeyboardView::kReportRateButtons[next])->IsSelected());
        QVERIFY(!chosen->IsSelected());
    }

    void EffectList_arrowsOpenItWithoutChangingTheEffect_EnterInItChooses() {
        QComboBox* modes = window_->Lighting().Controls().Combo(lighting_ids::kModeList);
        QTRY_VERIFY_WITH_TIMEOUT(modes->count() > 1, 10000);
        QVERIFY(modes->isVisible());
        const std::vector<int> before = Lighting(0);
        const int shown = modes->currentIndex();
        modes->setFocus(Qt::TabFocusReason);
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(modes, key);
        QVERIFY(!modes->view()->isVisible());
        QTest::keyClick(modes, Qt::Key_Down);
        QTRY_VERIFY(modes->view()->isVisible());
        QCOMPARE(modes->currentIndex(), shown);
        QVERIFY(WaitWindowIdle(*window_));
        QCOMPARE(Lighting(0), before);

        // In the open list the arrows go through the effects; Enter chooses one.
        const int chosen = shown + 1 < modes->count() ? shown + 1 : shown - 1;
        QTest::keyClick(modes->view(), chosen > shown ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(modes->view(), Qt::Key_Return);
        QTRY_VERIFY(!modes->view()->isVisible());
        QCOMPARE(modes->currentIndex(), chosen);
        const int code = window_->Lighting().Model().modeSlots.CodeAt(chosen);
        QVERIFY(WaitWindowIdle(*window_));
        QTRY_COMPARE_WITH_TIMEOUT(Lighting(0).at(0), code, 10000);
    }
};

QTEST_MAIN(MainWindowKeyboardTest)
#include "MainWindowKeyboard_test.moc"
