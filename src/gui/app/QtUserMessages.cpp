/*
 * Shows each message as a modal QMessageBox over parent_ (none when null) and turns the pressed
 * button into the interface's answer.
 */
#include "gui/app/QtUserMessages.h"

#include <QMessageBox>

namespace brindle {

void QtUserMessages::ShowInfo(const std::u16string& text) {
    QMessageBox::information(parent_, QString(), QString::fromStdU16String(text), QMessageBox::Ok);
}

bool QtUserMessages::AskYesNo(const std::u16string& text) {
    return QMessageBox::question(parent_, QString(), QString::fromStdU16String(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

Answer QtUserMessages::AskYesNoCancel(const std::u16string& text) {
    switch (QMessageBox::question(parent_, QString(), QString::fromStdU16String(text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Cancel and any other result, such as the box closed without a button, count as Cancel.
    default:
        return Answer::Cancel;
    }
}

} // namespace brindle
