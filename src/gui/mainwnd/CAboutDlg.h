// The About box: a small dark modeless window in the skin's colours, without a frame (so without
// a maximise button), dragged by its background. It shows the skin's wordmark (or the program
// icon when the skin has none), the version, the copyright, the link and OK. Escape and OK close
// it; F1 opens the help page.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <functional>

#include "core/lang/TextLookup.h"

class QLabel;
class QPushButton;

namespace brindle {

class CHyperLink;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    struct Look {
        QPixmap wordmark; // cut from the skin; null when the skin has none
        QIcon icon;       // shown instead of a missing wordmark
        QString linkText; // empty: no link line
        // A string key whose text replaces linkText (the help page is called by its name).
        std::u16string linkTextKey;
        QString linkTarget;
        std::function<void(const QString& target)> openLink;
        std::function<void()> openHelp;
    };

    // Control ids of the box's texts (their object names).
    static constexpr int kCopyright = 1205, kVersion = 1206, kLink = 1124;

    CAboutDlg(QWidget* parent, Look look);

    // The language message: re-captions the box with texts of the given lookup.
    void ApplyLanguage(const TextLookup& lookup);

    QLabel* Wordmark() const { return mark_; }
    QLabel* Heading() const { return heading_; }
    QLabel* VersionText() const { return version_; }
    QLabel* CopyrightText() const { return copyright_; }
    CHyperLink* Link() const { return link_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* mark_;
    QLabel* heading_;
    QLabel* version_;
    QLabel* copyright_;
    CHyperLink* link_;
    QPushButton* ok_;
    std::function<void()> openHelp_;
    std::u16string linkTextKey_;
    bool shapeByTransparency_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace brindle
