// Saves killed with kill -9 leave temporary files in the folders the program saves into; the next
// start removes them at once, and leaves alone what is not ours or is being written right now.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TempFolder.h"
#include "core/app/StaleTempFiles.h"
#include "core/platform/AtomicFile.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

std::vector<std::string> TempFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kTempFilePrefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Saves a large file into `folder` over and over until killed; returns once one of its
// temporary files is there, the process then being killed in the middle of a save.
void KillInTheMiddleOfASave(const std::string& folder) {
    for (int attempt = 0; attempt < 20 && TempFilesIn(folder).empty(); ++attempt) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            const std::vector<uint8_t> bytes(std::size_t{4} << 20, 0x5A);
            for (;;)
                WriteFileAtomically(folder + "/backup.bin", bytes);
        }
        for (int i = 0; i < 2000 && TempFilesIn(folder).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(saver, SIGKILL);
        waitpid(saver, nullptr, 0);
    }
}

TEST(StaleTempFiles, SavesKilledAnywhere_nextStartRemovesTheirFilesAtOnce) {
    TempFolder home;
    ScopedEnv homeVar("HOME", home.Path().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").c_str());
    ScopedEnv data("XDG_DATA_HOME", (home / "data").c_str());
    ScopedEnv documents("XDG_DOCUMENTS_DIR", nullptr);
    const std::vector<std::string> folders = OwnSaveFolders();
    // The per-user folder, the history, the key store; documents and home, where backups go.
    ASSERT_GE(folders.size(), 5u);
    for (const std::string& folder : folders) {
        ASSERT_EQ(folder.rfind(home.Path(), 0), 0u) << folder;
        std::filesystem::create_directories(folder);
        KillInTheMiddleOfASave(folder);
        ASSERT_FALSE(TempFilesIn(folder).empty()) << folder;
        std::ofstream(folder + "/notes.txt") << "the user's";
    }
    EXPECT_GE(RemoveStaleTempFilesAtStart(), static_cast<int>(folders.size()));
    for (const std::string& folder : folders) {
        EXPECT_TRUE(TempFilesIn(folder).empty()) << folder;
        EXPECT_TRUE(std::filesystem::exists(folder + "/notes.txt")) << folder;
    }
}

} // namespace
} // namespace brindle
