// brindlectl lighting set with several settings against a keyboard that leaves part way: the
// message names the settings that reached the keyboard and those that did not.
#include <gtest/gtest.h>

#include <string>

#include "CtlSuite.h"

namespace brindle {
namespace {

using testing::ProcessOutcome;

class CtlLightingPartial : public testing::CtlSuite {
protected:
    static void SetUpTestSuite() { StartKeyboard("brindle-ctllightpart"); }
    // Control reports the keyboard received since the last clear-log.
    static int Requests() {
        int count = 0;
        const std::string log = keyboard_->Ctl("log").out;
        for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at)
            ++count;
        return count;
    }
};

TEST_F(CtlLightingPartial, KeyboardLeavingAfterTheFirstSetting_namesWrittenAndNotWritten) {
    ASSERT_EQ(Ctl({"profile", "0"}).exit, 0);
    ASSERT_EQ(Ctl({"lighting", "set", "brightness", "1", "speed", "1"}).exit, 0);
    // What a set of one setting sends: the reads, then one transfer with the write.
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
    ASSERT_EQ(Ctl({"lighting", "show"}).exit, 0);
    const int reads = Requests();
    ASSERT_GT(reads, 0);
    ASSERT_EQ(keyboard_->Ctl("clear-log").exit, 0);
    ASSERT_EQ(Ctl({"lighting", "set", "brightness", "2"}).exit, 0);
    const int oneSetting = Requests();
    ASSERT_GT(oneSetting, reads);

    ASSERT_EQ(keyboard_->Ctl("fault unplug-after " + std::to_string(oneSetting + 1)).exit, 0);
    const ProcessOutcome partial =
        Ctl({"lighting", "set", "brightness", "3", "speed", "4", "direction", "second"});
    EXPECT_EQ(partial.exit, 1);
    EXPECT_NE(partial.err.find("written: brightness; not written: speed, direction"),
              std::string::npos)
        << partial.err;
    ASSERT_EQ(keyboard_->Ctl("fault clear").exit, 0);
    ASSERT_EQ(keyboard_->Ctl("plug").exit, 0);
}

} // namespace
} // namespace brindle
