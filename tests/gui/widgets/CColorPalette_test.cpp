// The colour button's drop-down palette: a standard colour, the automatic colour, "other colour"
// through the skinned colour dialog, and closing without a pick.
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "gui/widgets/CColorPalette.h"
#include "gui/widgets/CSkinColorBtn.h"

using brindle::CColorPalette;
using brindle::CSkinColorBtn;

// Clicking the colour button does not return until the palette closes, so each test schedules its
// action on the palette before it clicks.
class CColorPaletteTest : public QObject {
    Q_OBJECT

    // Runs `act` on the palette once it is up (the button's click waits for it).
    static void WhenPaletteShows(std::function<void(CColorPalette*)> act) {
        // A zero-delay timer runs inside the event loop that the blocking click spins, and by then
        // the palette is the active popup.
        QTimer::singleShot(0, [act] {
            auto* palette = qobject_cast<CColorPalette*>(QApplication::activePopupWidget());
            QVERIFY(palette != nullptr);
            act(palette);
        });
    }

private slots:
    // Picking the third swatch changes the colour to (255, 255, 0) and emits ColorChanged once.
    void Swatch_pickedColourBecomesTheButtonsColour() {
        CSkinColorBtn button(1155);
        button.resize(84, 28);
        button.EnableOtherButton(true);
        button.show();
        QSignalSpy changed(&button, &CSkinColorBtn::ColorChanged);
        WhenPaletteShows([](CColorPalette* p) {
            QVERIFY(p->OtherButton()->isVisible());
            // When the environment variable is set and not empty, a picture of the open palette is
            // saved into that directory.
            const QByteArray shots = qgetenv("BRINDLE_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                p->grab().save(QString::fromLocal8Bit(shots) + "/colour-palette.png");
            QTest::mouseClick(p->Swatches().at(2), Qt::LeftButton);
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(button.Color(), QColor(255, 255, 0));
    }

    // EnableOtherButton is not called here, so "other" is hidden. Closing without a pick leaves
    // the colour red and emits nothing, and the Automatic button then sets the colour given to
    // SetAutomaticColor.
    void Automatic_andClosingWithoutAPick() {
        CSkinColorBtn button(1160);
        button.resize(84, 28);
        button.SetAutomaticColor(QColor(1, 2, 3));
        button.SetColor(Qt::red);
        button.show();
        QSignalSpy changed(&button, &CSkinColorBtn::ColorChanged);
        WhenPaletteShows([](CColorPalette* p) {
            QVERIFY(!p->OtherButton()->isVisible()); // "other" not offered
            p->close();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(button.Color(), QColor(Qt::red));
        WhenPaletteShows(
            [](CColorPalette* p) { QTest::mouseClick(p->AutomaticButton(), Qt::LeftButton); });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(button.Color(), QColor(1, 2, 3));
    }

    // Clicking "other" opens a modal dialog that also blocks, so a second zero-delay timer is
    // queued before that click and runs inside the dialog's loop. The dialog's title is the second
    // text given to SetTexts.
    void Other_opensTheSkinnedColourDialog() {
        CSkinColorBtn button(1152);
        button.resize(84, 28);
        button.EnableOtherButton(true);
        button.SetTexts(QStringLiteral("Automatic"), QStringLiteral("Other Color..."));
        button.show();
        QStringList highlightedOtherwise;
        WhenPaletteShows([notAccent = &highlightedOtherwise](CColorPalette* p) {
            QTimer::singleShot(0, [notAccent] {
                auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog != nullptr);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Other Color..."));
                QVERIFY(!dialog->styleSheet().isEmpty());
                // Selections (the colour fields, the chosen cell) in the skin's accent, never
                // the style's default blue.
                for (QWidget* w : dialog->findChildren<QWidget*>()) {
                    // Each child is polished first so that the style sheet's palette has been
                    // applied before its highlight is read. The class of any child whose highlight
                    // is not the accent is recorded, and the final check prints the list.
                    w->ensurePolished();
                    if (w->palette().color(QPalette::Highlight) != QColor(0xf2, 0xa3, 0x3a))
                        *notAccent << QString::fromLatin1(w->metaObject()->className());
                }
                // Accepting with this colour must make it the button's colour once both loops have
                // returned.
                dialog->setCurrentColor(QColor(10, 20, 30));
                dialog->accept();
            });
            QTest::mouseClick(p->OtherButton(), Qt::LeftButton);
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(button.Color(), QColor(10, 20, 30));
        QVERIFY2(highlightedOtherwise.isEmpty(), qPrintable(highlightedOtherwise.join(' ')));
    }
};

QTEST_MAIN(CColorPaletteTest)
#include "CColorPalette_test.moc"
