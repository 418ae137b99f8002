/*
 * Checks ExclusiveFileLock, which blocks until a held lock is released, follows the name to a file
 * replaced while it waited, and never creates the file through acquireExisting. It also checks
 * that replaceFileContent keeps the old content and leaves no temporary file when a write fails,
 * reports a missing folder as cannotCreateIn, and works for a name at the 255-byte limit.
 */
#include "pelmar/platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "pelmar/testing/file_size_limit.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

using pelmar::testing::readFile;
using pelmar::testing::TempFolder;

TEST(FileLockTest, SecondLockWaitsForTheFirst) {
    TempFolder dir;
    std::string error;
    // 0644 is the mode used if the file has to be created.
    auto first = ExclusiveFileLock::acquire(dir / "f", 0644, &error);
    ASSERT_TRUE(first) << error;
    std::atomic<bool> gotSecond{false};
    std::thread other([&] {
        auto second = ExclusiveFileLock::acquire(dir / "f", 0644, nullptr);
        gotSecond = second.has_value();
    });
    // 50 ms gives the other thread time to block. gotSecond still being false shows it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(gotSecond);
    first.reset();
    other.join();
    EXPECT_TRUE(gotSecond);
}

TEST(FileLockTest, LockFollowsAFileReplacedWhileWaiting) {
    TempFolder dir;
    auto first = ExclusiveFileLock::acquire(dir / "f", 0644, nullptr);
    ASSERT_TRUE(first);
    std::string seen;
    std::thread other([&] {
        auto second = ExclusiveFileLock::acquire(dir / "f", 0644, nullptr);
        // The second locker reads through its own descriptor. "?" marks a failed read.
        if (second) seen = readWholeDescriptor(second->fd(), nullptr).value_or("?");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The file is replaced under its name while the second locker waits. Reading "new" shows that
    // the lock it finally gets is on the new file, not on the one the first lock held.
    ASSERT_TRUE(replaceFileContent(dir / "f", "new", 0644).ok());
    first.reset();
    other.join();
    EXPECT_EQ(seen, "new");
}

TEST(FileLockTest, LockingAnExistingFileNeverCreatesOne) {
    TempFolder dir;
    bool missing = false;
    std::string error;
    // A missing file is reported through the flag, and no file is created.
    EXPECT_FALSE(ExclusiveFileLock::acquireExisting(dir / "f", &error, &missing));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(std::filesystem::exists(dir / "f"));

    // Removed while a second locker waits: it is told the file is missing.
    ASSERT_TRUE(replaceFileContent(dir / "f", "x", 0644).ok());
    auto first = ExclusiveFileLock::acquireExisting(dir / "f", &error, &missing);
    ASSERT_TRUE(first) << error;
    bool secondMissing = false;
    bool secondLocked = true;
    std::thread other([&] {
        secondLocked = ExclusiveFileLock::acquireExisting(dir / "f", nullptr, &secondMissing)
                           .has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The file is removed while the second locker waits, so acquireExisting must report it missing
    // instead of locking a removed file.
    std::filesystem::remove(dir / "f");
    first.reset();
    other.join();
    EXPECT_FALSE(secondLocked);
    EXPECT_TRUE(secondMissing);
}

TEST(FileLockTest, ReplaceLeavesOldContentWhenItCannotWrite) {
    TempFolder dir;
    ASSERT_TRUE(replaceFileContent(dir / "f", "old", 0644).ok());
    // A full disk: the failure names the target, the system's error, and that it is unchanged.
    Status full = Status::success();
    {
        // The 64-byte file size limit ends at the closing brace, before the content is read back.
        // Under it, the 1000-byte write fails with EFBIG.
        pelmar::testing::FileSizeLimit limit(64);
        full = replaceFileContent(dir / "f", std::string(1000, 'x'), 0644);
    }
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.detail().kind, FailureKind::cannotWrite);
    EXPECT_EQ(full.detail().path, (dir / "f").string());
    EXPECT_EQ(full.detail().errorNumber, EFBIG);
    EXPECT_TRUE(full.detail().leftUnchanged);
    EXPECT_EQ(readFile(dir / "f"), "old");
    // Only f is left in the folder, so the temporary file was removed after the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "a temporary file was left behind";

    // With the parent folder missing, the failure names that folder, not the file, with ENOENT.
    Status noFolder = replaceFileContent(dir / "missing" / "f", "x", 0644);
    EXPECT_EQ(noFolder.detail().kind, FailureKind::cannotCreateIn);
    EXPECT_EQ(noFolder.detail().path, (dir / "missing").string());
    EXPECT_EQ(noFolder.detail().errorNumber, ENOENT);
}

TEST(FileLockTest, ANameAtTheSystemsLimitCanBeReplaced) {
    // The temporary name beside it must not be longer than the name itself allows.
    TempFolder dir;
    // 255 bytes is NAME_MAX on Linux, the longest name most file systems there accept.
    const std::string name(255, 'n');
    ASSERT_TRUE(replaceFileContent(dir / name, "old", 0644).ok());
    ASSERT_TRUE(replaceFileContent(dir / name, "new", 0644).ok());
    EXPECT_EQ(readFile(dir / name), "new");
}

}  // namespace
}  // namespace pelmar
