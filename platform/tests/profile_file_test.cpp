/*
 * Tests ProfileFile, which reads and writes one INI-style file at a given path. Reads take a
 * section, a key and a default, and may take a buffer length that cuts text. Each read sees the
 * file as it is now, including changes from another ProfileFile, another process or an editor. A
 * missing, binary, unreadable or folder path reads as defaults, and check() reports the problem
 * except when the file is merely missing. Writes rewrite the file while keeping its mode, refuse
 * line breaks, lose nothing under two concurrent writer processes and leave no extra files behind.
 */
#include "pelmar/platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

using pelmar::testing::readFile;
using pelmar::testing::TempFolder;
using pelmar::testing::writeFile;

TEST(ProfileFileTest, MissingFileReadsDefaults) {
    TempFolder dir;
    ProfileFile file(dir / "Pelmar.ini");
    // A missing file is not an error: check() is ok and every read returns the default it was
    // given.
    EXPECT_EQ(file.integer("MODEM", "WaitCalls", 1), 1);
    EXPECT_EQ(file.text("COMMON", "Sender", "none"), "none");
    EXPECT_TRUE(file.check().ok());
}

TEST(ProfileFileTest, EveryReadSeesAnotherWritersChange) {
    TempFolder dir;
    // Two separate objects on one path, so the reader cannot learn of the write through shared
    // state inside one object.
    ProfileFile reader(dir / "Pelmar.ini");
    ProfileFile writer(dir / "Pelmar.ini");
    ASSERT_TRUE(writer.write("MODEM", "WaitCalls", "4").ok());
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 4);
    ASSERT_TRUE(writer.write("MODEM", "WaitCalls", "5").ok());
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 5);
}

TEST(ProfileFileTest, AnInPlaceEditOfTheSameSizeIsSeenFreshOrSettled) {
    // Parsed text is reused while the file is unchanged; an editor that rewrites the file in
    // place with the same length (same inode, same size) must still be seen, both at once
    // (times may not have moved) and once the old version had settled.
    TempFolder dir;
    ProfileFile reader(dir / "Pelmar.ini");
    // The two contents have the same length, so only the bytes change between this write and the
    // next.
    writeFile(dir / "Pelmar.ini", "[MODEM]\nWaitCalls=4\n");
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 4);
    writeFile(dir / "Pelmar.ini", "[MODEM]\nWaitCalls=5\n");
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 5);
    // Waiting just over two seconds lets the file age. Both reads after the wait must still give
    // 5, and the same-length rewrite to 6 that follows must still be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 5);
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 5);
    writeFile(dir / "Pelmar.ini", "[MODEM]\nWaitCalls=6\n");
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 6);
    // Once the file is removed, reads go back to the caller's default instead of the last parsed
    // value.
    std::filesystem::remove(dir / "Pelmar.ini");
    EXPECT_EQ(reader.integer("MODEM", "WaitCalls", 1), 1);
}

TEST(ProfileFileTest, EmptyIntegerReadsZeroAndTextIsCutAtBuffer) {
    TempFolder dir;
    writeFile(dir / "a.ini", "[M]\nN=\nT=" + std::string(10000, 'x') + "\n");
    ProfileFile file(dir / "a.ini");
    // A key that is present but empty reads as 0, not as the default 7.
    EXPECT_EQ(file.integer("M", "N", 7), 0);
    // With a buffer of 79 the value is cut to 79 characters.
    EXPECT_EQ(file.text("M", "T", "", 79).size(), 79u);
    EXPECT_EQ(file.text("M", "T", "").size(), 10000u);  // no buffer: paths are never cut
}

TEST(ProfileFileTest, BadFilesGiveAClearMessageAndDefaults) {
    TempFolder dir;
    std::string binary;
    // Generated bytes that do not form text, so check() fails with a "not text" message.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37);
    writeFile(dir / "bin.ini", binary);
    ProfileFile file(dir / "bin.ini");
    EXPECT_FALSE(file.check().ok());
    EXPECT_NE(file.check().message().find("not text"), std::string::npos);
    EXPECT_EQ(file.integer("MODEM", "WaitCalls", 1), 1);
    // A write still works and keeps the file readable for that key.
    ASSERT_TRUE(file.write("MODEM", "WaitCalls", "2").ok());
    EXPECT_EQ(file.integer("MODEM", "WaitCalls", 1), 2);

    // A folder at the file's path fails both check() and write().
    std::filesystem::create_directory(dir / "folder.ini");
    ProfileFile folder(dir / "folder.ini");
    EXPECT_FALSE(folder.check().ok());
    EXPECT_FALSE(folder.write("M", "A", "1").ok());
}

TEST(ProfileFileTest, UnreadableFileIsReported) {
    // A file that opens but fails every read, for root too: this process's memory at address 0.
    TempFolder dir;
    // The link makes every read of the file fail even though it opens; reads must then fall back
    // to the default 9 and check() must fail.
    std::filesystem::create_symlink("/proc/self/mem", dir / "a.ini");
    ProfileFile file(dir / "a.ini");
    EXPECT_FALSE(file.check().ok());
    EXPECT_EQ(file.integer("M", "A", 9), 9);
}

TEST(ProfileFileTest, WriteRefusesLineBreaksAndKeepsFile) {
    TempFolder dir;
    ProfileFile file(dir / "a.ini");
    ASSERT_TRUE(file.write("M", "A", "1").ok());
    // A value with a line break would add a line, so the write is refused and the earlier content
    // stays byte for byte.
    Status refused = file.write("M", "A", "1\nB=2");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(readFile(dir / "a.ini"), "[M]\nA=1\n");
}

TEST(ProfileFileTest, CreateIfMissingWritesEmptySectionsOnce) {
    TempFolder dir;
    ProfileFile file(dir / "Pelmar.ini");
    // Each section is written as a bare header line, in the order given.
    ASSERT_TRUE(file.createIfMissing({"WINDOW", "MODEM"}).ok());
    EXPECT_EQ(readFile(dir / "Pelmar.ini"), "[WINDOW]\n[MODEM]\n");
    ASSERT_TRUE(file.write("MODEM", "A", "1").ok());
    // Once the file exists, createIfMissing leaves it alone, so OTHER is not added and the earlier
    // key stays.
    ASSERT_TRUE(file.createIfMissing({"OTHER"}).ok());
    EXPECT_EQ(readFile(dir / "Pelmar.ini"), "[WINDOW]\n[MODEM]\nA=1\n");
}

TEST(ProfileFileTest, RewriteKeepsTheFileMode) {
    TempFolder dir;
    // The second constructor argument is the mode, 0600 here, and it must survive the rewrite done
    // by write().
    ProfileFile file(dir / "s.ini", 0600);
    ASSERT_TRUE(file.write("S", "A", "1").ok());
    struct stat info {};
    ASSERT_EQ(::stat((dir / "s.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Two processes write different keys 1,000 times each at the same moment: none is lost.
TEST(ProfileFileTest, ConcurrentWritersLoseNothing) {
    TempFolder dir;
    const auto path = dir / "Pelmar.ini";
    constexpr int kWrites = 1000;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        // Each child builds its own ProfileFile and writes only to its own section. A failed write
        // ends the child with status 1, which the parent's status check catches.
        if (children[child] == 0) {
            ProfileFile file(path);
            for (int i = 0; i < kWrites; ++i) {
                std::string key = "K" + std::to_string(child) + "_" + std::to_string(i);
                if (!file.write("S" + std::to_string(child), key, std::to_string(i)).ok())
                    ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // waitpid must return this child's pid, and the child must have exited normally with
        // status 0.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A fresh ProfileFile reads the final file, and read() returns it parsed as ProfileText for
    // lookups.
    ProfileText text = ProfileFile(path).read();
    int found = 0;
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < kWrites; ++i)
            if (text.value("S" + std::to_string(child),
                           "K" + std::to_string(child) + "_" + std::to_string(i)) ==
                std::to_string(i))
                ++found;
    // Each of the 2 × 1000 keys must hold its own number, so no write overwrote another process's
    // key.
    EXPECT_EQ(found, 2 * kWrites);
    // No temporary files left behind.
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    // Only Pelmar.ini may remain in the folder after 2000 writes.
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace pelmar
