/*
 * Builds the dialog's skinned picture buttons and binds the dialog's access to the live
 * configuration onto a keyboard session. MakePictureButton tags each button with its control id
 * and sets up its caption font and colours. SessionKeyAccess wraps four session calls in lambdas
 * that hold only a pointer to the session.
 */
#include "gui/dialogs/CompositeParts.h"

#include "core/device/KeyboardSession.h"
#include "gui/dialogs/DialogSetup.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinAccessibility.h"

namespace brindle {

CPngButton* MakePictureButton(QWidget* parent, const CompositePictureButton& b) {
    using Ids = CompositeControlIds;
    auto* button = new CPngButton(parent);
    button->setProperty("controlId", b.id);
    if (b.id == Ids::kPagePicture || b.id == Ids::kTitlePicture) {
        // Background pictures, not controls.
        button->setFocusPolicy(Qt::NoFocus);
        SetAccessibleRole(button, QAccessible::Graphic);
    }
    // The narrow move buttons take a smaller caption so "Move to Bottom" fits.
    const bool narrow = b.id >= Ids::kMoveTop && b.id <= Ids::kMoveBottom;
    // Buttons without a caption key, such as the page, title and on-screen keyboard pictures, get
    // no font or colours; the caption text itself is set later from the language.
    if (b.caption != nullptr)
        button->SetText(true, narrow ? 8 : 10, QStringLiteral("Arial Unicode MS"),
                        CaptionColours::Normal(), CaptionColours::Hot(), CaptionColours::Pressed(),
                        CaptionColours::Disabled());
    return button;
}

CompositeKeyAccess SessionKeyAccess(KeyboardSession& session) {
    // Each lambda keeps this raw pointer and nothing else, so every call reaches the session as it
    // is at that moment.
    KeyboardSession* s = &session;
    CompositeKeyAccess access;
    access.read = [s](int layer, int entryIndex) { return s->ReadKeyForEdit(layer, entryIndex); };
    access.macros = [s] { return s->LiveMacros(); };
    access.macroPlayed = [s](std::uint16_t macroId) { return s->MacroPlayedByKeys(macroId); };
    access.apply = [s](const KeyEdit& edit) { return s->EditKey(edit); };
    return access;
}

} // namespace brindle
