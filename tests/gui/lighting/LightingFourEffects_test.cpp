// The lighting panel against a virtual keyboard that lists four effects: 1, 2, 3 and 20.
#include "LightingPanelFixture.h"

using namespace brindle;
using namespace brindle::test;

class LightingFourEffectsTest : public QObject, public LightingPanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!StartKeyboard("brindle-lighting-four", {"--modes", "1,2,3,20"}))
            QSKIP("the virtual keyboard, libHidServ.so or the default skin is not built");
    }
    void cleanupTestCase() { StopKeyboard(); }
    void init() { MakePanel(); }
    void cleanup() { DestroyPanel(); }

    void ModeList_fourEffects_selectingTheFourthWrites20AtTheShownBlock() {
        Attach(1, true);
        QComboBox* modes = panel_->Controls().Combo(kModeList);
        QCOMPARE(modes->count(), 4);
        QCOMPARE(modes->itemText(3), QStringLiteral("Custom"));
        QCOMPARE(modes->currentIndex(), 0); // effect 1
        Choose(modes, 3);
        ExpectLightingTransfer({{42, {20}}});
        QCOMPARE(Lighting(1)[0], 20);
        QVERIFY(panel_->Controls().Control(kUserModeList)->isVisible());
        QVERIFY(!panel_->Controls().Control(kSpeed)->isVisible());
        QCOMPARE(int(keyColours_.size()), 105 + 9 + 1); // the keys show their colours
        // Back to effect 2: the code and the multicolour flag it takes with it.
        Choose(modes, 1);
        ExpectLightingTransfer({{42, {2}}, {46, {1}}});
    }
};

QTEST_MAIN(LightingFourEffectsTest)
#include "LightingFourEffects_test.moc"
