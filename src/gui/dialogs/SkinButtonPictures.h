// The state pictures a skinned dialog cuts its buttons from, loaded together, placed together and
// given back together when the dialog closes.
#pragma once

#include <QPixmap>
#include <QString>
#include <string_view>

namespace brindle {

class CBaseDialog;
class CPngButton;

class SkinButtonPictures {
public:
    enum class States {
        // "<stem>_normal.jpg", "_over.jpg", "_down.jpg" and, when the skin brings one,
        // "_disable.jpg" (without it the pressed picture stands in, as older skins expect).
        NormalHotPressed,
        // "<stem>_normal.jpg" and "_over.jpg": pressed shows the hot picture, disabled the
        // normal one.
        NormalHot,
    };

    // False when a picture the states need cannot be read: the skin is broken.
    bool Load(const CBaseDialog& dialog, const QString& stem, States states);
    // Places `button` at the skin's `key` with its pictures cut from this set and the
    // skinned caption colours.
    void Place(CBaseDialog& dialog, CPngButton* button, std::string_view key) const;
    // Gives the pictures back (a closed dialog keeps none).
    void Release();

    const QPixmap& Normal() const { return normal_; }

private:
    States states_ = States::NormalHotPressed;
    QPixmap normal_, over_, down_, disable_;
    bool ownDisable_ = false;
};

} // namespace brindle
