// The lighting panel inside the main window: the switch, key clicks that paint while it is on
// (and the status line that says so), Fn, and a profile button that keeps the switch. One window
// for the whole program: the device service library and its callback are process-wide.
#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "WindowFixture.h"
#include "core/lighting/KeySlotTable.h"
#include "core/platform/IniFile.h"
#include "core/wire/Report.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/skin/CPngButton.h"
#include "gui/widgets/CSkinColorBtn.h"

using namespace brindle;
using namespace brindle::testing;
using namespace brindle::lighting_ids;

// One window and keyboard serve every test in turn, so the switch, effect and log carry over. The
// first test expects the switch off. Later tests call ShowPaintingMode so they do not depend on
// what came before.
class MainWindowLightingTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    LightingPanel& Panel() { return window_->Lighting(); }
    QString DengCheck() {
        // The switch is read from vara.ini in the user folder, with an empty string when it is
        // missing.
        return QString::fromStdU16String(ReadIniString(
            (root_.path() + "/user/vara.ini").toStdString(), u"KEYCOLOR", u"DengCheck", u"", 8));
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            window_->Session().WaitIdle();
            QCoreApplication::processEvents();
        }
    }
    // The colour writes since the last look: (address, bytes).
    std::vector<std::pair<int, std::vector<int>>> ColourWrites() {
        Settle();
        std::vector<std::pair<int, std::vector<int>>> writes;
        // The raw reports use the same layout as the fixture's Decode: command at byte 3, length
        // at byte 4, address at bytes 5–6 and payload from byte 8. Only key-colour writes are
        // kept, and the log is cleared after each look.
        for (const auto& r : keyboard_->Reports())
            if (r[3] == cmd::kWriteKeyColours)
                writes.push_back(
                    {r[5] | r[6] << 8, std::vector<int>(r.begin() + 8, r.begin() + 8 + r[4])});
        keyboard_->Ctl({"clear-log"});
        return writes;
    }
    void ClickPicture(int id) {
        QWidget* w = window_->Control(id);
        QVERIFY(w->isVisible());
        // Every click is followed by a settle so the panel's writes have reached the keyboard.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(0, 0));
        Settle();
    }

    // The lighting shown, in the mode whose key clicks paint (the user's own colours).
    void ShowPaintingMode() {
        // The switch toggles, so it is clicked only when it is off.
        if (!Panel().LightingSwitchOn())
            ClickPicture(kSwitch);
        QVERIFY(Panel().LightingSwitchOn());
        QComboBox* modes = Panel().Controls().Combo(kModeList);
        const int custom = Panel().Model().modeSlots.PositionOf(20);
        QVERIFY(custom >= 0);
        if (modes->currentIndex() != custom) {
            modes->setCurrentIndex(custom);
            // setCurrentIndex alone does not emit activated, and the panel reacts to activated.
            emit modes->activated(custom);
            Settle();
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts());
        QVERIFY(StartAttachedWindow(window_, ClickSetup(std::chrono::milliseconds(1000))));
        QSignalSpy refreshed(&Panel(), &LightingPanel::refreshed);
        // The panel may have refreshed before the spy existed, so a filled effect list also counts
        // as loaded.
        QVERIFY(refreshed.wait(5000) || Panel().Controls().Combo(kModeList)->count() > 0);
        Settle();
    }

    void Switch_onWritesDengCheckAndKeyClicksPaint() {
        QVERIFY(!Panel().LightingSwitchOn());
        ClickPicture(kSwitch);
        QCOMPARE(DengCheck(), QStringLiteral("1"));
        QVERIFY(Panel().LightingSwitchOn());
        QComboBox* modes = Panel().Controls().Combo(kModeList);
        QVERIFY(modes->isVisible());
        const int custom = Panel().Model().modeSlots.PositionOf(20);
        QVERIFY(custom >= 0);
        modes->setCurrentIndex(custom);
        emit modes->activated(custom);
        Panel().Controls().Colour(kPaintColour)->SetChooser([](const QColor&, QWidget*) {
            return std::optional<QColor>(QColor(10, 20, 30));
        });
        QTest::mouseClick(Panel().Controls().Colour(kPaintColour), Qt::LeftButton, {},
                          QPoint(0, 0));
        keyboard_->Ctl({"clear-log"});

        const int shown = window_->Session().ShownProfile();
        CPngButton* a = window_->Button(1058);
        QTest::mouseClick(a, Qt::LeftButton); // A
        auto writes = ColourWrites();
        QCOMPARE(writes.size(), size_t{1});
        // Key A, slot 64, lands at the shown profile × 512 + 192.
        QCOMPARE(writes[0].first, shown * 512 + 64 * 3);
        QCOMPARE(writes[0].second, (std::vector<int>{10, 20, 30}));
        // The key now shows its picture and its colour half and half, in every pixel.
        const QImage look = a->grab().toImage();
        const QPixmap* picture = a->PictureFor(a->CurrentPicture());
        QVERIFY(picture != nullptr && !picture->isNull());
        const QImage under = picture->toImage();
        const QColor colour(10, 20, 30);
        for (const QPoint at : {QPoint(1, 1), QPoint(a->width() / 2, a->height() / 2),
                                QPoint(a->width() - 2, a->height() - 2)}) {
            // SourcePosition offsets into the key's picture. Each channel must be the average of
            // picture and colour, within 1 for rounding.
            const QColor was = under.pixelColor(a->SourcePosition() + at);
            const QColor now = look.pixelColor(at);
            QVERIFY2(std::abs(now.red() - (was.red() + colour.red()) / 2) <= 1 &&
                         std::abs(now.green() - (was.green() + colour.green()) / 2) <= 1 &&
                         std::abs(now.blue() - (was.blue() + colour.blue()) / 2) <= 1,
                     qPrintable(was.name() + QStringLiteral(" -> ") + now.name()));
        }
        // With BRINDLE_SCREENSHOT_DIR set, the window with its key colours is saved for a look.
        if (const QByteArray dir = qgetenv("BRINDLE_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(window_->grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("key-colours.png"))));

        window_->OnCommand(ids::kFn);
        writes = ColourWrites();
        QCOMPARE(writes.size(), size_t{1});
        // Fn goes to slot 110, at the shown profile × 512 + 330.
        QCOMPARE(writes[0].first, shown * 512 + 330);

        // The extra keys keep their assignment: no colour.
        QTest::mouseClick(window_->Button(KeyViewExtraKeyId(0)), Qt::LeftButton);
        // An extra key sends no colour write.
        QVERIFY(ColourWrites().empty());
    }

    void ProfileButton_keepsTheSwitch_andShowsTheNewProfilesLighting() {
        ShowPaintingMode();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!window_->StatusText().isEmpty()); // key clicks paint, and the window says so
        QSignalSpy refreshed(&Panel(), &LightingPanel::refreshed);
        // Profile button 1 reloads the panel for profile 1. The switch and its file line stay on.
        window_->OnCommand(KeyboardView::kProfileButtons[1]);
        QVERIFY(refreshed.wait(5000));
        Settle();
        QVERIFY(Panel().LightingSwitchOn());
        QCOMPARE(DengCheck(), QStringLiteral("1"));
        QCOMPARE(window_->Session().ShownProfile(), 1);
        QCOMPARE(Panel().Model().shownProfile, 1);
        QVERIFY(Panel().Controls().Control(kModeList)->isVisible());

        // Switched off, key clicks go to their assignment again and the status line is empty.
        ClickPicture(kSwitch);
        QCOMPARE(DengCheck(), QStringLiteral("0"));
        // With the switch off, the status line is empty again.
        QVERIFY(window_->StatusText().isEmpty());
        QVERIFY(Panel().Controls().Control(kModeList)->isVisible());
    }

    void UndoOfAPaintedKey_givesBackItsColourOnTheKeyboardInTheFileAndOnTheKey() {
        ShowPaintingMode();
        if (QTest::currentTestFailed())
            return;
        // The profile's own user mode file, sent again as the window does when it shows it: the
        // file as it goes with the keyboard's colours.
        const int shown = window_->Session().ShownProfile();
        // Renaming entry 9 writes the profile's own user mode file, so the rest of the test reads
        // and restores that file.
        QVERIFY(Panel().Files().WriteUserModeName(shown, 9, u"Spare"));
        QSignalSpy shownAgain(&Panel(), &LightingPanel::refreshed);
        Panel().ShowProfile(shown);
        QVERIFY(shownAgain.wait(5000));
        Settle();
        // The slot, the keyboard's colour table and the model's key colour are all taken before
        // painting, so undo can be compared with them.
        const int mode = Panel().Model().user.current;
        const KeySlotColour slotBefore = Panel().Files().ReadKeySlot(shown, mode, 64);
        const QString coloursBefore = keyboard_->Ctl({"dump", "colours"});
        const Rgb keyBefore = Panel().Model().keyColours.Colour(shown, 64);

        Panel().Controls().Colour(kPaintColour)->SetChooser([](const QColor&, QWidget*) {
            return std::optional<QColor>(QColor(200, 100, 50));
        });
        QTest::mouseClick(Panel().Controls().Colour(kPaintColour), Qt::LeftButton, {},
                          QPoint(0, 0));
        QTest::mouseClick(window_->Button(1058), Qt::LeftButton); // A
        Settle();
        QVERIFY(keyboard_->Ctl({"dump", "colours"}) != coloursBefore);
        QVERIFY(Panel().Files().ReadKeySlot(shown, mode, 64).colour == (Rgb{200, 100, 50}));

        // The queued answer says yes to the window's confirmation for undo.
        messages_.answers = {true};
        QSignalSpy reloaded(&Panel(), &LightingPanel::refreshed);
        window_->OnCommand(ids::kUndoWrite);
        QVERIFY(reloaded.wait(5000));
        Settle();
        // Undo gives back the keyboard's whole colour table, slot 64's colour and follows-base
        // flag in the file, and the model's colour for the key.
        QCOMPARE(keyboard_->Ctl({"dump", "colours"}), coloursBefore);
        const KeySlotColour slotAfter = Panel().Files().ReadKeySlot(shown, mode, 64);
        QVERIFY(slotAfter.colour == slotBefore.colour);
        QCOMPARE(slotAfter.followsBase, slotBefore.followsBase);
        QVERIFY(Panel().Model().keyColours.Colour(shown, 64) == keyBefore);
    }

    void cleanupTestCase() {
        // The exit sequence runs while the window and keyboard still exist. The keyboard is
        // stopped last.
        window_->ExitSequence();
        window_.reset();
        keyboard_->Stop();
    }
};

QTEST_MAIN(MainWindowLightingTest)
#include "MainWindowLighting_test.moc"
