/*
 * Gives skinned dialogs a common opening sequence. The constructor creates the table's buttons and
 * wires them to OnCommand. Initialise loads the skin and the pictures, enables and places every
 * table button, then calls the dialog's Prepare. Both OpenModal and exec open only through
 * Initialise. Hiding the dialog releases the pictures and the background, so each opening decodes
 * them again.
 */
#include "gui/dialogs/SkinnedDialog.h"

#include <QKeyEvent>

#include "gui/skin/CPngButton.h"
#include "gui/skin/QtText.h"

namespace brindle {

SkinnedDialog::SkinnedDialog(const SkinnedDialogLook& look, std::span<const SkinButton> buttons,
                             const QString& skinFolder, std::function<void(int code)> exitProcess,
                             std::function<void()> openHelp, QWidget* parent)
    : CBaseDialog(look.dialogId, parent, SkinFile(skinFolder, QString::fromLatin1(look.layoutFile)),
                  skinFolder),
      look_(look), table_(buttons), exitProcess_(std::move(exitProcess)),
      openHelp_(std::move(openHelp)) {
    // Buttons exist from construction, but they get pictures and positions only in Initialise.
    buttons_.Make(this, table_, [this](int id) { OnCommand(id); });
}

CPngButton* SkinnedDialog::AddButton(int id, bool withCommand) {
    if (!withCommand)
        return buttons_.Add(this, id);
    return buttons_.Add(this, id, [this](int clicked) { OnCommand(clicked); });
}

bool SkinnedDialog::Initialise() {
    // Short-circuit: the pictures are loaded only once the skin has loaded.
    if (LoadSkin() != SkinResult::Loaded ||
        !pictures_.Load(*this, QString::fromLatin1(look_.pictureStem), look_.states)) {
        // A missing exit callback still makes the opening fail.
        if (exitProcess_)
            exitProcess_(0);
        return false;
    }
    for (const SkinButton& b : table_) {
        // Button() cannot be null here, because the constructor made a button for every table id.
        Button(b.id)->setEnabled(true);
        pictures_.Place(*this, Button(b.id), b.skinKey);
    }
    // Prepare runs last, so the dialog's own step sees every button already placed.
    return Prepare();
}

void SkinnedDialog::OpenModal() {
    if (!Initialise())
        return;
    setModal(true);
    show();
}

int SkinnedDialog::exec() {
    if (!Initialise())
        return Rejected;
    // The base exec runs only after a successful Initialise.
    return CBaseDialog::exec();
}

void SkinnedDialog::SetButtonCaptions(const TextLookup& lookup) {
    for (const SkinButton& b : table_)
        Button(b.id)->setText(LookUpText(lookup, b.captionKey));
}

void SkinnedDialog::keyPressEvent(QKeyEvent* event) {
    // F1 is consumed even when no help callback is set, so it never reaches the base dialog.
    if (event->key() == Qt::Key_F1) {
        if (openHelp_)
            openHelp_();
        event->accept();
        return;
    }
    CBaseDialog::keyPressEvent(event);
}

void SkinnedDialog::hideEvent(QHideEvent* event) {
    // The base handler runs first, then the pictures and the background are released.
    CBaseDialog::hideEvent(event);
    pictures_.Release();
    ReleaseBackground();
}

} // namespace brindle
