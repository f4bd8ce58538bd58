// The main window's full-window pictures: every skinned button cuts its state pictures from them
// at its own position. Loaded once at start; a missing file leaves its picture black.
#pragma once

#include <QPixmap>
#include <QSize>
#include <functional>

namespace brindle {

struct MainPictures {
    QPixmap normal;  // "main_normal.jpg"
    QPixmap over;    // "main_over.jpg"
    QPixmap down;    // "main_down.jpg"
    QPixmap disable; // "main_disable.jpg": the selected look
    QPixmap normal2; // the same four again
    QPixmap over2;
    QPixmap down2;
    QPixmap disable2;
    QPixmap arrow;   // "Arrow.jpg"
    QPixmap colour0; // "main_color0.jpg": colour key off
    QPixmap colour1; // "main_color1.jpg": colour key on
};

class CBaseDialog;

// Decodes every full-window picture of `skin` into `pictures`, on worker threads. Each is the skin
// picture at its natural size, opaque (a picture with transparency is laid on black), or a black
// surface of `clientSize` where the file is missing or broken. The picture the skin names as the
// window's background is not decoded twice: `background` (called on this thread while the others
// decode) gives the decoded background, or null when it has transparency or cannot be read.
void DecodeMainPictures(const CBaseDialog& skin, QSize clientSize,
                        const std::function<const QPixmap*()>& background, MainPictures& pictures);

} // namespace brindle
