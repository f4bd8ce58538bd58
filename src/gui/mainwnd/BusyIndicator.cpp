/*
 * Manages two labels on the window: an animated picture that appears only when work lasts longer
 * than showDelay, and a status line whose text is chosen from three flags. WorkStarted arms a
 * single-shot timer. When that timer fires, the frame timer cycles through ten skin pictures every
 * 50 ms until WorkEnded stops both timers and hides the picture. Each flag setter re-evaluates the
 * status line. Place records the rectangle that ShowStatus later grows upwards from.
 */
#include "gui/mainwnd/BusyIndicator.h"

#include <QLabel>
#include <algorithm>

#include "core/app/MainWindowControls.h"
#include "gui/skin/CBaseDialog.h"
#include "gui/skin/SkinPictures.h"

namespace brindle {

namespace {

// The indicator shows its next frame this often.
constexpr std::chrono::milliseconds kFramePeriod{50};
// This is the size of the frames_ array and the number of jdtN.bmp pictures loaded.
constexpr int kFrameCount = 10;

} // namespace

BusyIndicator::BusyIndicator(CBaseDialog& window, std::chrono::milliseconds showDelay,
                             std::function<TextLookup()> lookup)
    : QObject(&window), window_(window), lookup_(std::move(lookup)), busy_(new QLabel(&window)),
      status_(new QLabel(&window)) {
    busy_->setObjectName(QString::number(ids::kBusyPicture));
    busy_->hide();
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_->setStyleSheet(QStringLiteral(
        "QLabel { color: #FFD27A; background: rgba(0, 0, 0, 150); padding: 1px 4px; }"));
    status_->hide();

    frameTimer_.setInterval(kFramePeriod);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        // The frame wraps from 9 back to 0.
        frame_ = (frame_ + 1) % kFrameCount;
        busy_->setPixmap(FramePicture(frame_));
    });
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(showDelay);
    connect(&showTimer_, &QTimer::timeout, this, [this] {
        frame_ = 0;
        busy_->setPixmap(FramePicture(0));
        busy_->show();
        busy_->raise();
        frameTimer_.start();
    });
}

void BusyIndicator::Place() {
    window_.PlaceControl(busy_, "CONTROL_JDTStatic");
    busy_->hide();
    // If the skin has no place for the status line, it sits 16 px from the left edge and 32 px
    // above the bottom, 20 px high, and half the window wide but at least 200 px. Example: a
    // 600-wide window gives 300 px.
    if (window_.PlaceControl(status_, "CONTROL_StatusText").IsParked())
        status_->setGeometry(16, window_.height() - 32, std::max(200, window_.width() / 2), 20);
    statusPlace_ = status_->geometry();
    status_->hide();
}

void BusyIndicator::WorkStarted() {
    // Repeated calls during one piece of work do not restart the delay or show the picture a
    // second time.
    if (!busy_->isVisibleTo(&window_) && !showTimer_.isActive())
        showTimer_.start();
}

void BusyIndicator::WorkEnded() {
    showTimer_.stop();
    frameTimer_.stop();
    busy_->hide();
    // Work ending clears only the dropped-click flag; painting and unread stay as they were set.
    clickDropped_ = false;
    ShowStatus();
}

void BusyIndicator::ClickDropped() {
    clickDropped_ = true;
    ShowStatus();
}

void BusyIndicator::SetPainting(bool painting) {
    painting_ = painting;
    ShowStatus();
}

void BusyIndicator::SetUnread(bool unread) {
    unread_ = unread;
    ShowStatus();
}

bool BusyIndicator::Visible() const {
    return busy_->isVisibleTo(&window_);
}

QString BusyIndicator::StatusText() const {
    return status_->isVisibleTo(&window_) ? status_->text() : QString();
}

void BusyIndicator::ShowStatus() {
    // The priority is a dropped click first, then unread, then painting; with none of them set,
    // the line is hidden.
    const char16_t* key = clickDropped_ ? u"IDS_MAIN_STATUS_BUSY"
                          : unread_     ? u"IDS_MAIN_STATUS_UNREAD"
                          : painting_   ? u"IDS_MAIN_STATUS_PAINTING"
                                        : nullptr;
    if (key == nullptr) {
        status_->hide();
        return;
    }
    status_->setText(QString::fromStdU16String(lookup_()(key)));
    // A text longer than its place (another language, a narrow skin) grows upwards, whole.
    QRect place = statusPlace_;
    const int needed = status_->heightForWidth(place.width());
    // Example: a 20-high place whose text needs 36 px moves its top up by 16 and keeps its bottom
    // edge.
    if (needed > place.height())
        place.setTop(place.bottom() + 1 - needed);
    status_->setGeometry(place);
    status_->show();
    status_->raise();
}

const QPixmap& BusyIndicator::FramePicture(int frame) {
    // Read when the indicator first runs: most starts never show it.
    if (!framesRead_) {
        for (int i = 0; i < kFrameCount; ++i)
            frames_[i] = LoadSkinBitmap(window_.SkinPath(QStringLiteral("jdt%1.bmp").arg(i + 1)));
        framesRead_ = true;
    }
    // The frame must be between 0 and 9.
    return frames_[frame];
}

} // namespace brindle
