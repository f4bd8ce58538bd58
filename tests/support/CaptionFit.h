// Whether the captions of a window fit their controls, each text measured with the font its
// control draws it in. A window test lays its window out in a language and asks for the misfits:
//     QStringList misfits = testing::CaptionMisfits(&dialog);
//     QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
#pragma once

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>

#include "gui/skin/CPngButton.h"

namespace brindle::testing {

// "window/control" by object names, for the messages.
inline QString CaptionControlName(const QWidget* control) {
    QString name = control->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(control->metaObject()->className());
    const QWidget* window = control->window();
    return window->objectName().isEmpty() ? name : window->objectName() + "/" + name;
}

// The captions of `root`'s children that are wider than their controls, one line each, such as
// `CKeyweaveDlg/1006 "Appliquer" needs 112 px, has 104`. Measured: image buttons (caption font
// and box), labels that do not wrap, combo box items, push buttons, check boxes, radio buttons
// and list headers. Controls of no size (not placed by the skin) are left out, hidden ones are
// not: they show in another state. `measured`, when given, counts the texts measured.
inline QStringList CaptionMisfits(QWidget* root, int* measured = nullptr) {
    QStringList misfits;
    auto check = [&](const QWidget* control, const QString& text, const QFont& font, int width) {
        if (measured)
            ++*measured;
        const int needed = QFontMetrics(font).horizontalAdvance(text);
        if (needed > width)
            misfits << QStringLiteral("%1 \"%2\" needs %3 px, has %4")
                           .arg(CaptionControlName(control), text)
                           .arg(needed)
                           .arg(width);
    };
    for (QWidget* control : root->findChildren<QWidget*>()) {
        if (control->width() <= 0 || control->height() <= 0)
            continue;
        QStyle* style = control->style();
        if (auto* button = qobject_cast<CPngButton*>(control)) {
            if (!button->CaptionShown() || button->text().isEmpty())
                continue;
            const QRect box = button->CaptionBox();
            check(button, button->text(), button->CaptionFont(),
                  button->CaptionRotated() ? box.height() : box.width());
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            QString text = label->text();
            if (label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            const int indent = label->indent() > 0 ? label->indent() : 0;
            check(label, text, label->font(),
                  label->contentsRect().width() - 2 * label->margin() - indent);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const int field = style
                                  ->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, combo)
                                  .width();
            for (int i = 0; i < combo->count(); ++i)
                check(combo, combo->itemText(i), combo->font(), field);
        } else if (auto* push = qobject_cast<QPushButton*>(control)) {
            if (push->text().isEmpty())
                continue;
            const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
            check(push, push->text(), push->font(), push->width() - margin);
        } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
            auto* box = static_cast<QAbstractButton*>(control);
            if (box->text().isEmpty())
                continue;
            const bool isCheckBox = qobject_cast<QCheckBox*>(control) != nullptr;
            const int indicator =
                style->pixelMetric(isCheckBox ? QStyle::PM_IndicatorWidth
                                              : QStyle::PM_ExclusiveIndicatorWidth,
                                   nullptr, box) +
                style->pixelMetric(isCheckBox ? QStyle::PM_CheckBoxLabelSpacing
                                              : QStyle::PM_RadioButtonLabelSpacing,
                                   nullptr, box);
            check(box, box->text(), box->font(), box->width() - indicator);
        } else if (auto* header = qobject_cast<QHeaderView*>(control)) {
            if (!header->model() || header->orientation() != Qt::Horizontal)
                continue;
            const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section))
                    continue;
                const QString text =
                    header->model()->headerData(section, Qt::Horizontal).toString();
                if (!text.isEmpty())
                    check(header, text, header->font(), header->sectionSize(section) - 2 * margin);
            }
        }
    }
    return misfits;
}

} // namespace brindle::testing
