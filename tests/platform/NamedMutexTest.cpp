// The user's named mutex and the folder lock. A lock is held per open file, so a
// second take within this process meets the first as another process would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/NamedMutex.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

using namespace platform;
using testsupport::CTempFolder;

namespace {

// lstat gives the bits of the path itself, never of a link target; a missing path gives 0 and so
// fails any mode check.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// XDG_RUNTIME_DIR as a test sets it (absent for null), put back afterwards.
class CRuntimeFolder : public testsupport::CScopedEnvironment {
public:
    // A null value becomes nullopt, which leaves the variable unset for the test's scope.
    explicit CRuntimeFolder(const char* value)
        : CScopedEnvironment("XDG_RUNTIME_DIR", value ? std::optional<std::string>(value) : std::nullopt) {}
};

}  // namespace

TEST(NamedMutex, IsHeldOnceAndItsFileIsTheUsersAlone) {
    CTempFolder runtime;
    CRuntimeFolder use(runtime.Path().c_str());
    // The second call meets the lock the first still holds, so a lock taken here outlives the call
    // that took it.
    EXPECT_EQ(CreateNamedMutex("Velmor Updater"), NamedMutexResult::Created);
    EXPECT_EQ(CreateNamedMutex("Velmor Updater"), NamedMutexResult::AlreadyExists);
    // The lock file is the runtime folder joined with the name plus ".lock".
    EXPECT_EQ(NamedMutexPath("Velmor Updater"), runtime / "Velmor Updater.lock");
    EXPECT_EQ(ModeOf(runtime / "Velmor Updater.lock"), 0600u);
    // The slash becomes an underscore, keeping the lock file inside the runtime folder.
    EXPECT_EQ(CreateNamedMutex("a/b"), NamedMutexResult::Created) << "a slash makes no folder";
    EXPECT_TRUE(testsupport::Exists(runtime / "a_b.lock"));
}

TEST(NamedMutex, APlantedLinkIsNeverFollowed) {
    CTempFolder runtime;
    CRuntimeFolder use(runtime.Path().c_str());
    testsupport::WriteFile(runtime / "victim", "kept");
    std::filesystem::create_symlink(runtime / "victim", runtime / "Planted.lock");
    std::filesystem::create_symlink(runtime / "nowhere", runtime / "Dangling.lock");
    // Both a link to an existing file and a link to nothing make the call fail rather than open
    // through them.
    EXPECT_EQ(CreateNamedMutex("Planted"), NamedMutexResult::Failed);
    EXPECT_EQ(CreateNamedMutex("Dangling"), NamedMutexResult::Failed);
    EXPECT_EQ(testsupport::ReadFile(runtime / "victim"), "kept");
    // The dangling link's target was not created.
    EXPECT_FALSE(testsupport::Exists(runtime / "nowhere"));
}

TEST(NamedMutex, WithoutARuntimeFolderTheLockLiesInTheUsersOwnFolderBelowTmp) {
    CRuntimeFolder use(nullptr);
    // The fallback folder's name carries the effective user id.
    std::string own = "/tmp/velmor-" + std::to_string(geteuid());
    EXPECT_EQ(NamedMutexPath("Velmor Updater"), own + "/Velmor Updater.lock");
    EXPECT_EQ(ModeOf(own), 0700u);
}

TEST(PrivateFolder, IsMadeForTheUserAndRefusedWhenItIsNotTheirs) {
    CTempFolder base;
    std::string own = base / ("velmor-" + std::to_string(geteuid()));
    EXPECT_EQ(PrivateFolderBelow(base.Path()), own);
    EXPECT_EQ(ModeOf(own), 0700u);
    // Widening to 0777 and calling again must tighten the folder back rather than refuse it.
    chmod(own.c_str(), 0777);
    EXPECT_EQ(PrivateFolderBelow(base.Path()), own) << "the user's own folder is closed again";
    EXPECT_EQ(ModeOf(own), 0700u);

    std::filesystem::remove(own);
    std::filesystem::create_directory(base / "elsewhere");
    std::filesystem::create_symlink(base / "elsewhere", own);
    // A link is refused even though it leads to a real folder.
    EXPECT_EQ(PrivateFolderBelow(base.Path()), std::nullopt) << "a link in its place";

    std::filesystem::remove(own);
    testsupport::WriteFile(own, "a file");
    EXPECT_EQ(PrivateFolderBelow(base.Path()), std::nullopt) << "a file in its place";

    // The remaining steps need chown.
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the folder to another user";
    std::filesystem::remove(own);
    std::filesystem::create_directory(own);
    chmod(own.c_str(), 0700);
    // Hands the folder to a user and group other than root's.
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    EXPECT_EQ(PrivateFolderBelow(base.Path()), std::nullopt) << "someone else's folder";
}

TEST(FolderLock, IsHeldOnceAndNeedsTheFolder) {
    CTempFolder folder;
    EXPECT_EQ(LockFolder(folder.Path()), NamedMutexResult::Created);
    // "/." names the same folder, and AlreadyExists shows the lock follows the folder, not the
    // spelling of its path.
    EXPECT_EQ(LockFolder(folder.Path() + "/."), NamedMutexResult::AlreadyExists);
    EXPECT_EQ(LockFolder(folder / "missing"), NamedMutexResult::Failed);
    testsupport::WriteFile(folder / "file", "x");
    // A regular file fails just as a missing path does.
    EXPECT_EQ(LockFolder(folder / "file"), NamedMutexResult::Failed);
}

// Someone who may only read a game folder can neither take its lock nor, by
// locking the folder itself, keep its player out.
TEST(FolderLock, AReaderOfTheFolderCannotHoldIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    CTempFolder folder;
    // 0755 lets other users read and enter the folder but not write in it.
    chmod(folder.Path().c_str(), 0755);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t reader = fork();
    if (reader == 0) {
        close(ready[0]);
        // Exit codes 2, 3 and 4 tell which step failed; 0 comes only when LockFolder was refused.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        bool refused = LockFolder(folder.Path()) == NamedMutexResult::Failed;
        int fd = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
        // The child holds an exclusive flock on the folder's own descriptor.
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(3);
        char done = 1;
        if (write(ready[1], &done, 1) != 1) _exit(4);
        // Holds that flock for two seconds while the parent takes the folder lock.
        sleep(2);
        _exit(refused ? 0 : 1);
    }
    ASSERT_GT(reader, 0);
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1) << "the reader did not get as far as locking the folder";
    close(ready[0]);
    // The parent must still get Created while the child's flock is held, so the folder lock cannot
    // be a flock on the folder's own descriptor.
    EXPECT_EQ(LockFolder(folder.Path()), NamedMutexResult::Created) << "the reader's lock on the folder blocks nobody";
    int status = 0;
    waitpid(reader, &status, 0);
    // Exit status 0 means the child's own LockFolder call failed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader took the lock";
}
