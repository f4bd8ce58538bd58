// The program's plain windows in the skin's colours: message boxes, menus and the file dialog are
// dark with light text once the style is applied, as the program applies it at start.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "core/skin/SkinColours.h"
#include "gui/app/BrindleStyle.h"
#include "gui/app/QtUserMessages.h"
#include "gui/desktop/QtFileChooser.h"

using namespace brindle;

namespace {

// The mean grey level of a widget as it draws itself.
int MeanGrey(QWidget* widget) {
    // grab() renders the widget as it would appear on screen; every pixel's qGray is summed and
    // divided by the pixel count, so a 2 by 1 grab of greys 0 and 100 gives 50.
    const QImage image = widget->grab().toImage();
    // A 64-bit sum, because a 3000 by 3000 white grab adds up to about 2.3 billion, past the range
    // of int.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return static_cast<int>(sum / (qint64(image.width()) * image.height()));
}

// Runs `inspect` on the modal window the blocking call that follows opens. Whatever `inspect`
// found, the window is closed afterwards, so a failed check cannot leave the test waiting.
void WhenModalOpens(std::function<void(QWidget*)> inspect) {
    // A zero delay fires only once an event loop runs, which is the nested loop of the blocking
    // call the caller makes next, so this must be called before that call.
    QTimer::singleShot(0, [inspect] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget* modal = QApplication::activeModalWidget();
        // A failed QVERIFY inside `inspect` returns only from `inspect`, so the close below still
        // runs.
        inspect(modal);
        // The active modal widget is read again: if `inspect` already closed the window, it no
        // longer matches `modal` and is not rejected a second time.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialog != nullptr && dialog == modal)
            dialog->reject();
    });
}

} // namespace

// Qt Test runs each private slot below as one test, in the order they are declared.
class BrindleStyleTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all the tests, so every later check sees the styled application.
    void initTestCase() { ApplyBrindleStyle(*qApp); }

    void palette_darkWindowsLightTextAmberSelection() {
        const QPalette p = QApplication::palette();
        QVERIFY(p.color(QPalette::Window).lightness() < 50);
        QVERIFY(p.color(QPalette::Base).lightness() < 50);
        QVERIFY(p.color(QPalette::WindowText).lightness() > 200);
        QVERIFY(p.color(QPalette::ButtonText).lightness() > 200);
        // rgb() carries an opaque alpha byte on top; the mask keeps only red, green and blue for
        // the comparison with the accent.
        QCOMPARE(p.color(QPalette::Highlight).rgb() & 0xFFFFFF, skincolour::kAccent);
        // Disabled text must be dimmer than enabled text.
        QVERIFY(p.color(QPalette::Disabled, QPalette::WindowText).lightness() <
                p.color(QPalette::WindowText).lightness());
    }

    void messageBox_darkWithLightTextAndOkCloses() {
        QtUserMessages messages;
        bool inspected = false;
        // Registered before ShowInfo, because ShowInfo does not return until the box is closed.
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            QVERIFY(MeanGrey(box) < 70);
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            QVERIFY(label->palette().color(QPalette::WindowText).lightness() > 200);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QVERIFY(ok != nullptr);
            // The button is allowed to be somewhat lighter than the box as a whole (below 90
            // against 70).
            QVERIFY(MeanGrey(ok) < 90);
            inspected = true;
            // Clicking Ok ends ShowInfo's modal loop, so the helper then finds no matching dialog
            // to reject.
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        messages.ShowInfo(u"No keyboard found.");
        // Stays false if no modal window ever opened and the lambda never ran.
        QVERIFY(inspected);
    }

    void menu_darkBackground() {
        QMenu menu;
        menu.addAction(QStringLiteral("Import"));
        menu.addAction(QStringLiteral("Backup"));
        // popup() does not block, so the menu is checked directly once it is exposed and can be
        // grabbed.
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QVERIFY(MeanGrey(&menu) < 60);
        menu.close();
    }

    void fileChooser_qtOwnDialogInSkinColours_cancelGivesNothing() {
        QtFileChooser files;
        bool inspected = false;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog != nullptr);
            // The desktop's own dialog would not take the program's style.
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(MeanGrey(dialog) < 70);
            inspected = true;
            // Rejecting makes ChooseFileToOpen return an empty string, checked below.
            dialog->reject();
        });
        const std::string chosen = files.ChooseFileToOpen({"kwv", "*.kwv", "(*.kwv)|*.kwv||"});
        QVERIFY(inspected);
        QVERIFY(chosen.empty());
    }

    void fileChooser_columnsSizedToWhatTheyShow() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString name = QStringLiteral("a profile file with quite a long name 0123456789.kwv");
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QtFileChooser files;
        // If the view or its rows never turn up, `needed` stays 0 and `dateWidth` stays -1, so
        // both checks after the dialog fail rather than pass.
        int nameWidth = -1, needed = 0, dateWidth = -1, dateNeeded = 0;
        WhenModalOpens([&](QWidget* modal) {
            auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            // Leaving early keeps those defaults; the helper still closes the dialog, so the test
            // does not hang.
            if (view == nullptr)
                return;
            // The folder is read on a thread of the dialog's own.
            if (!QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) > 0; },
                                 5000))
                return;
            // Lets the view handle pending events before its column widths are read.
            QCoreApplication::processEvents();
            nameWidth = view->columnWidth(0);
            // sizeHintForColumn is protected in QTreeView but public in QAbstractItemView; the
            // cast only makes the call reachable, and virtual dispatch still reaches the tree
            // view's version.
            needed = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0);
            const int last = view->header()->count() - 1;
            dateWidth = view->columnWidth(last);
            dateNeeded = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(last);
        });
        const std::string chosen = files.ChooseFileToOpen(
            {"kwv", "*.kwv", "(*.kwv)|*.kwv||", folder.path().toStdString()});
        QVERIFY(chosen.empty());
        // On failure the message shows both widths, for example "180 < 320".
        QVERIFY2(needed > 0 && nameWidth >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(nameWidth).arg(needed)));
        QVERIFY2(dateWidth >= dateNeeded,
                 qPrintable(QStringLiteral("%1 < %2").arg(dateWidth).arg(dateNeeded)));
    }
};

// Creates the application object and runs the test slots.
QTEST_MAIN(BrindleStyleTest)
#include "BrindleStyle_test.moc"
