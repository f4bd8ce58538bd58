/*
 * Builds the skinned dialogs' shared parts: a right-aligned title label in the caption colour, and
 * command buttons created as children of the dialog, named and kept by control id.
 */
#include "gui/dialogs/SkinDialogParts.h"

#include "gui/dialogs/DialogSetup.h"
#include "gui/skin/CPngButton.h"
#include "gui/widgets/CColorStatic.h"

namespace brindle {

CColorStatic* MakeDialogTitle(QWidget* dialog) {
    auto* title = new CColorStatic(dialog);
    title->setObjectName(QStringLiteral("title"));
    title->SetTextColor(CaptionColours::Normal());
    title->SetTextFont(11);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return title;
}

CPngButton* SkinCommandButtons::Add(QWidget* dialog, int id, const Command& command) {
    auto* button = new CPngButton(dialog);
    button->setObjectName(QString::number(id));
    // Adding the same id again replaces the map entry. The earlier button remains a child of the
    // dialog.
    buttons_[id] = button;
    if (command)
        QObject::connect(button, &QAbstractButton::clicked, dialog, [command, id] { command(id); });
    return button;
}

CPngButton* SkinCommandButtons::Button(int id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

} // namespace brindle
