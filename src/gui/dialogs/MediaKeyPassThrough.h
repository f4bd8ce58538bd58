// Media keys while the key assignment dialog holds the keyboard (X11).
//
// Capturing a key or recording a macro grabs the whole keyboard, so that Super and Menu reach the
// dialog and not the desktop. An active grab also takes the volume and media keys away from the
// desktop's handlers, which listen with passive key grabs on the root window. The dialog never
// records or assigns a media key, so they are handed back: each press (and each auto-repeated
// press) of a media key is taken out of Qt's event stream, the grab is let go, the key is pressed
// and released once more through the XTest extension and the grab is taken again, all as one
// ordered batch of requests on Qt's own X connection. The server handles the fake key with no
// grab in force: it goes wherever the media key would have gone without the dialog (a desktop's
// passive grab, else the focused window). The real release and the fake key's return to this
// program (when the dialog itself has the focus) are swallowed.
//
// Does nothing on other platforms (Wayland: the compositor keeps the media keys, there is no
// grab) or when the X server lacks XTest.
#pragma once

#include <cstdint>

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

namespace brindle {

class MediaKeyPassThrough : public QAbstractNativeEventFilter {
public:
    MediaKeyPassThrough() = default;
    ~MediaKeyPassThrough() override;
    MediaKeyPassThrough(const MediaKeyPassThrough&) = delete;
    MediaKeyPassThrough& operator=(const MediaKeyPassThrough&) = delete;

    // Hands media keys on while `grabber` holds the keyboard grab; Stop ends it. Start on a
    // platform without X11 or XTest does nothing.
    void Start(QWidget* grabber);
    void Stop();
    bool Active() const { return active_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // True for an X key code whose key is one of the media keys the dialogs never record.
    static bool IsPassedOn(std::uint8_t xKeyCode);

private:
    void PassOn(std::uint8_t xKeyCode);
    void RetryGrab(unsigned long window, int attemptsLeft);

    bool active_ = false;
    QPointer<QWidget> grabber_;
    // The requests of the last hand-over, by sequence number: key events the server made between
    // the ungrab and the new grab are the fake key coming back, not the user's.
    std::uint32_t echoFirst_ = 0;
    std::uint32_t echoLast_ = 0;
    std::uint8_t echoKey_ = 0;
};

} // namespace brindle
