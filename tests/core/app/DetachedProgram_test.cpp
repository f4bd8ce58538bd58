#include "core/app/DetachedProgram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempFolder.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// xdg-open as a desktop without a browser has it (exit 3: no handler), as one that hands the
// page over (exit 0), and missing altogether.
TEST(OpenWithDesktop, TellsAHandedOverTargetFromNoHandler) {
    struct Case {
        const char* script; // nullptr: no xdg-open on the PATH
        int result;
    };
    const Case cases[] = {
        {"exit 3", 2},
        {"exit 0", 42},
        {nullptr, 2},
    };
    for (const Case& c : cases) {
        TempFolder bin;
        if (c.script != nullptr) {
            bin.Write("xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
            ASSERT_EQ(chmod((bin.Path() + "/xdg-open").c_str(), 0700), 0);
        }
        ScopedEnv path("PATH", bin.Path().c_str());
        EXPECT_EQ(OpenWithDesktop("file:///nowhere/Help/index.html"), c.result)
            << (c.script ? c.script : "missing");
    }
    EXPECT_EQ(OpenWithDesktop(""), 2);
}

} // namespace
} // namespace brindle
