// A test suite of brindlectl runs against one virtual keyboard, with a private home: its own
// configuration, data (history included) and documents folders, and the English texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SimKeyboard.h"

namespace brindle::testing {

class CtlSuite : public ::testing::Test {
protected:
    // Called from the suite's SetUpTestSuite; `name` names the keyboard's temporary folder.
    static void StartKeyboard(const std::string& name) {
        keyboard_ = new SimKeyboard(name);
        home_ = keyboard_->Folder() / "home";
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        setenv("LANG", "C", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
    }
    static void TearDownTestSuite() {
        delete keyboard_;
        keyboard_ = nullptr;
    }
    void SetUp() override {
        if (!keyboard_->Ready())
            GTEST_SKIP() << "the virtual keyboard or the device service library is not built";
    }

    static ProcessOutcome Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), SimKeyboard::Bin() + "/brindlectl");
        return keyboard_->Run(args);
    }
    // The keyboard's macro area and three key tables, to compare before and after.
    static std::vector<std::vector<uint8_t>> KeyboardState() {
        return {keyboard_->Dump("macros"), keyboard_->Dump("keytable 0"),
                keyboard_->Dump("keytable 1"), keyboard_->Dump("keytable 2")};
    }

    static inline SimKeyboard* keyboard_ = nullptr;
    static inline std::filesystem::path home_;
};

} // namespace brindle::testing
