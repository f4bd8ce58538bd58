/*
 * Loads a skinned dialog's button state pictures from "<stem>_<state>.jpg" at the size of the
 * dialog's background. Place hands pointers to this set to the dialog's PlacePictureButton and
 * gives the button the skinned caption font and colours. Release empties all four pictures. Load
 * must come before Place for the pictures to be there.
 */
#include "gui/dialogs/SkinButtonPictures.h"

#include "gui/dialogs/DialogSetup.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/CPngButton.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

bool SkinButtonPictures::Load(const CBaseDialog& dialog, const QString& stem, States states) {
    states_ = states;
    const QSize client = dialog.Background().size();
    auto load = [&](const char* suffix, bool* loaded) {
        return LoadSkinPicture(dialog.SkinPath(stem + QLatin1String(suffix)), client, loaded);
    };
    // `down` starts true, so NormalHot, which never loads a pressed picture, cannot fail on it.
    // Whether `_disable.jpg` loads never affects the result.
    bool normal = false, over = false, down = true;
    normal_ = load("_normal.jpg", &normal);
    over_ = load("_over.jpg", &over);
    // Reset before loading, so a reload without a `_disable.jpg` does not keep the flag from an
    // earlier skin.
    ownDisable_ = false;
    if (states == States::NormalHotPressed) {
        down_ = load("_down.jpg", &down);
        disable_ = load("_disable.jpg", &ownDisable_);
    }
    return normal && over && down;
}

void SkinButtonPictures::Place(CBaseDialog& dialog, CPngButton* button,
                               std::string_view key) const {
    if (states_ == States::NormalHot) {
        // NormalHot uses the hot picture for pressed and the normal picture for disabled.
        dialog.PlacePictureButton(button, key, &normal_, &over_, &over_, &normal_, &normal_);
    } else {
        // Without a skin-supplied disabled picture, the pressed picture stands in.
        const QPixmap* disabled = ownDisable_ ? &disable_ : &down_;
        dialog.PlacePictureButton(button, key, &normal_, &over_, &down_, disabled, &normal_);
    }
    button->SetText(true, 10, QStringLiteral("Arial Unicode MS"), CaptionColours::Normal(),
                    CaptionColours::Hot(), CaptionColours::Pressed(), CaptionColours::Disabled());
}

void SkinButtonPictures::Release() {
    normal_ = over_ = down_ = disable_ = QPixmap();
}

} // namespace brindle
