/*
 * A checkable menu action that shows whether autostart is on and turns it on or off when chosen.
 * The constructor reads the current state and fetches the failure text once. AddTo creates the
 * item with the menu as its Qt parent and inserts it in place. Choose runs on each trigger,
 * reports a failed write through the message sink, and then re-reads the actual state.
 */
#include "gui/mainwnd/AutostartMenuItem.h"

#include "core/app/Autostart.h"
#include "core/platform/UserMessages.h"
#include "core/platform/Utf.h"
#include "gui/mainwnd/TrayMenuPlacement.h"

namespace brindle {

AutostartMenuItem::AutostartMenuItem(const TextLookup& lookup, std::string programPath,
                                     UserMessages& messages, QObject* parent)
    : QAction(parent), programPath_(std::move(programPath)),
      failedText_(lookup(u"IDS_MAIN_AUTOSTART_FAILED")), messages_(messages) {
    setObjectName(QStringLiteral("AutostartItem"));
    setText(QString::fromStdU16String(lookup(u"IDS_POP_UP_MENU_AUTOSTART")));
    setCheckable(true);
    setChecked(AutostartEnabled());
    connect(this, &QAction::triggered, this, &AutostartMenuItem::Choose);
}

AutostartMenuItem* AutostartMenuItem::AddTo(QMenu& menu, int beforeCommand,
                                            const TextLookup& lookup,
                                            const std::string& programPath,
                                            UserMessages& messages) {
    auto* item = new AutostartMenuItem(lookup, programPath, messages, &menu);
    InsertBeforeCommand(menu, item, beforeCommand);
    return item;
}

void AutostartMenuItem::Choose(bool on) {
    std::string problem;
    if (!SetAutostart(on, programPath_, problem)) {
        std::u16string text = failedText_;
        // Only the first "%s" is replaced with the reason; a text without one is shown as it
        // stands.
        const std::size_t at = text.find(u"%s");
        if (at != std::u16string::npos)
            text.replace(at, 2, Utf8ToUtf16(problem));
        messages_.ShowInfo(text);
    }
    // The state is re-read rather than taken from `on`, so after a failed write the check mark
    // still matches the desktop's real state.
    setChecked(AutostartEnabled());
}

} // namespace brindle
