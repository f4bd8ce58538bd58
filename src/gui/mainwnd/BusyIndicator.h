// The main window's busy indicator and status line. The indicator animates while keyboard work
// the user waits for runs (short work never flashes it: it shows once the work has run a moment);
// the status line says why key clicks paint, that a click was not taken while the keyboard was
// being written, or that the keyboard did not answer when it was read.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "core/lang/TextLookup.h"

class QLabel;

namespace brindle {

class CBaseDialog;

class BusyIndicator : public QObject {
    Q_OBJECT
public:
    // The picture and the status line are children of `window`, hidden until needed.
    BusyIndicator(CBaseDialog& window, std::chrono::milliseconds showDelay,
                  std::function<TextLookup()> lookup);

    // Places both where the skin puts them (the status line along the lower edge otherwise).
    void Place();
    void WorkStarted();
    // Hides the indicator and forgets a dropped click.
    void WorkEnded();
    // A click was not taken during the current work: the status line says so.
    void ClickDropped();
    // Key clicks paint (the lighting panel said so).
    void SetPainting(bool painting);
    // The keyboard is there but did not answer when it was read: the window is not its picture.
    void SetUnread(bool unread);

    QLabel* Picture() const { return busy_; }
    bool Visible() const;
    int Frame() const { return frame_; }
    // Empty when the status line is hidden.
    QString StatusText() const;

private:
    void ShowStatus();
    const QPixmap& FramePicture(int frame);

    CBaseDialog& window_;
    std::function<TextLookup()> lookup_;
    QLabel* busy_;
    QLabel* status_;
    QRect statusPlace_; // where the skin puts the status line
    QPixmap frames_[10];
    bool framesRead_ = false;
    int frame_ = 0;
    bool painting_ = false;
    bool clickDropped_ = false;
    bool unread_ = false;
    QTimer frameTimer_;
    QTimer showTimer_;
};

} // namespace brindle
