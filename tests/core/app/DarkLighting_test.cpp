// Lights off while the desktop is locked or idle, against a virtual keyboard process: what goes
// dark, what comes back, the marker that survives the program, and what is left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimKeyboard.h"
#include "TempFolder.h"
#include "core/app/DarkLighting.h"
#include "core/device/KeyboardSession.h"
#include "core/lighting/LightingBlock.h"

namespace brindle {
namespace {

using testing::SimKeyboard;
using testing::TempFolder;
namespace fs = std::filesystem;

class DarkLightingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* device = std::getenv("BRINDLE_DEVICE"))
            oldDevice_ = device;
        keyboard_ = new SimKeyboard("brindle-dark");
    }
    static void TearDownTestSuite() {
        delete keyboard_;
        keyboard_ = nullptr;
        // The keyboard pointed the library at its socket; the next suite of this program gets
        // the device it had before.
        if (oldDevice_)
            setenv("BRINDLE_DEVICE", oldDevice_->c_str(), 1);
        else
            unsetenv("BRINDLE_DEVICE");
    }
    void SetUp() override {
        if (!keyboard_->Ready())
            GTEST_SKIP() << "the virtual keyboard or libHidServ.so is not built";
        ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
        ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
        session_ = Make();
        // Each profile lit differently, so a byte put back into the wrong place shows; profile
        // 1 dark by the user's own choice.
        Write(0,
              {{lighting_field::kBrightness, {3}}, {lighting_field::kColour, {0x12, 0xAB, 0x34}}});
        Write(1, {{lighting_field::kBrightness, {0}}, {lighting_field::kSpeed, {1}}});
        Write(2, {{lighting_field::kBrightness, {5}}, {lighting_field::kReportRate, {2}}});
        lit_ = keyboard_->Dump("lighting");
        ASSERT_EQ(lit_.size(), 3 * kLightingBlockSize);
    }

    std::unique_ptr<KeyboardSession> Make() {
        SessionSettings settings;
        settings.userFolder = folder_ / "user";
        settings.historyFolder = folder_ / "history";
        settings.exchange.answerTimeout = std::chrono::milliseconds(300);
        auto session = std::make_unique<KeyboardSession>(keyboard_->Api(), settings, nullptr);
        session->Start(SessionMode::OneShot);
        return session;
    }
    void Write(int profile, LightingWrites writes) {
        ASSERT_TRUE(Succeeded(session_->WriteLightingFields(profile, writes)));
    }
    // The lighting as it was with the given brightness bytes.
    std::vector<uint8_t> LitWith(uint8_t p0, uint8_t p1, uint8_t p2) const {
        std::vector<uint8_t> bytes = lit_;
        const uint8_t values[] = {p0, p1, p2};
        for (int p = 0; p < 3; ++p)
            bytes[p * kLightingBlockSize + lighting_field::kBrightness] = values[p];
        return bytes;
    }
    std::vector<std::vector<uint8_t>> KeysAndMacros() const {
        return {keyboard_->Dump("keytable 0"), keyboard_->Dump("keytable 1"),
                keyboard_->Dump("keytable 2"), keyboard_->Dump("macros")};
    }
    std::string Marker() const { return folder_ / "config/Brindle/idle-lights.dark"; }

    static inline SimKeyboard* keyboard_ = nullptr;
    static inline std::optional<std::string> oldDevice_;
    TempFolder folder_;
    std::unique_ptr<KeyboardSession> session_;
    std::vector<uint8_t> lit_;
};

TEST_F(DarkLightingTest, DarkThenBack_onlyBrightnessGoesToZero_andEveryByteComesBack) {
    const auto keys = KeysAndMacros();
    const std::size_t entries = session_->History().List().size();
    DarkLighting dark(Marker());
    EXPECT_EQ(dark.Settle(*session_, false), DarkOutcome::Unchanged); // nothing of ours yet

    EXPECT_EQ(dark.Settle(*session_, true), DarkOutcome::Darkened);
    EXPECT_EQ(keyboard_->Dump("lighting"), LitWith(0, 0, 0));
    // The way back, private to the user.
    struct stat st {};
    ASSERT_EQ(stat(Marker().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(folder_.Read("config/Brindle/idle-lights.dark"),
              "brindle dark lighting 1\nbrightness 3 0 5\n");
    // A second lock while dark does not take the dark bytes for the lighting to bring back.
    EXPECT_EQ(dark.Settle(*session_, true), DarkOutcome::Unchanged);

    EXPECT_EQ(dark.Settle(*session_, false), DarkOutcome::Restored);
    EXPECT_EQ(keyboard_->Dump("lighting"), lit_);
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_EQ(KeysAndMacros(), keys);
    // Locks and unlocks are the program's own writes: the user's history is left as it was.
    EXPECT_EQ(session_->History().List().size(), entries);
}

TEST_F(DarkLightingTest, EndedWhileDark_theNextProgramBringsTheLightingBack) {
    {
        DarkLighting first(Marker());
        ASSERT_EQ(first.Settle(*session_, true), DarkOutcome::Darkened);
    }
    session_ = Make();
    DarkLighting next(Marker());
    EXPECT_TRUE(next.Dark());
    EXPECT_EQ(next.Settle(*session_, false), DarkOutcome::Restored);
    EXPECT_EQ(keyboard_->Dump("lighting"), lit_);
}

TEST_F(DarkLightingTest, BrightnessChosenWhileDark_isKeptOverTheSavedOne) {
    DarkLighting dark(Marker());
    ASSERT_EQ(dark.Settle(*session_, true), DarkOutcome::Darkened);
    Write(2, {{lighting_field::kBrightness, {2}}}); // the keyboard's key or brindlectl meanwhile
    EXPECT_EQ(dark.Settle(*session_, false), DarkOutcome::Restored);
    EXPECT_EQ(keyboard_->Dump("lighting"), LitWith(3, 0, 2));
}

TEST_F(DarkLightingTest, KeyboardNotAnswering_keepsTheMarkerUntilItCanBeLitAgain) {
    DarkLighting dark(Marker());
    ASSERT_EQ(keyboard_->Ctl("fault status ff 1000").exit, 0);
    // Nothing read, nothing promised.
    EXPECT_EQ(dark.Settle(*session_, true), DarkOutcome::KeyboardFailed);
    EXPECT_FALSE(dark.Dark());
    EXPECT_FALSE(fs::exists(Marker()));
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);

    ASSERT_EQ(dark.Settle(*session_, true), DarkOutcome::Darkened);
    ASSERT_EQ(keyboard_->Ctl("fault status ff 1000").exit, 0);
    EXPECT_EQ(dark.Settle(*session_, false), DarkOutcome::KeyboardFailed);
    EXPECT_TRUE(fs::exists(Marker()));
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    EXPECT_EQ(dark.Settle(*session_, false), DarkOutcome::Restored);
    EXPECT_EQ(keyboard_->Dump("lighting"), lit_);
}

TEST_F(DarkLightingTest, MarkerThatCannotBeWritten_leavesTheKeyboardLit) {
    folder_.Write("config/Brindle", "a file where the folder should be");
    DarkLighting dark(Marker());
    EXPECT_EQ(dark.Settle(*session_, true), DarkOutcome::MarkerFailed);
    EXPECT_FALSE(dark.Dark());
    EXPECT_EQ(keyboard_->Dump("lighting"), lit_);
}

TEST_F(DarkLightingTest, MarkerNotExactlyOurs_isDroppedAndNothingIsWritten) {
    for (const char* text : {
             "",
             "brightness 3 0 5\n",                            // no header
             "brindle dark lighting 2\nbrightness 3 0 5\n",   // a later format
             "brindle dark lighting 1\nbrightness 3 0\n",     // a profile missing
             "brindle dark lighting 1\nbrightness 3 0 5 1\n", // one too many
             "brindle dark lighting 1\nbrightness 3 0 256\n", // not a byte
             "brindle dark lighting 1\nbrightness 3 -1 5\n",  // not a byte
             "brindle dark lighting 1\nbrightness 3 0 05\n",  // not as written
             "brindle dark lighting 1\nbrightness 3 0 5",     // cut short
             "brindle dark lighting 1\nbrightness 3  0 5\n",  // not as written
         }) {
        SCOPED_TRACE(text);
        folder_.Write("config/Brindle/idle-lights.dark", text);
        DarkLighting dark(Marker());
        EXPECT_FALSE(dark.Dark());
        EXPECT_FALSE(fs::exists(Marker()));
        EXPECT_EQ(dark.Settle(*session_, false), DarkOutcome::Unchanged);
    }
    EXPECT_EQ(keyboard_->Dump("lighting"), lit_);
    EXPECT_EQ(ParseMarker(MarkerText({3, 0, 255})), (SavedBrightness{3, 0, 255}));
}

} // namespace
} // namespace brindle
