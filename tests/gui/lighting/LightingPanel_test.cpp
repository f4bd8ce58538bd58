// The lighting panel's clicks and the exact reports and file lines each sends or writes, against
// a virtual keyboard that lists every effect.
#include <QAccessible>

#include "LightingPanelFixture.h"

using namespace brindle;
using namespace brindle::test;

class LightingPanelTest : public QObject, public LightingPanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!StartKeyboard("brindle-lighting-gui"))
            QSKIP("the virtual keyboard, libHidServ.so or the default skin is not built");
    }
    void cleanupTestCase() { StopKeyboard(); }
    void init() { MakePanel(); }
    void cleanup() { DestroyPanel(); }

    // The slider runs opposite to the stored speed: position = 4 − stored. Stored 4 shows position
    // 0. A click at the right end (position 4) writes 0, and reading that 0 back puts the slider
    // at 4 again.
    void Speed_positionFourWritesZero_andAReadZeroPutsTheSliderAtFour() {
        SetBlock(0, 2, {4});
        Attach(0, true);
        CBitmapSlider* speed = panel_->Controls().Slider(kSpeed);
        QCOMPARE(speed->value(), 0);
        QTest::mouseClick(speed, Qt::LeftButton, {},
                          QPoint(speed->width() - 1, speed->height() / 2));
        ExpectLightingTransfer({{2, {0}}});
        // The slider's face shows a skin picture chosen from its position.
        QCOMPARE(speed->Face().cacheKey(), panel_->Picture("10.bmp").cacheKey());
        panel_->ReloadShownProfile();
        Settle();
        QCOMPARE(speed->value(), 4);
    }

    void Brightness_arrowKeysWriteEachValueAtOnce() {
        SetBlock(0, 1, {2});
        Attach(0, true);
        CBitmapSlider* brightness = panel_->Controls().Slider(kBrightness);
        brightness->setFocus();
        // Each arrow key press makes its own transfer. Stored 2 becomes 3, then 4, then back to 3.
        QTest::keyClick(brightness, Qt::Key_Right);
        ExpectLightingTransfer({{1, {3}}});
        QTest::keyClick(brightness, Qt::Key_Right);
        ExpectLightingTransfer({{1, {4}}});
        QTest::keyClick(brightness, Qt::Key_Left);
        ExpectLightingTransfer({{1, {3}}});
        QCOMPARE(Lighting(0)[1], 3);
        QCOMPARE(brightness->Face().cacheKey(), panel_->Picture("3.bmp").cacheKey());
    }

    void Arrows_firstClickedTwiceWritesFFTwice() {
        SetBlock(2, 3, {0});
        Attach(2, true);
        // Clicking the same arrow twice writes 0xFF both times. The panel does not skip the
        // repeated value.
        Click(kFirstArrow);
        Click(kFirstArrow);
        const std::vector<Sent> sent = Traffic();
        // Two transfers of begin, write and end make six reports. The writes are at positions 1
        // and 4, each at profile 2's byte 3, address 87.
        QCOMPARE(sent.size(), 6u);
        QCOMPARE(sent[1].address, 2 * 42 + 3);
        QCOMPARE(sent[1].data, Bytes{0xFF});
        QCOMPARE(sent[4].data, Bytes{0xFF});
        QCOMPARE(panel_->Controls().Picture(kFirstArrow)->pixmap().cacheKey(),
                 panel_->Picture("leftdown.bmp").cacheKey());
        Click(kSecondArrow);
        // The second arrow writes 0 at the same byte.
        ExpectLightingTransfer({{2 * 42 + 3, {0}}});
    }

    void Colours_buttonClearsMulticolourAndWritesTheColour_togglesAndHues() {
        Attach(0, true); // effect 1: colour group B
        CSkinColorBtn* colour = panel_->Controls().Colour(kColourB);
        // The stub chooser returns the colour at once, so no dialog opens.
        colour->SetChooser(
            [](const QColor&, QWidget*) { return std::optional<QColor>(QColor(1, 2, 3)); });
        Click(kColourB);
        // One transfer clears the multicolour flag at byte 4 and then writes the three colour
        // bytes at 5–7. Colour button A shows the same colour afterwards.
        ExpectLightingTransfer({{4, {0}}, {5, {1, 2, 3}}});
        QCOMPARE(panel_->Controls().Colour(kColourA)->Color(), QColor(1, 2, 3));
        Click(kColourfulB);
        ExpectLightingTransfer({{4, {1}}});
        QCOMPARE(panel_->Controls().Picture(kColourfulB)->pixmap().cacheKey(),
                 panel_->Picture("sjsdown.bmp").cacheKey());
        // List position 16 holds effect 17. The Traffic call that follows discards the writes for
        // choosing it.
        Choose(panel_->Controls().Combo(kModeList), 16); // effect 17: the hues
        Traffic();
        Click(kHueGreen);
        // The hue is byte 17. Green is 2.
        ExpectLightingTransfer({{17, {2}}});
        QCOMPARE(panel_->Controls().Picture(kHueGreen)->pixmap().cacheKey(),
                 panel_->Picture("lvok.bmp").cacheKey());
    }

    void Hues_readAsRadioButtons_anArrowFromTheChosenHueChoosesTheNextAndWritesIt() {
        Attach(0, true);
        Choose(panel_->Controls().Combo(kModeList), 16); // effect 17: the hues
        Traffic();
        QWidget* red = panel_->Controls().Control(kHueRed);
        QWidget* yellow = panel_->Controls().Control(kHueYellow);
        auto read = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
        QCOMPARE(read(red)->role(), QAccessible::RadioButton);
        QVERIFY(read(red)->state().checked);
        QVERIFY(!read(yellow)->state().checked);
        QTest::keyClick(red, Qt::Key_Right);
        // Right from red (0) writes 1 and checks yellow. The hues act as one radio group.
        ExpectLightingTransfer({{17, {1}}});
        QVERIFY(read(yellow)->state().checked);
        QVERIFY(!read(red)->state().checked);
        // The tools read as a pair of radio buttons the same way.
        QCOMPARE(read(panel_->Controls().Control(kToolPaint))->role(), QAccessible::RadioButton);
    }

    void Load_code19HidesEverything_rate7AndHue9ShowTheirLastAndRed() {
        // Effect 19 shows no mode controls at all. A stored rate of 7 reports rate 3, and hue 9 is
        // shown as red (0) in the model and the picture.
        SetBlock(0, 0, {19});
        SetBlock(0, 15, {7});
        SetBlock(0, 17, {9});
        Attach(0, true);
        QVERIFY(VisibleModeControls().empty());
        QCOMPARE(reportRates_.back(), 3);
        QCOMPARE(panel_->Model().hue, 0);
        QCOMPARE(panel_->Controls().Picture(kHueRed)->pixmap().cacheKey(),
                 panel_->Picture("hongok.bmp").cacheKey());
    }

    void Switch_showsTheLightingEitherWay_remembersItself_neverSwitchesTheProfile() {
        // Effect 1 on profile 1, the switch off: the keyboard's lighting is on show all the same.
        Attach(1, false);
        // With the switch off, the effect controls are still shown.
        QVERIFY(panel_->Controls().Control(kModeList)->isVisible());
        QVERIFY(panel_->Controls().Control(kBrightness)->isVisible());
        QVERIFY(!panel_->PaintsKeys());
        Click(kSwitch);
        // The switch is saved under KEYCOLOR/DengCheck in the settings file.
        QCOMPARE(Ini(panel_->SettingsFile(), u"KEYCOLOR", u"DengCheck"), QStringLiteral("1"));
        QCOMPARE(panel_->Controls().Picture(kSwitch)->pixmap().cacheKey(),
                 panel_->Picture("dengdown.bmp").cacheKey());
        QVERIFY(panel_->Controls().Control(kModeList)->isVisible());
        // Keys paint only while the user-defined effect is chosen.
        QVERIFY(!panel_->PaintsKeys());
        // The switch wrote nothing to the keyboard: its profile stays where it was.
        QVERIFY(Traffic().empty());
        int active = -1;
        QVERIFY(Succeeded(session_->ReadActiveProfile(active)));
        QCOMPARE(active, 1);

        // Another profile shown keeps the switch as it is.
        QSignalSpy refreshed(panel_, &LightingPanel::refreshed);
        // Showing profile 2 reloads the panel. The switch and its file line stay on.
        panel_->ShowProfile(2);
        QVERIFY(refreshed.wait(5000));
        QVERIFY(panel_->LightingSwitchOn());
        QCOMPARE(Ini(panel_->SettingsFile(), u"KEYCOLOR", u"DengCheck"), QStringLiteral("1"));
        Click(kSwitch);
        QCOMPARE(Ini(panel_->SettingsFile(), u"KEYCOLOR", u"DengCheck"), QStringLiteral("0"));
        QVERIFY(panel_->Controls().Control(kModeList)->isVisible());
    }

    void UserModes_freshInstallListsTheShippedSetAndSendsItsColours() {
        Attach(0, true);
        // No file of the profile's own yet: the user starts from the set shipped with the skin.
        const std::string shipped = (Skins() + "UserDengColor_3.userd").toStdString();
        QComboBox* list = panel_->Controls().Combo(kUserModeList);
        // With no profile file yet, the ten names come from the MODENAME section of the shipped
        // file, keys "0" to "9". None of them may read "0".
        QCOMPARE(list->count(), 10);
        for (int i = 0; i < 10; ++i) {
            const std::u16string key(1, static_cast<char16_t>(u'0' + i));
            QCOMPARE(list->itemText(i), Ini(shipped, u"MODENAME", key.c_str()));
            QVERIFY(list->itemText(i) != QStringLiteral("0"));
        }
        const QString mode = Ini(shipped, u"PRESENTMODE", u"mode");
        const std::u16string section = u"Mode" + mode.toStdU16String();
        // The arrival sent the current shipped mode's colours.
        const Bytes colours = keyboard_->Dump("colours");
        for (const KeySlot& k : kKeySlotTable) {
            const std::u16string slot = QString::number(k.slot).toStdU16String();
            const Rgb c =
                ParseKeySlotValue(Ini(shipped, section.c_str(), slot.c_str()).toStdU16String())
                    .colour;
            // The keyboard's colour table holds three bytes per slot. Each table slot must match
            // the shipped file's current mode. Slot 126 stays zero.
            QCOMPARE(Bytes(colours.begin() + k.slot * 3, colours.begin() + k.slot * 3 + 3),
                     (Bytes{c.red, c.green, c.blue}));
        }
        QCOMPARE(colours[126 * 3], 0);

        panel_->SendKeyColours();
        const std::vector<Sent> sent = Traffic();
        // Ten reports are sent: begin, eight chunks of 54 bytes (18 slots of three bytes) and end.
        // Chunk i starts at address 54 × i, so chunk 2 is at 108.
        QCOMPARE(sent.size(), 10u);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(sent[i + 1].command, int(cmd::kWriteKeyColours));
            QCOMPARE(sent[i + 1].length, 54);
            QCOMPARE(sent[i + 1].address, 18 * i * 3);
        }
    }

    void UserModes_renameEntryThreeToNight_selectAndTools() {
        Attach(0, true);
        // Position 18 is the custom, user-defined effect.
        Choose(panel_->Controls().Combo(kModeList), 18); // Custom
        QComboBox* list = panel_->Controls().Combo(kUserModeList);
        Choose(list, 3);
        const std::string file = panel_->Files().ProfileFile(0);
        // Choosing an entry writes it to the profile file at once.
        QCOMPARE(Ini(file, u"PRESENTMODE", u"mode"), QStringLiteral("3"));
        list->lineEdit()->selectAll();
        QTest::keyClicks(list->lineEdit(), QStringLiteral("Night"));
        // Each typed character renames the entry in the file, and the selection stays on entry 3.
        QCOMPARE(Ini(file, u"MODENAME", u"3"), QStringLiteral("Night"));
        QCOMPARE(list->currentIndex(), 3);
        QCOMPARE(list->itemText(3), QStringLiteral("Night"));
        Click(kToolBase);
        // The base tool is saved as 1 for mode 3.
        QCOMPARE(Ini(file, u"Mode3", u"tool"), QStringLiteral("1"));
    }

    void PaintKey_aOfProfileOne_oneWriteAt704AndItsFileLine() {
        Attach(1, true);
        Choose(panel_->Controls().Combo(kModeList), 18); // Custom
        panel_->Controls().Colour(kPaintColour)->SetChooser([](const QColor&, QWidget*) {
            return std::optional<QColor>(QColor(10, 20, 30));
        });
        Click(kPaintColour);
        // This Traffic call drops the reports sent while the paint colour was chosen.
        Traffic();
        panel_->PaintKey(1058); // A
        const std::vector<Sent> sent = Traffic();
        QCOMPARE(sent.size(), 3u);
        QCOMPARE(sent[1].command, int(cmd::kWriteKeyColours));
        // Key A is slot 64. Profile 1's colours start at 512, so the address is 512 + 64 × 3 =
        // 704.
        QCOMPARE(sent[1].address, 704);
        QCOMPARE(sent[1].data, (Bytes{10, 20, 30}));
        const std::string file = panel_->Files().ProfileFile(1);
        // The fourth field is the follows-base flag. It is 0 for a painted key, and the mode's
        // last paint colour is kept under "color".
        QCOMPARE(Ini(file, u"Mode0", u"64"), QStringLiteral("10,20,30,0"));
        QCOMPARE(Ini(file, u"Mode0", u"color"), QStringLiteral("10,20,30"));
        QCOMPARE(keyColours_[1058], QColor(10, 20, 30));

        panel_->PaintKey(kFnControlId);
        const std::vector<Sent> fn = Traffic();
        QCOMPARE(fn.size(), 3u);
        // Fn is slot 110, at address 512 + 330.
        QCOMPARE(fn[1].address, 512 + 330);

        // The base colour: every key that follows it, all eight chunks.
        panel_->Controls().Colour(kBaseColour)->SetChooser([](const QColor&, QWidget*) {
            return std::optional<QColor>(QColor(0, 0, 255));
        });
        Click(kBaseColour);
        // The base colour sends all eight chunks inside one transfer. Slot 65 follows the base
        // (flag 1), while painted key A keeps its own colour.
        QCOMPARE(Traffic().size(), 10u);
        QCOMPARE(Ini(file, u"Mode0", u"65"), QStringLiteral("0,0,255,1"));
        QCOMPARE(Ini(file, u"Mode0", u"64"), QStringLiteral("10,20,30,0"));
    }

    void PaintKey_withEffect4Selected_doesNothing() {
        Attach(0, true);
        Choose(panel_->Controls().Combo(kModeList), 3); // effect 4
        Traffic();
        panel_->PaintKey(1058);
        // Only the custom effect paints. Effect 4 sends nothing and creates no profile file.
        QVERIFY(Traffic().empty());
        QVERIFY(!QFile::exists(QString::fromStdString(panel_->Files().ProfileFile(0))));
    }

    void RestoreDefaults_theModeThenThe35ByteBlock() {
        SetBlock(2, 0, {5, 1, 4, 0xFF, 0, 9, 9, 9});
        Attach(2, true);
        panel_->RestoreLightingDefaults();
        const std::vector<Sent> sent = Traffic();
        QVERIFY(sent.size() >= 8u);
        // Profile 2's block starts at 84. The effect 1 is written first, and the next write is at
        // 88, which is byte 4.
        QCOMPARE(sent[1].address, 84);
        QCOMPARE(sent[1].data, Bytes{1});
        QCOMPARE(sent[2].address, 88);
        // The last write before the end report is the whole 35-byte block.
        const Sent& block = sent[sent.size() - 2];
        Bytes golden = {0x01, 0x04, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
        golden.resize(35, 0);
        QCOMPARE(block.address, 84);
        QCOMPARE(block.data, golden);
        QCOMPARE(panel_->Controls().Slider(kBrightness)->value(), 4);
        // The block's brightness 4 and speed 2 show as slider positions 4 and 2, since 4 − 2 = 2.
        QCOMPARE(panel_->Controls().Slider(kSpeed)->value(), 2);
    }

    void ModeListAndNumberBoxes_arrowsDoNotChangeTheEffect_boxesStopAt255() {
        Attach(0, true);
        QComboBox* modes = panel_->Controls().Combo(kModeList);
        modes->setFocus();
        QTest::keyClick(modes, Qt::Key_Down);
        QTest::keyClick(modes, Qt::Key_Right);
        // Arrow keys on the effect list neither move the choice nor send anything.
        QCOMPARE(modes->currentIndex(), 0);
        QVERIFY(Traffic().empty());
        modes->hidePopup(); // Down opened the list, where the user would choose
        auto* red = window_->findChild<QLineEdit*>(QStringLiteral("1208"));
        QTest::keyClicks(red, QStringLiteral("300"));
        // The number box stops at 255 and drops anything that is not a digit, so "7x1" becomes
        // "71".
        QCOMPARE(red->text(), QStringLiteral("255"));
        red->clear();
        QTest::keyClicks(red, QStringLiteral("7x1"));
        QCOMPARE(red->text(), QStringLiteral("71"));
    }

    void Screenshots_ofTheEffects() {
        const QByteArray dir = qgetenv("BRINDLE_SCREENSHOT_DIR");
        const std::string lang = (BinDir() + "/Lang0409.ini").toStdString();
        panel_->ApplyLanguage([lang](std::u16string_view key) {
            return ReadIniString(lang, u"TEXT", key, u"", 512);
        });
        Attach(0, true);
        const int codes[] = {1, 6, 12, 17, 20};
        for (int code : codes) {
            // PositionOf maps an effect code to its list position.
            Choose(panel_->Controls().Combo(kModeList), panel_->Model().modeSlots.PositionOf(code));
            Settle();
            // Only a 215-pixel strip from y = 440 is grabbed. It is saved only when
            // BRINDLE_SCREENSHOT_DIR is set.
            const QPixmap shot = window_->grab(QRect(0, 440, window_->width(), 215));
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty())
                QVERIFY(
                    shot.save(QDir(QString::fromLocal8Bit(dir))
                                  .filePath(QStringLiteral("lighting-effect-%1.png").arg(code))));
        }
    }
};

QTEST_MAIN(LightingPanelTest)
#include "LightingPanel_test.moc"
