// A key's assignment as the key dialog makes it, applied to a context without a keyboard: which
// entry it writes, what the entry holds, and everything it leaves alone.
#include "core/config/KeyEdit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/config/ConfigImage.h"

namespace brindle {
namespace {

constexpr int kA = 0x01E;
constexpr int kS = 0x01F;
constexpr KeyCode kB = 0x030;
constexpr int kG1Bank0 = static_cast<int>(kExtraKeyBank0Entry);
constexpr int kG1Bank1 = static_cast<int>(kExtraKeyBank1Entry);
constexpr int kG9Bank1 = static_cast<int>(kExtraKeyBank1Entry + 8);

MacroRecord Macro(std::u16string_view name, std::uint16_t id, std::uint16_t newFlag = 0) {
    MacroRecord m{};
    SetMacroName(m, name);
    m.playCount = 1;
    m.id = id;
    m.newFlag = newFlag;
    return m;
}

const MacroList kTwoMacros = {Macro(u"One", 1), Macro(u"Two", 2)};

// A context with two macros and every entry's light flag and reserved word set, so that a write
// that loses them, or touches another entry, shows.
class KeyEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> guard(live.lock);
        InstallDefaultImage(live);
        live.macros = kTwoMacros;
        for (KeyPage& page : live.image->pages) {
            for (KeyEntry& e : page.entries) {
                e.lightFlag = 0x11;
                e.reserved = 0x22;
            }
        }
    }

    std::vector<std::uint8_t> ImageBytes() const {
        std::vector<std::uint8_t> bytes(kConfigImageSize);
        std::memcpy(bytes.data(), live.image.get(), bytes.size());
        return bytes;
    }
    KeyEntry& Entry(int page, int index) { return live.image->pages[page].entries[index]; }
    std::size_t Slot(int page, int index) {
        return KeyStringTable::SlotOf(static_cast<std::size_t>(page),
                                      static_cast<std::size_t>(index));
    }

    // Applies `edit` and checks that no entry but (page, index) changed.
    std::optional<MacroList> ApplyOnly(int activePage, const KeyEdit& edit, int page, int index) {
        std::vector<std::uint8_t> before = ImageBytes();
        const std::optional<MacroList> committed = ApplyKeyEdit(live, activePage, edit);
        std::vector<std::uint8_t> after = ImageBytes();
        const std::size_t at =
            offsetof(ConfigImage, pages) +
            (static_cast<std::size_t>(page) * kKeyPageEntries + static_cast<std::size_t>(index)) *
                sizeof(KeyEntry);
        std::memset(before.data() + at, 0, sizeof(KeyEntry));
        std::memset(after.data() + at, 0, sizeof(KeyEntry));
        EXPECT_TRUE(before == after) << "an entry other than the edited one changed";
        return committed;
    }

    ConfigContext live;
};

struct EntryCase {
    const char* name;
    int activePage;
    KeyEdit edit;
    // What the edited entry (page activePage + layer) holds afterwards.
    std::uint16_t type;
    std::uint16_t extraKeyId;
    std::uint32_t payload;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyEditEntryTest : public KeyEditTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(KeyEditEntryTest, WritesTheEntryOnTheActivePageAndNothingElse) {
    const EntryCase& c = GetParam();
    const int page = c.activePage + c.edit.layer;
    const int index = c.edit.entryIndex;
    const std::optional<MacroList> committed = ApplyOnly(c.activePage, c.edit, page, index);
    ASSERT_TRUE(committed.has_value());
    const KeyEntry& e = Entry(page, index);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.extraKeyId, c.extraKeyId);
    EXPECT_EQ(e.payload, c.payload);
    EXPECT_EQ(e.lightFlag, 0x11u);
    EXPECT_EQ(e.reserved, 0x22u);
}

const EntryCase kEntryCases[] = {
    {"PlainKey", 0, {.entryIndex = kA, .type = kKeySingleKey, .key = kB}, kKeySingleKey, 0, kB},
    // Sending the key itself is its default; the captured code stays in the payload.
    {"SameKeyIsDefault",
     0,
     {.entryIndex = kA, .type = kKeySingleKey, .key = kA},
     kKeyDefault,
     0,
     kA},
    {"NoKeyCapturedIsDefault", 0, {.entryIndex = kA, .type = kKeySingleKey}, kKeyDefault, 0, 0},
    // The macro is found in the committed list, the play count goes into extraKeyId.
    {"MacroChosen",
     0,
     {.entryIndex = kA, .type = kKeyPlayMacro, .macro = 1, .playCount = 3, .macros = kTwoMacros},
     kKeyPlayMacro,
     3,
     2},
    {"MacroNoneChosenPlaysIdZero",
     0,
     {.entryIndex = kA, .type = kKeyPlayMacro, .playCount = 4, .macros = kTwoMacros},
     kKeyPlayMacro,
     4,
     0},
    {"MacroWithNoMacrosLeftIsDefault",
     0,
     {.entryIndex = kA, .type = kKeyPlayMacro, .macro = 0, .playCount = 3},
     kKeyDefault,
     0,
     0},
    {"MediaKey", 0, {.entryIndex = kA, .type = kKeyMediaKey, .mediaKey = 5}, kKeyMediaKey, 0, 5},
    {"Function", 0, {.entryIndex = kA, .type = kKeyFunction, .function = 7}, kKeyFunction, 0, 7},
    // Only the chosen type's field counts.
    {"DisableIgnoresOtherChoices",
     0,
     {.entryIndex = kA, .type = kKeyDisabled, .key = kB, .mediaKey = 5, .macros = kTwoMacros},
     kKeyDisabled,
     0,
     0},
    {"G1Bank0KeepsItsId",
     0,
     {.entryIndex = kG1Bank0, .type = kKeyDisabled},
     kKeyDisabled,
     0x0301,
     0},
    {"G1Bank1KeepsItsId",
     2,
     {.entryIndex = kG1Bank1, .type = kKeyMediaKey, .mediaKey = 2},
     kKeyMediaKey,
     0x1301,
     2},
    {"G9Bank1KeepsItsId",
     1,
     {.entryIndex = kG9Bank1, .type = kKeySingleKey, .key = kB},
     kKeySingleKey,
     0x1309,
     kB},
    // A macro's play count takes the place of the extra key's id.
    {"G1MacroCarriesThePlayCount",
     0,
     {.entryIndex = kG1Bank0,
      .type = kKeyPlayMacro,
      .macro = 0,
      .playCount = 9,
      .macros = kTwoMacros},
     kKeyPlayMacro,
     9,
     1},
    {"G1MacroWithNoMacrosKeepsItsId",
     0,
     {.entryIndex = kG1Bank0, .type = kKeyPlayMacro, .macro = 0},
     kKeyDefault,
     0x0301,
     0},
    {"LayerOffsetFromTheActivePage",
     1,
     {.layer = 1, .entryIndex = kA, .type = kKeySingleKey, .key = kB},
     kKeySingleKey,
     0,
     kB},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyEditEntryTest, ::testing::ValuesIn(kEntryCases),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(KeyEditTest, TextEntry_theDialogCannotEdit_keepsEntryAndText_replacedOne_losesItsText) {
    Entry(0, kS) = {kKeyLaunchProgram, 0, 0, 0x11, 0x22};
    live.texts.SetText(Slot(0, kS), u"/usr/bin/true");
    Entry(0, kA) = {kKeyTextBlock, 0, 0, 0x11, 0x22};
    live.texts.SetText(Slot(0, kA), u"hello");

    // The dialog shows the program entry and the user only edits macros: it stays whole.
    KeyEdit keep{.entryIndex = kS, .type = kKeyLaunchProgram, .macros = kTwoMacros};
    keep.macros.push_back(Macro(u"New", 3, 1));
    const std::vector<std::uint8_t> before = ImageBytes();
    const std::optional<MacroList> committed = ApplyKeyEdit(live, 0, keep);
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(ImageBytes() == before);
    EXPECT_EQ(live.texts.Text(Slot(0, kS)), u"/usr/bin/true");
    ASSERT_EQ(committed->size(), 3u);
    EXPECT_EQ((*committed)[2].newFlag, 0);

    // The text block becomes a single key: its text goes with it.
    ApplyOnly(0, {.entryIndex = kA, .type = kKeySingleKey, .key = kB}, 0, kA);
    EXPECT_EQ(Entry(0, kA).type, kKeySingleKey);
    EXPECT_EQ(live.texts.Text(Slot(0, kA)), u"");
    EXPECT_EQ(live.texts.Text(Slot(0, kS)), u"/usr/bin/true");
}

TEST_F(KeyEditTest, MacrosOnly_commitsTheListAndLeavesTheKeyAlone) {
    // Keys that play macro 2 on two pages; the editor deletes macro 2 and adds a new one.
    Entry(0, kS) = {kKeyPlayMacro, 1, 2, 0x11, 0x22};
    Entry(2, kB) = {kKeyPlayMacro, 1, 2, 0x11, 0x22};
    live.texts.SetText(Slot(0, kA), u"kept");
    KeyEdit edit{.entryIndex = kA,
                 .type = kKeyPlayMacro,
                 .macro = 1,
                 .scope = KeyEditScope::MacrosOnly,
                 .macros = {Macro(u"One", 1), Macro(u"New", 2, 1)}};

    const std::optional<MacroList> committed = ApplyKeyEdit(live, 0, edit);
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(Entry(0, kA).type, kKeyDefault);
    EXPECT_EQ(live.texts.Text(Slot(0, kA)), u"kept");
    // The id 2 now belongs to a new macro: the keys that played the old one are back to default.
    EXPECT_EQ(Entry(0, kS).type, kKeyDefault);
    EXPECT_EQ(Entry(2, kB).type, kKeyDefault);
    ASSERT_EQ(live.macros.size(), 2u);
    EXPECT_EQ(live.macros[1].newFlag, 0);
    EXPECT_EQ(committed->size(), 2u);
    EXPECT_EQ((*committed)[1].newFlag, 0);
}

TEST_F(KeyEditTest, NoKeyOrPagePastTheImage_commitsMacrosOnly_noImage_changesNothing) {
    // No key (-1) and a page past the image: the macros are committed, no entry is written.
    const MacroList three = {Macro(u"One", 1), Macro(u"Two", 2), Macro(u"Three", 3, 1)};
    EXPECT_TRUE(ApplyOnly(0, {.entryIndex = -1, .type = kKeyDisabled, .macros = three}, 0, 0));
    EXPECT_TRUE(
        ApplyOnly(3, {.layer = 1, .entryIndex = kA, .type = kKeyDisabled, .macros = three}, 0, 0));
    ASSERT_EQ(live.macros.size(), 3u);
    EXPECT_EQ(live.macros[2].newFlag, 0);

    // Without an image nothing at all changes, not even the macros.
    live.image.reset();
    KeyEdit edit{.entryIndex = kA, .type = kKeyDisabled, .macros = {Macro(u"Lost", 9)}};
    EXPECT_FALSE(ApplyKeyEdit(live, 0, edit).has_value());
    ASSERT_EQ(live.macros.size(), 3u);
    EXPECT_EQ(live.macros[0].id, 1);
}

TEST_F(KeyEditTest, Reads_theEntryOfThePageAndWhetherAKeyPlaysAMacro) {
    Entry(1, kA) = {kKeyMediaKey, 0, 4, 0, 0};
    const KeyEditStart start = ReadKeyEditStart(live, 0, 1, kA);
    ASSERT_TRUE(start.entry.has_value());
    EXPECT_EQ(start.entry->type, kKeyMediaKey);
    EXPECT_EQ(start.entry->payload, 4u);
    EXPECT_EQ(start.macros.size(), 2u);
    EXPECT_FALSE(ReadKeyEditStart(live, 0, 0, -1).entry.has_value());
    EXPECT_FALSE(ReadKeyEditStart(live, 2, 2, kA).entry.has_value());

    // Looked for from the active page on; the active page's first extra key is passed over.
    Entry(1, kS) = {kKeyPlayMacro, 0, 0x10002, 0, 0};
    Entry(2, kG1Bank0) = {kKeyPlayMacro, 0, 1, 0, 0};
    EXPECT_TRUE(MacroPlayedByKeys(live, 0, 2));
    EXPECT_TRUE(MacroPlayedByKeys(live, 1, 2));
    EXPECT_FALSE(MacroPlayedByKeys(live, 2, 2));
    EXPECT_TRUE(MacroPlayedByKeys(live, 1, 1));
    EXPECT_FALSE(MacroPlayedByKeys(live, 2, 1));
}

} // namespace
} // namespace brindle
