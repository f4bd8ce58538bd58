// What a screen reader finds in the main window and in each of its dialogs, read through the
// accessibility interfaces as the bus reads them: every shown push button, check box, radio
// button, slider and combo box goes by a name.
#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/widgets/CColorPalette.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// Tallies for one read: `controls` counts every shown control of the five roles, named or not.
// `unnamed` gets one line per control whose trimmed name is empty. `names` gets every control's
// trimmed name, empty ones included, so its size always equals `controls`.
struct Dump {
    int controls = 0;
    QStringList unnamed;
    QStringList names;
};

// The shown controls below `node` that a user works, with their names.
void Walk(QAccessibleInterface* node, Dump& dump) {
    // Depth-first over the whole subtree. A child skipped as invisible is never descended into, so
    // its descendants are left out too, whatever their own state.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child == nullptr || child->state().invisible)
            continue;
        switch (child->role()) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Slider:
        case QAccessible::ComboBox: {
            ++dump.controls;
            // Trimmed so that a name made only of spaces counts as missing, the same as no name.
            const QString name = child->text(QAccessible::Name).trimmed();
            if (name.isEmpty()) {
                QObject* object = child->object();
                // Builds "class objectName (description)" so a failing check names the widget; "?"
                // and an empty object name stand in when the interface has no QObject behind it.
                dump.unnamed << QStringLiteral("%1 %2 (%3)")
                                    .arg(object ? object->metaObject()->className() : "?")
                                    .arg(object ? object->objectName() : QString())
                                    .arg(child->text(QAccessible::Description));
            }
            dump.names << name;
            break;
        }
        default:
            break;
        }
        // Recurses into every shown child whatever its role, so controls inside panes, groups and
        // even inside a counted control are reached and counted as well.
        Walk(child, dump);
    }
}

Dump Read(QWidget* window) {
    Dump dump;
    // `Read` passes the window's interface straight to `Walk`, which dereferences it without a
    // null check.
    Walk(QAccessible::queryAccessibleInterface(window), dump);
    return dump;
}

} // namespace

class AccessibleNamesTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    // Runs `open`, which shows a modal dialog and waits for it; reads the dialog with `read` and
    // closes it.
    Dump ReadModal(const std::function<void()>& open,
                   const std::function<Dump(QWidget*)>& read = Read) {
        // `open` blocks in the dialog's own event loop, so the checking runs from a timer in that
        // loop. `dump` and `wasRead` are captured by reference; the timer is stopped again once
        // `open` returns.
        Dump dump;
        bool wasRead = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Skips ticks with no modal widget, with the main window itself, or with a dialog not
            // yet shown, and tries again 20 ms later.
            if (dialog == nullptr || dialog == window_.get() || !dialog->isVisible())
                return;
            // Stopped before reading so that a slow `read` (which may click through pages) cannot
            // start a second read from a later tick.
            poll.stop();
            dump = read(dialog);
            wasRead = true;
            // Rejecting ends the dialog's loop, which lets `open` return; a modal widget that is
            // no QDialog is left open.
            if (auto* d = qobject_cast<QDialog*>(dialog))
                d->reject();
        });
        // Started before `open` because `open` does not return until the dialog closes.
        poll.start(20);
        open();
        poll.stop();
        // A dialog that never appeared adds a line to `unnamed`, so the callers' check on
        // `unnamed` fails with this text instead of passing on an empty read.
        if (!wasRead)
            dump.unnamed << QStringLiteral("the dialog did not open");
        return dump;
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        QVERIFY(StartWindow(setup));
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QVERIFY(WaitWindowIdle(*window_));
    }

    void cleanupTestCase() {
        if (window_)
            QVERIFY(WaitWindowIdle(*window_));
        window_.reset();
    }

    void MainWindow_everyControlNamed_theMenuButtonApartFromTheMenuKey() {
        const Dump dump = Read(window_.get());
        QVERIFY2(dump.unnamed.isEmpty(), qPrintable(dump.unnamed.join(", ")));
        QVERIFY2(dump.controls > 150, qPrintable(QString::number(dump.controls)));
        // The keyboard's Menu key keeps its name; the program's menu button has one of its own.
        QCOMPARE(dump.names.count(QStringLiteral("Menu")), 1);
        QCOMPARE(dump.names.count(QStringLiteral("Program menu")), 1);
        QCOMPARE(QAccessible::queryAccessibleInterface(window_->Button(ids::kButtonMenu))
                     ->text(QAccessible::Name),
                 QStringLiteral("Program menu"));
    }

    void Dialogs_everyControlNamed_data() {
        QTest::addColumn<int>("which");
        QTest::addRow("profile manager") << 0;
        QTest::addRow("rules") << 1;
        QTest::addRow("update") << 2;
        QTest::addRow("about") << 3;
    }

    void Dialogs_everyControlNamed() {
        QFETCH(int, which);
        QWidget* dialog = nullptr;
        // No default case: an unknown row leaves `dialog` null and the next check fails.
        switch (which) {
        case 0:
            window_->OpenProfileManager();
            dialog = window_->ProfileManager();
            break;
        case 1:
            window_->OpenRulesDialog();
            dialog = window_->RulesDialog();
            break;
        case 2:
            window_->OpenUpdateDialog();
            dialog = window_->UpdateDialog();
            break;
        case 3:
            window_->OpenAbout();
            dialog = window_->About();
            break;
        }
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        const Dump dump = Read(dialog);
        // The dialog is closed before any check, because a failing QVERIFY returns at once and
        // would otherwise leave it open for the next row.
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        QVERIFY2(dump.controls > 0, "no controls read");
        QVERIFY2(dump.unnamed.isEmpty(), qPrintable(dump.unnamed.join(", ")));
        // Waits for the window to settle before the next row opens another dialog.
        QVERIFY(WaitWindowIdle(*window_));
    }

    void KeyAssignmentDialog_everyControlNamed() {
        // Each page of the dialog in turn: key, macro, media, function.
        const Dump dump = ReadModal([this] { ClickControl(*window_, 1058); }, // A
                                    [](QWidget* shown) {
                                        // Assumes the modal widget shown is this dialog type;
                                        // nothing checks it.
                                        auto* dialog = static_cast<Keyweave_DlgComposite*>(shown);
                                        // The first page is read before any click.
                                        Dump all = Read(dialog);
                                        for (int page : {Keyweave_DlgComposite::kPageMacro,
                                                         Keyweave_DlgComposite::kPageMedia,
                                                         Keyweave_DlgComposite::kPageFunction}) {
                                            // Each click switches the page; controls outside the
                                            // page area are read again on every page, so
                                            // `all.controls` counts them once per page.
                                            dialog->Button(page)->click();
                                            const Dump more = Read(dialog);
                                            all.controls += more.controls;
                                            all.unnamed += more.unnamed;
                                            all.names += more.names;
                                        }
                                        return all;
                                    });
        QVERIFY2(dump.controls > 20, qPrintable(QString::number(dump.controls)));
        // The on-screen keyboard's button goes by what it does, whether or not one is installed.
        QVERIFY(dump.names.contains(QStringLiteral("Open the on-screen keyboard")));
        QVERIFY2(dump.unnamed.isEmpty(), qPrintable(dump.unnamed.join(", ")));
    }

    void ColourPaletteAndDialog_everyControlNamed() {
        CColorPalette palette(Qt::red, Qt::white, true, {"Automatic", "Other colour"});
        palette.show();
        const Dump swatches = Read(&palette);
        // Exactly 18 controls are expected among the palette's shown children.
        QCOMPARE(swatches.controls, 18);
        QVERIFY2(swatches.unnamed.isEmpty(), qPrintable(swatches.unnamed.join(", ")));
        QVERIFY(swatches.names.contains(QStringLiteral("#FF0000")));
        // Hidden first so only the modal dialog is read next; its default `read` is `Read`, and
        // the returned colour is dropped.
        palette.hide();
        const Dump dialog = ReadModal([this] {
            (void)CColorPalette::SkinnedColorDialog(Qt::red, window_.get(), "Other colour");
        });
        QVERIFY2(dialog.controls > 2, qPrintable(QString::number(dialog.controls)));
        QVERIFY2(dialog.unnamed.isEmpty(), qPrintable(dialog.unnamed.join(", ")));
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "AccessibleNames_test.moc"
