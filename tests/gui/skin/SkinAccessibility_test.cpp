// What the accessibility bus reads from the skinned controls (names, roles, states, actions), and
// how they are worked from the keyboard (Tab in reading order, Space and Enter, the focus mark).
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "core/skin/SkinColours.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"

using namespace brindle;

namespace {

// Every check in this test reads the widget through the interface Qt's accessibility layer builds
// for it, so what is compared is what a screen reader is handed, not the widget's own properties.
QAccessibleInterface* Read(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

} // namespace

// Each test builds its own parent window on the stack with its controls as children, so nothing
// carries over from one test to the next.
class SkinAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // The four buttons cover the order of sources for the name. For the captioned one the caption
    // wins and its mnemonic ampersand is dropped, and the description stays empty even though a
    // tooltip is set. For the picture one, with no caption, the tooltip becomes the name. For the
    // key one, SetAccessibleTexts gives the name and the tooltip moves to the description. The
    // bare one has no source, so its name is empty.
    void Name_fromAccessibleNameCaptionOrTooltip_descriptionCarriesTheAssignment() {
        QWidget window;
        CPngButton captioned(&window);
        captioned.setText(QStringLiteral("&Apply"));
        captioned.SetTooltip(QStringLiteral("Apply"), true);
        CPngButton picture(&window);
        picture.SetTooltip(QStringLiteral("Close the window"), true);
        CPngButton key(&window);
        key.SetTooltip(QStringLiteral("A: Key (B)"), true);
        SetAccessibleTexts(&key, QStringLiteral("A"));
        CPngButton bare(&window);

        QCOMPARE(Read(&captioned)->text(QAccessible::Name), QStringLiteral("Apply"));
        QCOMPARE(Read(&captioned)->text(QAccessible::Description), QString());
        QCOMPARE(Read(&picture)->text(QAccessible::Name), QStringLiteral("Close the window"));
        QCOMPARE(Read(&key)->text(QAccessible::Name), QStringLiteral("A"));
        QCOMPARE(Read(&key)->text(QAccessible::Description), QStringLiteral("A: Key (B)"));
        QCOMPARE(Read(&bare)->text(QAccessible::Name), QString());

        // Another language: the texts are set again where they are applied.
        SetAccessibleTexts(&key, QStringLiteral("Q"));
        // The tooltip is set after SetAccessibleTexts here, and the description still follows the
        // latest tooltip, so the two calls can come in either order.
        key.SetTooltip(QStringLiteral("Q : Touche (B)"), true);
        QCOMPARE(Read(&key)->text(QAccessible::Name), QStringLiteral("Q"));
        QCOMPARE(Read(&key)->text(QAccessible::Description), QStringLiteral("Q : Touche (B)"));
    }

    // The same interface pointer is asked again after each change, so role and state must be read
    // from the button at each call rather than taken once when the interface was made.
    void RoleAndStates_followTheButton() {
        QWidget window;
        CPngButton button(&window);
        button.setText(QStringLiteral("Profile 1"));
        QAccessibleInterface* a = Read(&button);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(!a->state().checked);
        QVERIFY(a->state().focusable);

        button.SetSelected(true, Redraw::Later); // the active profile, an assigned key
        // For the plain Button role, selecting sets both the checked and the selected state.
        QVERIFY(a->state().checked);
        QVERIFY(a->state().selected);
        button.SetSelected(false, Redraw::Later);
        QVERIFY(!a->state().checked);

        CPngButton rate(&window);
        // Changing the role to RadioButton also makes the button report itself checkable, and
        // selection still drives checked.
        SetAccessibleRole(&rate, QAccessible::RadioButton);
        QCOMPARE(Read(&rate)->role(), QAccessible::RadioButton);
        QVERIFY(Read(&rate)->state().checkable);
        QVERIFY(!Read(&rate)->state().checked);
        rate.SetSelected(true, Redraw::Later);
        QVERIFY(Read(&rate)->state().checked);

        button.setEnabled(false);
        // Disabling reaches the bus through the interface that was fetched before the change.
        QVERIFY(a->state().disabled);
    }

    void PressAction_SpaceAndEnter_clickTheButton_notWhenDisabled() {
        QWidget window;
        CPngButton button(&window);
        button.resize(20, 10);
        window.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QAccessibleActionInterface* actions = Read(&button)->actionInterface();
        QVERIFY(actions);
        // The test requires press to be the first action in the list, not merely present in it.
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // Pressed from the event loop: the screen reader's call returns before a dialog opens.
        actions->doAction(QAccessibleActionInterface::pressAction());
        // A count of zero right after doAction shows the click is queued rather than emitted
        // inside the call, and QTRY_COMPARE then spins the event loop until it arrives.
        QCOMPARE(clicked.count(), 0);
        QTRY_COMPARE(clicked.count(), 1);

        // Key presses click at once: Space, Return and Enter add three to the one from the action,
        // four in all.
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(&button, key);
        QCOMPARE(clicked.count(), 4);

        // Both paths are tried on the disabled button. The short wait lets a queued press from
        // doAction be delivered, so a deferred click would still show in the count.
        button.setEnabled(false);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTest::keyClick(&button, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(clicked.count(), 4);
    }

    // The picture is given the CheckBox role, and its checked state comes only from
    // SetAccessibleChecked. Clicked carries the number the picture was made with, which is checked
    // further down.
    void Picture_readsAsItsRole_togglesByActionAndKeys() {
        QWidget window;
        CPictureStatic lightSwitch(1167, &window);
        SetAccessibleTexts(&lightSwitch, QStringLiteral("Lighting"));
        SetAccessibleRole(&lightSwitch, QAccessible::CheckBox);
        QSignalSpy clicked(&lightSwitch, &CPictureStatic::Clicked);
        QAccessibleInterface* a = Read(&lightSwitch);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Lighting"));
        QVERIFY(a->state().checkable);
        QVERIFY(!a->state().checked);
        SetAccessibleChecked(&lightSwitch, true);
        QVERIFY(a->state().checked);

        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTest::keyClick(&lightSwitch, Qt::Key_Space);
        QTest::keyClick(&lightSwitch, Qt::Key_Return);
        // The queued toggle and the two keys make three Clicked signals, and each one carries the
        // picture's number.
        QTRY_COMPARE(clicked.count(), 3);
        QCOMPARE(clicked.first().at(0).toInt(), 1167);
        // Qt::TabFocus lets the picture take focus by Tab only, not by a mouse click.
        QCOMPARE(lightSwitch.focusPolicy(), Qt::TabFocus);
    }

    // The y values within a row differ by a few pixels (10, 12, 9 and 60, 62), so
    // OrderTabsByPosition must treat nearby tops as one row and then sort each row left to right.
    void Tab_walksInReadingOrder_focusMarkInTheAccent() {
        QWidget window;
        window.resize(200, 100);
        // Made in another order than they read: the second row first, right before left.
        struct Place {
            const char* name;
            int x, y;
        };
        const Place places[] = {{"row2-right", 120, 60},
                                {"row1-right", 120, 10},
                                {"row2-left", 10, 62},
                                {"row1-left", 10, 12},
                                {"row1-middle", 60, 9}};
        // The vector is declared after the window, so the buttons are destroyed first and leave
        // their parent. If it were declared before the window, the window would delete them and
        // the unique_ptrs would delete them again.
        std::vector<std::unique_ptr<CPngButton>> buttons;
        for (const Place& p : places) {
            auto b = std::make_unique<CPngButton>(&window);
            b->setObjectName(QString::fromLatin1(p.name));
            b->setGeometry(p.x, p.y, 40, 20);
            buttons.push_back(std::move(b));
        }
        // Called once every geometry is set and before the window is shown, because the order is
        // taken from the positions.
        OrderTabsByPosition(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // places[3] is "row1-left", so the walk starts at the first control in reading order.
        buttons[3]->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int i = 0; i < 5; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, (QStringList{"row1-left", "row1-middle", "row1-right", "row2-left",
                                       "row2-right"}));
        // After five Tabs the focus has wrapped round to the start, and Backtab from there reaches
        // the last control, row2-right, which is buttons[0].
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("row1-left"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("row2-right"));

        // The focused button shows the mark in the accent colour; the others do not.
        CPngButton* focused = buttons[0].get();
        QCOMPARE(QApplication::focusWidget(), focused);
        const QColor accent = QColor::fromRgb(skincolour::kAccent);
        // Only pixel row 1 is scanned, so the focus mark must paint there in exactly the accent
        // colour for it to be found.
        auto markShown = [&accent](CPngButton* b) {
            const QImage image = b->grab().toImage();
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, 1) == accent)
                    return true;
            return false;
        };
        QVERIFY(markShown(focused));
        // buttons[1] is row1-right, which does not have the focus.
        QVERIFY(!markShown(buttons[1].get()));
    }

    // Each row gives the starting key, the arrow as an int, and the key that should end up with
    // the focus.
    void Arrows_moveToTheNearestControlInLine_stayAtTheEdge_skipWhatCannotTakeTheFocus_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("to");
        // A piece of a staggered keyboard, as the picture draws it:
        //    Q   W
        //  Caps A   S      (A sits under Q, shifted right; Caps under the left edge of Q)
        //  Shift    Z      (Z under A and S; Shift is disabled)
        QTest::addRow("Q down: A, mostly under it, not Caps") << "Q" << int(Qt::Key_Down) << "A";
        QTest::addRow("A up: Q, nearer than W") << "A" << int(Qt::Key_Up) << "Q";
        QTest::addRow("A right: S") << "A" << int(Qt::Key_Right) << "S";
        QTest::addRow("S left: A") << "S" << int(Qt::Key_Left) << "A";
        QTest::addRow("A left: Caps") << "A" << int(Qt::Key_Left) << "Caps";
        QTest::addRow("W down: S") << "W" << int(Qt::Key_Down) << "S";
        QTest::addRow("S down: Z") << "S" << int(Qt::Key_Down) << "Z";
        QTest::addRow("Caps left: the edge, stays") << "Caps" << int(Qt::Key_Left) << "Caps";
        QTest::addRow("Q up: the edge, stays") << "Q" << int(Qt::Key_Up) << "Q";
        QTest::addRow("W right: nothing in its row, stays") << "W" << int(Qt::Key_Right) << "W";
        QTest::addRow("Caps down: Shift is disabled, stays")
            << "Caps" << int(Qt::Key_Down) << "Caps";
        QTest::addRow("Z left: over disabled Shift, stays") << "Z" << int(Qt::Key_Left) << "Z";
    }

    // Builds the keyboard piece as children of one window, disables Shift, and groups all seven
    // keys, Shift included, so the group itself must pass over what cannot take the focus.
    void Arrows_moveToTheNearestControlInLine_stayAtTheEdge_skipWhatCannotTakeTheFocus() {
        QFETCH(QString, from);
        QFETCH(int, arrow);
        QFETCH(QString, to);
        QWidget window;
        window.resize(200, 120);
        struct Key {
            const char* name;
            QRect place;
        };
        // Rects are x, y, width, height. Going down from Q (x 40 to 69), A (50 to 79) shares 20
        // pixels with it and Caps (0 to 44) shares 5, so A wins. Going up from A, Q shares 20
        // pixels and W (75 to 104) shares 5. Z (65 to 94) shares none with Caps, so Caps down
        // finds only the disabled Shift and stays put.
        const Key keys[] = {{"Q", {40, 10, 30, 30}},   {"W", {75, 10, 30, 30}},
                            {"Caps", {0, 45, 45, 30}}, {"A", {50, 46, 30, 30}},
                            {"S", {85, 45, 30, 30}},   {"Shift", {0, 80, 60, 30}},
                            {"Z", {65, 81, 30, 30}}};
        std::vector<std::unique_ptr<CPngButton>> buttons;
        std::vector<QWidget*> members;
        for (const Key& k : keys) {
            auto b = std::make_unique<CPngButton>(&window);
            b->setObjectName(QString::fromLatin1(k.name));
            b->setGeometry(k.place);
            members.push_back(b.get());
            buttons.push_back(std::move(b));
        }
        // Disabled before grouping, so the row that expects the skip does not depend on the group
        // noticing a later change.
        window.findChild<CPngButton*>(QStringLiteral("Shift"))->setEnabled(false);
        GroupForArrows(QStringLiteral("keys"), members, ArrowChoice::MovesFocus);
        // Made again (a new skin): still one group, each arrow one step.
        GroupForArrows(QStringLiteral("keys"), members, ArrowChoice::MovesFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        window.findChild<CPngButton*>(from)->setFocus(Qt::TabFocusReason);
        // Converts the int column back to a key for the click.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(arrow));
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
    }

    // Three radio-role buttons sit side by side at x 10, 60 and 110. Each click handler records
    // the button's name and selects only that button, which keeps the choice to one.
    void Arrows_inARadioGroup_carryTheChoiceOnlyFromTheChosenOne() {
        QWidget window;
        window.resize(200, 60);
        std::vector<std::unique_ptr<CPngButton>> rates;
        std::vector<QWidget*> members;
        QStringList pressed;
        for (int i = 0; i < 3; ++i) {
            auto b = std::make_unique<CPngButton>(&window);
            b->setObjectName(QString::number(i));
            b->setGeometry(10 + i * 50, 10, 40, 30);
            SetAccessibleRole(b.get(), QAccessible::RadioButton);
            CPngButton* raw = b.get();
            // The handler captures rates by reference, which is safe because it only runs after
            // the loop has filled the vector. The window is the context, so the connection ends
            // when the window goes.
            connect(raw, &QAbstractButton::clicked, &window, [&rates, &pressed, raw] {
                pressed << raw->objectName();
                for (auto& r : rates)
                    r->SetSelected(r.get() == raw, Redraw::Later);
            });
            members.push_back(raw);
            rates.push_back(std::move(b));
        }
        rates[0]->SetSelected(true, Redraw::Later);
        // rates[0] is chosen before grouping, so the first Right starts from the chosen button.
        GroupForArrows(QStringLiteral("rates"), members, ArrowChoice::FollowsFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // From the chosen one the choice goes along with the focus, as with radio buttons.
        rates[0]->setFocus(Qt::TabFocusReason);
        // From the chosen button, Right both moves the focus and clicks rates[1]. The handler then
        // records "1" and makes rates[1] the selected one.
        QTest::keyClick(rates[0].get(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), rates[1].get());
        QCOMPARE(pressed, QStringList{"1"});
        QVERIFY(rates[1]->IsSelected());
        // Keypad arrows too.
        QTest::keyClick(rates[1].get(), Qt::Key_Right, Qt::KeypadModifier);
        QCOMPARE(pressed, (QStringList{"1", "2"}));
        // With a modifier the arrow is not the group's.
        QTest::keyClick(rates[2].get(), Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(pressed, (QStringList{"1", "2"}));
        // From one that is not chosen only the focus moves.
        rates[0]->setFocus(Qt::TabFocusReason);
        // rates[0] is no longer chosen, since rates[2] is, so Right only moves the focus and the
        // choice stays on rates[2].
        QTest::keyClick(rates[0].get(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), rates[1].get());
        QCOMPARE(pressed, (QStringList{"1", "2"}));
        QVERIFY(rates[2]->IsSelected());
    }
};

QTEST_MAIN(SkinAccessibilityTest)
#include "SkinAccessibility_test.moc"
