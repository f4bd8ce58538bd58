/*
 * A popup frame in which the user picks a colour from an automatic entry, sixteen swatches or an
 * optional dialog. Exec shows the popup and runs a local event loop until finished is emitted.
 * finished comes from Pick when any entry answers, from the "other" handler when the dialog gives
 * nothing, or from hideEvent when the popup closes with nothing chosen. chosen_ holds the result
 * that Exec returns. choosingOther_ keeps the hide caused by the "other" entry from ending the
 * wait.
 */
#include "gui/widgets/CColorPalette.h"

#include <QColorDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace brindle {

namespace {

// The skin's colours: dark panels, light text, the amber accent.
const char kPaletteStyle[] =
    "brindle--CColorPalette { background: #25282f; border: 1px solid #3c414b; border-radius: 6px; }"
    "QPushButton { color: #e4e4e4; background: #2a2e36; border: 1px solid #3c414b;"
    " border-radius: 4px; padding: 4px 8px; }"
    "QPushButton:hover { border-color: #f2a33a; }";

const char kDialogStyle[] =
    "QColorDialog, QWidget { background: #1d2026; color: #e4e4e4;"
    " selection-background-color: #f2a33a; selection-color: #16181c; }"
    "QPushButton { background: #2a2e36; border: 1px solid #3c414b; border-radius: 5px;"
    " padding: 4px 12px; color: #e8eaed; }"
    "QPushButton:hover, QPushButton:default { border-color: #f2a33a; }"
    "QLineEdit, QSpinBox { background: #16181c; border: 1px solid #3c414b; color: #e4e4e4; }";

} // namespace

const QList<QColor>& CColorPalette::StandardColors() {
    // Built once on the first call; the constructor lays its sixteen entries out eight per row.
    static const QList<QColor> colours = {
        QColor(255, 0, 0),     QColor(255, 128, 0),   QColor(255, 255, 0),   QColor(128, 255, 0),
        QColor(0, 255, 0),     QColor(0, 255, 128),   QColor(0, 255, 255),   QColor(0, 128, 255),
        QColor(0, 0, 255),     QColor(128, 0, 255),   QColor(255, 0, 255),   QColor(255, 0, 128),
        QColor(255, 255, 255), QColor(192, 192, 192), QColor(128, 128, 128), QColor(0, 0, 0)};
    return colours;
}

CColorPalette::CColorPalette(const QColor& current, const QColor& automatic, bool otherEnabled,
                             Texts texts, QWidget* parent)
    : QFrame(parent, Qt::Popup), current_(current), texts_(std::move(texts)) {
    setStyleSheet(QString::fromLatin1(kPaletteStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    automaticButton_ = new QPushButton(texts_.automatic, this);
    // The automatic entry shows its colour as a thick left border beside its caption.
    automaticButton_->setStyleSheet(
        QStringLiteral("QPushButton { border-left: 14px solid %1; }").arg(automatic.name()));
    connect(automaticButton_, &QPushButton::clicked, this, [this, automatic] { Pick(automatic); });
    layout->addWidget(automaticButton_);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    const QList<QColor>& colours = StandardColors();
    for (int i = 0; i < colours.size(); ++i) {
        auto* swatch = new QPushButton(this);
        swatch->setFixedSize(22, 22);
        swatch->setToolTip(colours[i].name().toUpper());
        // A swatch shows its colour and no word: a screen reader reads the colour as text.
        swatch->setAccessibleName(swatch->toolTip());
        // The comparison is exact, so a current colour that is not among the sixteen marks no
        // swatch.
        const bool isCurrent = colours[i] == current;
        swatch->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: %2; }")
                .arg(colours[i].name(), isCurrent ? QStringLiteral("2px solid #f2a33a")
                                                  : QStringLiteral("1px solid #3c414b")));
        connect(swatch, &QPushButton::clicked, this, [this, c = colours[i]] { Pick(c); });
        // The grid position comes from the index: index 9 goes to row 1, column 1.
        grid->addWidget(swatch, i / 8, i % 8);
        swatches_.append(swatch);
    }
    layout->addLayout(grid);

    otherButton_ = new QPushButton(texts_.other, this);
    // The button is hidden rather than left unmade, so OtherButton() always returns a button.
    otherButton_->setVisible(otherEnabled);
    connect(otherButton_, &QPushButton::clicked, this, [this] {
        choosingOther_ = true;
        // choosingOther_ is set before this hide, so hideEvent does not emit finished and Exec
        // keeps waiting while the dialog is open.
        hide(); // the dialog takes the palette's place
        const std::optional<QColor> c =
            otherChooser_ ? otherChooser_(current_, parentWidget())
                          : SkinnedColorDialog(current_, parentWidget(), texts_.other);
        choosingOther_ = false;
        // No answer or an invalid colour ends the wait with chosen_ still empty.
        if (c && c->isValid())
            Pick(*c);
        else
            emit finished();
    });
    layout->addWidget(otherButton_);
}

std::optional<QColor> CColorPalette::SkinnedColorDialog(const QColor& current, QWidget* parent,
                                                        const QString& title) {
    QColorDialog dialog(current, parent);
    // The style sheet styles Qt's own dialog widgets, so the native dialog is turned off.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setStyleSheet(QString::fromLatin1(kDialogStyle));
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    // A cancel and an invalid selection both give nothing.
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<QColor> CColorPalette::Exec(QWidget* anchor) {
    // The size is fixed before moving and showing, so the popup appears at its final size.
    adjustSize();
    // The popup's top-left corner goes to the anchor's bottom-left corner, in screen coordinates.
    if (anchor != nullptr)
        move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    QEventLoop loop;
    connect(this, &CColorPalette::finished, &loop, &QEventLoop::quit);
    show();
    // The loop runs only while the popup is shown, because the end of the wait comes from a pick
    // or from hideEvent.
    if (isVisible())
        loop.exec();
    // This is empty when the popup closed without a pick.
    return chosen_;
}

void CColorPalette::Pick(const QColor& colour) {
    // chosen_ is set before hide, so hideEvent sees a choice and does not emit finished a second
    // time.
    chosen_ = colour;
    hide();
    emit finished();
}

void CColorPalette::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Closed by a click elsewhere: the wait ends with nothing picked. While the colour dialog
    // answers instead, the wait goes on.
    if (!choosingOther_ && !chosen_)
        emit finished();
}

} // namespace brindle
