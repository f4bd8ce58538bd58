// The tray menu's "Lights off while locked" item: checked while the keyboard's lighting goes dark
// when the desktop locks or its screen saver starts (see IdleLights.h); choosing it switches the
// setting at once.
//
// Like the Language and autostart items it carries no command id, so the menu's caller sees
// "nothing chosen" for it, and the choice takes effect through the item's own triggered signal.
#pragma once

#include <QAction>
#include <QMenu>

#include "core/lang/TextLookup.h"

namespace brindle {

class IdleLights;

class IdleLightsMenuItem : public QAction {
    Q_OBJECT
public:
    // Captioned with "IDS_POP_UP_MENU_IDLE_LIGHTS".
    IdleLightsMenuItem(const TextLookup& lookup, IdleLights& idleLights, QObject* parent);

    // Adds the item to `menu` before the item whose data is `beforeCommand` (at the end when
    // there is none).
    static IdleLightsMenuItem* AddTo(QMenu& menu, int beforeCommand, const TextLookup& lookup,
                                     IdleLights& idleLights);

private:
    void Choose(bool on);

    IdleLights& idleLights_;
};

} // namespace brindle
