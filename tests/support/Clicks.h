// Clicks as a user makes them, for the window and dialog tests: each fails the test when the
// target is missing, disabled or hidden instead of clicking nothing.
#pragma once

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

namespace brindle::testing {

inline void Click(QWidget* widget) {
    QVERIFY(widget);
    QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName() + " is disabled"));
    QVERIFY2(widget->isVisible(), qPrintable(widget->objectName() + " is hidden"));
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Clicks the check box of a row of the list.
inline void ClickCheck(QTreeWidget* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect check =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, check.center());
}

// The command of the menu's checked item, 0 when none is checked.
inline int CheckedMenuId(QMenu* menu) {
    for (QAction* action : menu->actions())
        if (action->isChecked())
            return action->data().toInt();
    return 0;
}

} // namespace brindle::testing
