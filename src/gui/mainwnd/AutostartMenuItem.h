// The tray menu's "Start with the desktop" item: checked while the desktop starts Brindle with
// the session; choosing it writes or removes the autostart entry at once (see Autostart.h).
//
// Like the Language items it carries no command id, so the menu's caller sees "nothing chosen"
// for it, and the choice takes effect through the item's own triggered signal.
#pragma once

#include <QAction>
#include <QMenu>
#include <string>

#include "core/lang/TextLookup.h"

namespace brindle {

class UserMessages;

class AutostartMenuItem : public QAction {
    Q_OBJECT
public:
    // Captioned with "IDS_POP_UP_MENU_AUTOSTART"; the entry starts `programPath`. A failed write
    // is told through `messages` with "IDS_MAIN_AUTOSTART_FAILED".
    AutostartMenuItem(const TextLookup& lookup, std::string programPath, UserMessages& messages,
                      QObject* parent);

    // Adds the item to `menu` before the item whose data is `beforeCommand` (at the end when
    // there is none).
    static AutostartMenuItem* AddTo(QMenu& menu, int beforeCommand, const TextLookup& lookup,
                                    const std::string& programPath, UserMessages& messages);

private:
    void Choose(bool on);

    std::string programPath_;
    std::u16string failedText_;
    UserMessages& messages_;
};

} // namespace brindle
