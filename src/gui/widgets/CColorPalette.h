// The drop-down palette of a colour button: the automatic colour, sixteen standard colours and,
// when offered, "other colour", which opens a colour dialog in the skin's colours.
#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QAbstractButton;

namespace brindle {

class CColorPalette : public QFrame {
    Q_OBJECT
public:
    struct Texts {
        QString automatic; // the automatic entry's caption
        QString other;     // the "other colour" entry's caption and the dialog's title
    };
    // The dialog behind "other colour"; replaceable so tests answer without a dialog.
    using OtherChooser =
        std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;

    CColorPalette(const QColor& current, const QColor& automatic, bool otherEnabled, Texts texts,
                  QWidget* parent = nullptr);

    // Shows the palette below `anchor` and waits until a colour is picked or the palette closes
    // (nothing then).
    std::optional<QColor> Exec(QWidget* anchor);

    void SetOtherChooser(OtherChooser chooser) { otherChooser_ = std::move(chooser); }
    // The skin's colour dialog.
    static std::optional<QColor> SkinnedColorDialog(const QColor& current, QWidget* parent,
                                                    const QString& title);
    static const QList<QColor>& StandardColors();

    QAbstractButton* AutomaticButton() const { return automaticButton_; }
    QAbstractButton* OtherButton() const { return otherButton_; }
    const QList<QAbstractButton*>& Swatches() const { return swatches_; }

signals:
    // A colour was picked or the palette closed.
    void finished();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void Pick(const QColor& colour);

    QColor current_;
    std::optional<QColor> chosen_;
    QAbstractButton* automaticButton_ = nullptr;
    QAbstractButton* otherButton_ = nullptr;
    QList<QAbstractButton*> swatches_;
    OtherChooser otherChooser_;
    Texts texts_;
    bool choosingOther_ = false;
};

} // namespace brindle
