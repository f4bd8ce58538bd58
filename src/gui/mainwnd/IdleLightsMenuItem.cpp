/*
 * A checkable tray-menu action whose check mark follows IdleLights: the constructor reads the
 * current setting, and each trigger writes the new setting and reads it back.
 */
#include "gui/mainwnd/IdleLightsMenuItem.h"

#include "gui/desktop/IdleLights.h"
#include "gui/mainwnd/TrayMenuPlacement.h"

namespace brindle {

IdleLightsMenuItem::IdleLightsMenuItem(const TextLookup& lookup, IdleLights& idleLights,
                                       QObject* parent)
    : QAction(parent), idleLights_(idleLights) {
    setObjectName(QStringLiteral("IdleLightsItem"));
    setText(QString::fromStdU16String(lookup(u"IDS_POP_UP_MENU_IDLE_LIGHTS")));
    setCheckable(true);
    setChecked(idleLights_.Enabled());
    connect(this, &QAction::triggered, this, &IdleLightsMenuItem::Choose);
}

IdleLightsMenuItem* IdleLightsMenuItem::AddTo(QMenu& menu, int beforeCommand,
                                              const TextLookup& lookup, IdleLights& idleLights) {
    // The menu is the parent, so the item is deleted together with the menu.
    auto* item = new IdleLightsMenuItem(lookup, idleLights, &menu);
    InsertBeforeCommand(menu, item, beforeCommand);
    return item;
}

void IdleLightsMenuItem::Choose(bool on) {
    // A settings file that cannot be written leaves the item showing what is really kept.
    idleLights_.SetEnabled(on);
    setChecked(idleLights_.Enabled());
}

} // namespace brindle
