// Nothing of the program may live straight in a shared folder: without XDG_RUNTIME_DIR the demo
// keyboard's socket and the virtual keyboard's default socket go into our private folder, and
// when a stranger holds that folder's name they refuse with a reason instead of falling back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"
#include "core/app/DemoKeyboard.h"
#include "hidserv/SimSocketPath.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

TEST(SharedPaths, WithoutRuntimeDir_socketsLiveInOurPrivateFolder) {
    TempFolder tmp;
    ScopedEnv shared("TMPDIR", tmp.Path().c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string ours = tmp / ("brindle-" + std::to_string(getuid()));
    EXPECT_EQ(DefaultDemoKeyboardPlaces().socketPath, ours + "/brindle-demo.sock");
    EXPECT_EQ(DefaultSimSocketPath(), ours + "/brindle-kbdsim.sock");
}

TEST(SharedPaths, SquattedFolder_demoAndVirtualKeyboardRefuseWithTheReason) {
    TempFolder tmp;
    ScopedEnv shared("TMPDIR", tmp.Path().c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string ours = tmp / ("brindle-" + std::to_string(getuid()));
    ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
    ASSERT_EQ(chmod(ours.c_str(), 0777), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(ours.c_str(), 12345, 12345), 0); // as another local user made it
    }

    std::string problem;
    const DemoKeyboardPlaces places = DefaultDemoKeyboardPlaces(&problem);
    EXPECT_EQ(places.socketPath, "");
    EXPECT_NE(problem.find(ours), std::string::npos) << problem;

    problem.clear();
    EXPECT_EQ(StartDemoKeyboard(tmp.Path(), places, &problem), "");
    EXPECT_NE(problem.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << problem;
    EXPECT_NE(problem.find(ours), std::string::npos) << problem;

    problem.clear();
    EXPECT_EQ(DefaultSimSocketPath(&problem), "");
    EXPECT_NE(problem.find(ours), std::string::npos) << problem;
    // Nothing was put into the stranger's folder.
    EXPECT_TRUE(std::filesystem::is_empty(ours));
}

} // namespace
} // namespace brindle
