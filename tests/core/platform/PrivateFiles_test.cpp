// Files of the user's configuration are private whatever the umask, hostile files (FIFOs, huge
// sparse files) are refused at once, folders in shared places must be ours, and killed saves
// leave no temporary files behind for long.
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/IniFile.h"
#include "core/platform/KeyStore.h"
#include "core/platform/PrivateFolder.h"
#include "core/platform/UserFolders.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> TempFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kTempFilePrefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

void MakeOld(const std::string& path, int seconds) {
    const timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(PrivateFiles, NewFilesAre0600AndNewFolders0700_underUmask022) {
    TempFolder dir;
    ScopedUmask mask(022);
    const std::vector<uint8_t> bytes = {1, 2, 3};

    ASSERT_TRUE(WriteFileAtomically(dir / "docs/Keyweave_35B/$Profile0", bytes));
    EXPECT_EQ(ModeOf(dir / "docs/Keyweave_35B/$Profile0"), 0600u);
    EXPECT_EQ(ModeOf(dir / "docs/Keyweave_35B"), 0700u);
    EXPECT_EQ(ModeOf(dir / "docs"), 0700u);

    ASSERT_TRUE(WriteIniString(dir / "user/vara.ini", u"KEYCOLOR", u"DengCheck", u"1"));
    EXPECT_EQ(ModeOf(dir / "user/vara.ini"), 0600u);
    EXPECT_EQ(ModeOf(dir / "user"), 0700u);

    KeyStore key(kSettingsKeyPath, dir / "config");
    ASSERT_TRUE(key.HoldsKey());
    EXPECT_EQ(ModeOf(key.FilePath()), 0600u);
    EXPECT_EQ(ModeOf(dir / "config/Brindle/registry/Software"), 0700u);
    ASSERT_TRUE(key.WriteDword(u"dwLanguageId", 0x409));
    EXPECT_EQ(ModeOf(key.FilePath()), 0600u);

    // Even a umask that would take the owner's own rights leaves the files usable and private.
    {
        ScopedUmask strange(0277);
        ASSERT_TRUE(WriteFileAtomically(dir / "odd/file", bytes));
        EXPECT_EQ(ModeOf(dir / "odd/file"), 0600u);
        EXPECT_EQ(ModeOf(dir / "odd"), 0700u);
    }

    // A file the user already has keeps the mode the user gave it; so does a folder.
    chmod((dir / "docs/Keyweave_35B/$Profile0").c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(dir / "docs/Keyweave_35B/$Profile0", bytes));
    EXPECT_EQ(ModeOf(dir / "docs/Keyweave_35B/$Profile0"), 0640u);
    std::filesystem::create_directory(dir / "shared");
    chmod((dir / "shared").c_str(), 0755);
    ASSERT_TRUE(WriteFileAtomically(dir / "shared/backup.kwv", bytes));
    EXPECT_EQ(ModeOf(dir / "shared"), 0755u);
    EXPECT_EQ(ModeOf(dir / "shared/backup.kwv"), 0600u);
}

TEST(PrivateFiles, FifoAndOversizedFiles_refusedAtOnceWithAReason) {
    TempFolder dir;
    const std::string fifo = dir / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A sparse file one byte over the INI limit takes no room on disk.
    const std::string huge = dir / "huge.ini";
    {
        const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kMaxIniFileSize + 1)), 0);
        close(fd);
    }
    dir.Write("fine.ini", "[TEXT]\nA=b\n");

    struct Case {
        std::string path;
        FileReadStatus status;
        std::string problem;
    };
    const Case cases[] = {
        {fifo, FileReadStatus::NotRegular, "not a regular file"},
        {huge, FileReadStatus::TooLarge, "larger than 4194304 bytes"},
        {dir.Path(), FileReadStatus::NotRegular, "not a regular file"},
        {dir / "missing.ini", FileReadStatus::Missing, "file not found"},
        {dir / "fine.ini", FileReadStatus::Ok, ""},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        std::string bytes, problem;
        EXPECT_EQ(ReadWholeFileStatus(c.path, bytes, kMaxIniFileSize, &problem), c.status)
            << c.path;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
        std::string iniProblem;
        EXPECT_EQ(IniDocument::LoadFile(c.path, &iniProblem).has_value(),
                  c.status == FileReadStatus::Ok)
            << c.path;
        EXPECT_EQ(iniProblem, problem);
    }
    // What the program reads through the INI layer falls back to defaults at once.
    EXPECT_EQ(ReadIniString(fifo, u"TEXT", u"A", u"#Error", 260), u"#Error");
    EXPECT_EQ(ReadIniString(huge, u"TEXT", u"A", u"#Error", 260), u"#Error");
    EXPECT_EQ(ReadIniString(dir / "fine.ini", u"TEXT", u"A", u"#Error", 260), u"b");
    // Nothing of that waited for a writer or read the huge file.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A settings file that cannot be read is never replaced by a file holding one value.
    EXPECT_FALSE(WriteIniString(fifo, u"KEYCOLOR", u"DengCheck", u"1"));
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(PrivateFiles, StaleTemporaryFilesOfOurs_removedWhenSavingIntoTheFolder) {
    TempFolder dir;
    const std::string stale = dir / (std::string(kTempFilePrefix) + "Ab3dE9");
    const std::string fresh = dir / (std::string(kTempFilePrefix) + "Zz0000");
    // Names outside our pattern stay, however old: they may be the user's.
    const std::string notOurs[] = {dir / "notes.backup", dir / "$Profile0.Ab3dE9",
                                   dir / (std::string(kTempFilePrefix) + "toolong1"),
                                   dir / (std::string(kTempFilePrefix) + "a-b_cd")};
    for (const std::string& path : {stale, fresh})
        dir.Write(std::filesystem::path(path).filename(), "half a save");
    for (const std::string& path : notOurs)
        dir.Write(std::filesystem::path(path).filename(), "user data");
    MakeOld(stale, 61);
    for (const std::string& path : notOurs)
        MakeOld(path, 3600);
    // A folder with our name is not a file of ours.
    const std::string folderOfThatName = dir / (std::string(kTempFilePrefix) + "Fold3r");
    std::filesystem::create_directory(folderOfThatName);
    MakeOld(folderOfThatName, 3600);

    ASSERT_TRUE(WriteFileAtomically(dir / "$Profile1", std::vector<uint8_t>{1}));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh)); // a save running right now
    for (const std::string& path : notOurs)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_TRUE(std::filesystem::is_directory(folderOfThatName));

    // Another user's file of our pattern is left to its owner.
    if (geteuid() == 0) {
        MakeOld(fresh, 120);
        ASSERT_EQ(lchown(fresh.c_str(), 12345, 12345), 0);
        EXPECT_EQ(RemoveStaleTempFiles(dir.Path()), 0);
        EXPECT_TRUE(std::filesystem::exists(fresh));
    }
}

// A temporary file names its owner and is locked while the owner writes it: one whose owner is
// gone is removed at once, whatever its age; one a live save holds stays, however old.
TEST(PrivateFiles, TemporaryFileOfADeadOwner_removedAtOnce_liveOnesStay) {
    TempFolder dir;
    // A process that has ended: its id names no process any more (until it is used again).
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    // A live process holding the lock on its temporary file, as a save does while it writes.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    const std::string heldName =
        std::string(kTempFilePrefix) + std::to_string(writer == 0 ? getpid() : writer) + "-Held00";
    if (writer == 0) {
        const int fd = open((dir / heldName).c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    close(ready[0]);
    close(ready[1]);
    struct Case {
        std::string name;
        int ageSeconds;
        bool removed;
    };
    const std::string ours = std::to_string(getpid());
    const Case cases[] = {
        {std::string(kTempFilePrefix) + std::to_string(dead) + "-Ab3dE9", 0, true},
        {std::string(kTempFilePrefix) + std::to_string(dead) + "-Old000", 3600, true},
        {std::string(kTempFilePrefix) + ours + "-Fresh0", 0, false},  // between write and rename
        {std::string(kTempFilePrefix) + ours + "-Reused", 120, true}, // an id used again
        {heldName, 3600, false},                                      // being written
        {std::string(kTempFilePrefix) + "Zz0000", 0, false},          // older build, fresh
        {std::string(kTempFilePrefix) + std::to_string(dead) + "-toolong", 0, false},
        {std::string(kTempFilePrefix) + "-Ab3dE9", 0, false},
        {std::string(kTempFilePrefix) + "x" + std::to_string(dead) + "-Ab3dE9", 0, false},
    };
    for (const Case& c : cases) {
        if (c.name != heldName)
            dir.Write(c.name, "half a save");
        MakeOld(dir / c.name, c.ageSeconds);
    }
    EXPECT_EQ(RemoveStaleTempFiles(dir.Path()), 3);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // Its owner killed, the lock goes with it: the file is left over now.
    EXPECT_EQ(RemoveStaleTempFiles(dir.Path()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / heldName));
}

TEST(PrivateFiles, SquattedRuntimeFolder_refusedWithAMessage_neverUsed) {
    TempFolder tmp;
    ScopedEnv shared("TMPDIR", tmp.Path().c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    const std::string ours = tmp / ("brindle-" + std::to_string(getuid()));

    // Open to everybody: a stranger may have planted sockets or links in it.
    ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
    chmod(ours.c_str(), 0777);
    std::string problem;
    EXPECT_EQ(RuntimeDir(&problem), "");
    EXPECT_NE(problem.find(ours), std::string::npos) << problem;
    EXPECT_NE(problem.find("written by other users"), std::string::npos) << problem;
    EXPECT_EQ(ModeOf(ours), 0777u); // left for the user to look at
    rmdir(ours.c_str());

    // A link to a folder of ours is not the folder.
    std::filesystem::create_directory(tmp / "elsewhere");
    ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), ours.c_str()), 0);
    EXPECT_EQ(RuntimeDir(&problem), "");
    EXPECT_NE(problem.find("is not a folder"), std::string::npos) << problem;
    unlink(ours.c_str());

    // A folder of another user (made here by root, as another local user would make it).
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
        ASSERT_EQ(chown(ours.c_str(), 12345, 12345), 0);
        EXPECT_EQ(RuntimeDir(&problem), "");
        EXPECT_NE(problem.find("belongs to another user"), std::string::npos) << problem;
        // The user cannot remove another user's folder: the way out is a runtime folder of one's
        // own.
        EXPECT_EQ(problem.find("remove it"), std::string::npos) << problem;
        EXPECT_NE(problem.find("set XDG_RUNTIME_DIR"), std::string::npos) << problem;
        EXPECT_EQ(PrivateRuntimeFolder(), "");
        rmdir(ours.c_str());
    }

    // With nobody in the way the folder is made, exactly 0700 whatever the umask.
    ScopedUmask mask(0);
    EXPECT_EQ(RuntimeDir(&problem), ours);
    EXPECT_EQ(ModeOf(ours), 0700u);
}

// A save killed at any moment leaves the old or the new key file, and the temporary file it
// leaves is gone with the next save, however new it is.
TEST(PrivateFiles, KeyStoreSaveKilledAnywhere_leavesAWholeFile_andNoTemporaryFileAfterTheNextSave) {
    TempFolder dir;
    KeyStore key(kSettingsKeyPath, dir / "config");
    ASSERT_TRUE(key.WriteDword(u"dwLanguageId", 0x409));
    // Values long enough that a write takes a while.
    const std::u16string longText(20000, u'x');
    ASSERT_TRUE(key.WriteString(u"Padding", longText));
    const std::string folder = std::filesystem::path(key.FilePath()).parent_path();
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            KeyStore writer(kSettingsKeyPath, dir / "config");
            (void)!write(ready[1], "x", 1);
            for (uint32_t n = 0;; ++n)
                writer.WriteDword(u"dwLanguageId", n % 2 == 0 ? 0x40C : 0x409);
        }
        close(ready[1]);
        char x;
        ASSERT_EQ(read(ready[0], &x, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(700 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const auto value = key.ReadDword(u"dwLanguageId");
        ASSERT_TRUE(value.has_value()) << "round " << round;
        EXPECT_TRUE(*value == 0x409 || *value == 0x40C) << "round " << round;
        EXPECT_EQ(key.ReadString(u"Padding"), longText) << "round " << round;
    }
    ASSERT_TRUE(key.WriteDword(u"dwLanguageId", 0x409));
    EXPECT_TRUE(TempFilesIn(folder).empty());
}

} // namespace
} // namespace brindle
