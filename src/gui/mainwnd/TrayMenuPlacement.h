// Where the tray menu's check items go: before the item of a given command (Exit), so the
// program's own settings stay together above it.
#pragma once

#include <QAction>
#include <QMenu>

namespace brindle {

// Inserts `item` before the last plain item of `menu` whose data is `beforeCommand`; at the
// end when there is none.
inline void InsertBeforeCommand(QMenu& menu, QAction* item, int beforeCommand) {
    QAction* before = nullptr;
    for (QAction* action : menu.actions())
        if (!action->menu() && action->data().toInt() == beforeCommand)
            before = action;
    menu.insertAction(before, item);
}

} // namespace brindle
