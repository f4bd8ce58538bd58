// The lighting model: what each change of the panel writes, and what a load shows.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "core/app/KeyViewTable.h"
#include "core/lighting/LightingModel.h"

namespace brindle {
namespace {

using W = LightingWrites;

// Fills a SupportedModes from the front with the given codes. Every later entry stays zero from
// value-initialisation, and ModeSlots skips zero as an empty slot.
SupportedModes List(std::initializer_list<uint8_t> codes) {
    SupportedModes m{};
    std::copy(codes.begin(), codes.end(), m.begin());
    return m;
}

// A model loaded with the keyboard's defaults of the virtual keyboard: wave, brightness 3.
LightingModel Loaded(SupportedModes modes, LightingBlock shown, int shownProfile = 0) {
    LightingModel m;
    // Set before Load, because Load takes its fields from the shown profile's block. Every other
    // block stays all zero.
    m.shownProfile = shownProfile;
    std::array<LightingBlock, kProfileCount> blocks{};
    blocks[size_t(shownProfile)] = shown;
    m.Load(modes, blocks);
    return m;
}

// Each supported effect shows the mode list plus its own groups. Codes 19, 21 and 0, and no code
// at all, hide every group, the list included.
TEST(ModeCatalogue, VisibleGroups_followTheCatalogue) {
    const unsigned list = kGroupModeList;
    struct Case {
        std::optional<int> code;
        unsigned groups;
    } cases[] = {
        {1, list | kGroupSpeed | kGroupDirection | kGroupColourB},
        {4, list | kGroupSpeed},
        {5, list | kGroupSpeed | kGroupColourB},
        {6, list | kGroupColourA},
        {12, list | kGroupSpeed | kGroupDirection},
        {16, list | kGroupColourA},
        {17, list | kGroupHues},
        {18, list | kGroupDirection},
        {20, list | kGroupUserModes},
        {19, 0u},
        {21, 0u},
        {0, 0u},
        {std::nullopt, 0u}, // the switch is off
    };
    // value_or(-1) lets a failing nullopt case still print something as its code.
    for (const Case& c : cases)
        EXPECT_EQ(VisibleGroups(c.code), c.groups) << "code " << c.code.value_or(-1);
}

// The picture pair depends on both the style and the direction byte. Styles 12 and 18 are checked
// once with 0xFF and once with 0.
TEST(ModeCatalogue, ArrowPicturesAndPlacement_byStyleAndDirection) {
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(1), 0xFF).first, "leftdown.bmp");
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(1), 0xFF).second, "rightup.bmp");
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(4), 7).first, "leftup.bmp"); // not 0xFF: second
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(4), 7).second, "rightdown.bmp");
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(12), 0xFF).first, "updown.bmp");
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(12), 0).second, "downdown.bmp");
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(18), 0xFF).first, "kuosandown.bmp");
    EXPECT_STREQ(ArrowPictureNames(ArrowStyle(18), 0).second, "julongdown.bmp");
    EXPECT_STREQ(DirectionPlacementSuffix(3), "2");
    EXPECT_STREQ(DirectionPlacementSuffix(12), "3");
    EXPECT_STREQ(DirectionPlacementSuffix(18), "");
}

TEST(ModeSlots, SkipsEmptySlotsAndFindsTheFirstMatch) {
    // Positions count only non-zero entries: {1,0,2,3,20,0,3} gives positions 0..4 holding
    // 1,2,3,20,3. So Count is 5, position 3 holds 20, and PositionOf(3) is 2, the first of the two
    // 3s.
    const ModeSlots slotList(List({1, 0, 2, 3, 20, 0, 3}));
    EXPECT_EQ(slotList.Count(), 5);
    EXPECT_EQ(slotList.CodeAt(3), 20);
    EXPECT_EQ(slotList.PositionOf(3), 2);
    EXPECT_EQ(slotList.PositionOf(4), -1);
    // A position outside 0..Count-1 reads as code 0, and a code not in the list has position -1.
    EXPECT_EQ(slotList.CodeAt(5), 0);
    EXPECT_EQ(slotList.CodeAt(-1), 0);
}

TEST(LightingModel, Load_takesTheShownProfilesFieldsAndClampsWhatThePanelCannotShow) {
    LightingBlock b{};
    b[0] = 7;
    b[1] = 3;
    b[2] = 0;
    b[3] = 0xFF;
    b[4] = 9;
    b[5] = 10, b[6] = 20, b[7] = 30;
    b[15] = 7; // report rate beyond the four buttons
    b[17] = 9; // hue beyond the four pictures
    b[18] = 1;
    b[19] = 5; // not a trigger kind: ignored
    const LightingModel m = Loaded(List({1, 7}), b, 2);
    EXPECT_EQ(m.modeCode, 7);
    EXPECT_EQ(m.BrightnessPosition(), 3);
    EXPECT_EQ(m.SpeedPosition(), 4); // speed 0 is the fastest: slider at its right end
    EXPECT_EQ(m.direction, 0xFF);
    // Any non-zero colourful byte, here 9, loads as true.
    EXPECT_TRUE(m.colourful);
    EXPECT_EQ(m.colour, (Rgb{10, 20, 30}));
    // Out-of-range values do not all fall the same way. Report rate 7 becomes 3, the last button,
    // while hue 9 and trigger kind 5 fall back to 0.
    EXPECT_EQ(m.reportRate, 3);
    EXPECT_EQ(m.hue, 0);
    EXPECT_EQ(m.triggerFlag, 1);
    EXPECT_EQ(m.triggerKind, 0);
}

TEST(LightingModel, SelectMode_writesTheCodeAndTheColourfulFlagOnlyWhereTheEffectTakesIt) {
    LightingBlock b{};
    b[4] = 1;
    LightingModel m = Loaded(List({1, 2, 3, 20, 4, 19}), b);
    // SelectMode takes a list position, not a code: in {1,2,3,20,4,19}, position 3 is code 20.
    EXPECT_EQ(m.SelectMode(3), (W{{0, {20}}}));
    EXPECT_EQ(m.modeCode, 20);
    // Code 1 shows colour group B, so its write also carries byte 4 with the colourful flag loaded
    // as 1. Codes 20 and 4 lack that group and write byte 0 alone.
    EXPECT_EQ(m.SelectMode(0), (W{{0, {1}}, {4, {1}}}));
    EXPECT_EQ(m.SelectMode(4), (W{{0, {4}}}));
    // 19 is no effect the program can set up: nothing is written and the model keeps its code.
    EXPECT_EQ(m.SelectMode(5), std::nullopt);
    EXPECT_EQ(m.modeCode, 4);
    // Position 9 lies past the list, reads as code 0 and writes nothing either.
    EXPECT_EQ(m.SelectMode(9), std::nullopt);
}

TEST(LightingModel, Sliders_writeOnlyChangesAndSpeedAsFourMinusPosition) {
    LightingBlock b{};
    b[1] = 2;
    b[2] = 4; // slider position 0
    LightingModel m = Loaded(List({1}), b);
    // Speed is stored as 4 minus the position: position 4 writes 0 and position 1 writes 3. A move
    // to the position already held writes nothing.
    EXPECT_EQ(m.MoveSpeed(4), (W{{2, {0}}}));
    EXPECT_EQ(m.MoveSpeed(4), W{});
    EXPECT_EQ(m.MoveSpeed(1), (W{{2, {3}}}));
    // Brightness was loaded as 2, so moving to 2 is no change. Brightness is written as the
    // position itself.
    EXPECT_EQ(m.MoveBrightness(2), W{});
    EXPECT_EQ(m.MoveBrightness(5), (W{{1, {5}}}));
    EXPECT_EQ(m.brightness, 5);
}

TEST(LightingModel, Arrows_writeOnEveryClick) {
    LightingModel m = Loaded(List({1}), {});
    // Unlike the sliders, a click on the arrow already set writes byte 3 again: true writes 0xFF
    // and false writes 0.
    EXPECT_EQ(m.ClickArrow(true), (W{{3, {0xFF}}}));
    EXPECT_EQ(m.ClickArrow(true), (W{{3, {0xFF}}}));
    EXPECT_EQ(m.ClickArrow(false), (W{{3, {0}}}));
}

TEST(LightingModel, ColourClearsColourfulAndHueAndRateWriteTheirByte) {
    LightingBlock b{};
    b[4] = 1;
    LightingModel m = Loaded(List({1}), b);
    // A fixed colour turns colourful off in the same write, ahead of the three colour bytes at
    // 5..7.
    EXPECT_EQ(m.ChooseColour({1, 2, 3}), (W{{4, {0}}, {5, {1, 2, 3}}}));
    EXPECT_FALSE(m.colourful);
    EXPECT_EQ(m.ToggleColourful(), (W{{4, {1}}}));
    EXPECT_EQ(m.ToggleColourful(), (W{{4, {0}}}));
    EXPECT_EQ(m.ChooseHue(2), (W{{17, {2}}}));
    EXPECT_EQ(m.ChooseReportRate(3), (W{{15, {3}}}));
}

TEST(LightingModel, RestoreDefaults_writesTheFactoryBlockAndTheModelFollows) {
    LightingBlock b{};
    b[1] = 5;
    b[2] = 0;
    LightingModel m = Loaded(List({1}), b);
    // The restore is a single 35-byte run from byte 0, and the model reloads its fields from it.
    const W w = m.RestoreDefaults();
    std::vector<uint8_t> golden = {0x01, 0x04, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    golden.resize(35, 0);
    EXPECT_EQ(w, (W{{0, golden}}));
    // The sliders show 4 and position 2 now; moving back to 5 must reach the keyboard.
    EXPECT_EQ(m.BrightnessPosition(), 4);
    EXPECT_EQ(m.SpeedPosition(), 2);
    // Brightness was 5 before the restore. Had the model kept that value, moving to 5 would count
    // as no change and write nothing.
    EXPECT_EQ(m.MoveBrightness(5), (W{{1, {5}}}));
}

TEST(LightingModel, SwitchSetting_onlyTheArrivalTurnsItOff) {
    LightingModel m;
    // true turns the switch on for either caller; false is ignored for Other and takes effect for
    // KeyboardAttached.
    m.TakeSwitchSetting(true, LoadCaller::Other);
    EXPECT_TRUE(m.lightingSwitch);
    m.TakeSwitchSetting(false, LoadCaller::Other);
    EXPECT_TRUE(m.lightingSwitch);
    m.TakeSwitchSetting(false, LoadCaller::KeyboardAttached);
    EXPECT_FALSE(m.lightingSwitch);
}

TEST(KeySlotTable, EveryKeyButtonHasItsOwnSlot) {
    std::set<int> modeSlots;
    // Each view key must map to a slot below kExtraKeySlot other than the Fn slot. Comparing the
    // set's size with kViewKeyCount proves no two keys share a slot.
    for (size_t p = 0; p < kViewKeyCount; ++p) {
        const int slot = KeySlotOf(KeyViewButton(p).controlId);
        EXPECT_GE(slot, 0) << "key button " << KeyViewButton(p).controlId;
        EXPECT_LT(slot, kExtraKeySlot);
        EXPECT_NE(slot, kFnSlot);
        modeSlots.insert(slot);
    }
    EXPECT_EQ(modeSlots.size(), kViewKeyCount);
    EXPECT_EQ(KeySlotOf(1058), 64); // A
    EXPECT_EQ(KeySlotOf(1222), 85); // K45
    EXPECT_EQ(KeySlotOf(kFnControlId), 110);
    // The extra keys all share one slot, and control 1146 has none.
    for (size_t n = 0; n < kViewExtraKeyCount; ++n)
        EXPECT_EQ(KeySlotOf(KeyViewExtraKeyId(n)), kExtraKeySlot);
    EXPECT_EQ(KeySlotOf(1146), -1);
}

TEST(KeyColourTable, SendBytes_coverSlots0To143WithTheKeylessOnesBlack) {
    KeyColourTable t;
    for (int s = 0; s < kKeySlotCount; ++s)
        t.SetColour(1, s, kWhite);
    t.SetColour(1, kFnSlot, {1, 2, 3});
    const std::vector<uint8_t> bytes = t.SendBytes(1);
    ASSERT_EQ(bytes.size(), 432u);
    // Fn travels in chunk 6 (modeSlots 108..125), at 2 x 3 bytes into it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 6 * 54 + 6, bytes.begin() + 6 * 54 + 9),
              (std::vector<uint8_t>{1, 2, 3}));
    // Slot 125, the last of chunk 6, still carries the white set above, while every byte from slot
    // 126 on is zero.
    EXPECT_EQ(bytes[125 * 3], 255);
    EXPECT_TRUE(std::all_of(bytes.begin() + 126 * 3, bytes.end(), [](uint8_t b) { return !b; }));
    EXPECT_TRUE(
        std::all_of(t.SendBytes(0).begin(), t.SendBytes(0).end(), [](uint8_t b) { return !b; }));
}

TEST(LightingModel, PaintAndBaseColour_touchOnlyTheirKeys) {
    LightingModel m;
    m.shownProfile = 1;
    m.user.paintColour = {10, 20, 30};
    m.user.baseColour = {0, 0, 255};
    // Every colour control is flagged as following the base colour first, so ApplyBaseColour below
    // can reach all of them.
    for (uint16_t id : KeyColourTable::ColourControls())
        m.keyColours.SetBaseFlag(1, id, true);
    // With the tool as constructed, A (slot 64) gets paintColour and loses its base flag.
    const auto a = m.PaintKeyWithTool(1058);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->slot, 64);
    EXPECT_FALSE(a->followsBase);
    // The base-colour tool paints with baseColour and leaves the key following it.
    m.user.tool = UserTool::BaseColour;
    const auto fn = m.PaintKeyWithTool(kFnControlId);
    EXPECT_EQ(fn->colour, (Rgb{0, 0, 255}));
    EXPECT_TRUE(fn->followsBase);
    EXPECT_FALSE(m.PaintKeyWithTool(1146));

    // Profile 1 is shown, so only its flagged keys are recoloured and returned. A, unflagged by
    // painting, keeps its paint colour.
    const std::vector<ColouredKey> changed = m.ApplyBaseColour({9, 9, 9});
    EXPECT_EQ(changed.size(), 105u - 1 + 9 + 1); // every key but the painted A
    EXPECT_EQ(m.keyColours.Colour(1, 64), (Rgb{10, 20, 30}));
    EXPECT_EQ(m.keyColours.Colour(1, kExtraKeySlot), (Rgb{9, 9, 9}));
    EXPECT_EQ(m.keyColours.Colour(0, 65), kBlack); // other profiles untouched
}

TEST(LightingModel, MarkBaseKeys_comparesEachProfileWithItsBlocksBaseColour) {
    LightingModel m;
    // Bytes 9..11 of a profile's block hold the base colour that MarkBaseKeys compares each key
    // against.
    m.blocks[2][9] = 1, m.blocks[2][10] = 2, m.blocks[2][11] = 3;
    m.keyColours.SetColour(2, 64, {1, 2, 3});
    m.keyColours.SetColour(2, kExtraKeySlot, {1, 2, 3});
    m.MarkBaseKeys();
    // Control 1058 (slot 64) and control 1000 were given (1,2,3) and are flagged; 1059 stayed
    // black and is not.
    EXPECT_TRUE(m.keyColours.BaseFlag(2, 1058));
    EXPECT_TRUE(m.keyColours.BaseFlag(2, 1000));
    EXPECT_FALSE(m.keyColours.BaseFlag(2, 1059));
    EXPECT_TRUE(m.keyColours.BaseFlag(0, 1059)); // black table, black base colour
}

} // namespace
} // namespace brindle
