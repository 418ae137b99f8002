// Presence marks: held while the holder lives, gone when it is killed, separate per
// installation, and the runtime folder private.
#include "pelmar/platform/presence_mark.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pelmar/platform/runtime_folder.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

// Each test gets a fresh XDG_RUNTIME_DIR inside its own temp folder, and the earlier value is
// restored afterwards, so code that reads this variable sees only the test's folder.
class PresenceMarkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // An unset variable is saved as empty, so TearDown unsets it; an earlier value that was
        // set but empty is also left unset.
        oldRuntime_ = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", (temp_ / "run").c_str(), 1);
        // setenv only names the folder, so it is created here for the code under test to use.
        std::filesystem::create_directories(temp_ / "run");
    }
    void TearDown() override {
        if (oldRuntime_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    }
    testing::TempFolder temp_;
    std::string oldRuntime_;
};

// A forked child takes the mark and waits. The parent checks the mark from outside, then kills the
// child with SIGKILL, so no destructor or cleanup runs in the child. The mark must still vanish
// once the process is gone.
TEST_F(PresenceMarkTest, MarkVanishesWhenItsHolderIsKilled) {
    const auto install = temp_ / "home";
    // The pipe makes the parent wait until the child has tried to take the mark; the child sends
    // 'y' on success and 'n' on failure.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A null error pointer is passed because the child only reports success or failure.
        auto mark = PresenceMark::take(install, Component::Fax, nullptr);
        // 'y' or 'n' is the only report the child sends back to the parent.
        char byte = mark ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // This blocking read is where the parent waits for the child; after it, the child holds the
    // mark or has failed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_TRUE(isComponentRunning(install, Component::Fax));
    EXPECT_FALSE(isComponentRunning(install, Component::Viewer));
    // The same component under a different installation folder has its own mark.
    EXPECT_FALSE(isComponentRunning(temp_ / "other-home", Component::Fax))
        << "another installation sees nothing";
    std::string error;
    // While another process holds the mark, take() fails and writes a message containing "already
    // running".
    EXPECT_FALSE(PresenceMark::take(install, Component::Fax, &error));
    EXPECT_NE(error.find("already running"), std::string::npos);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The child has been killed and reaped, so its mark is gone without any release.
    EXPECT_FALSE(isComponentRunning(install, Component::Fax));
    auto mine = PresenceMark::take(install, Component::Fax, nullptr);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(isComponentRunning(install, Component::Fax));
    // Resetting the handle gives up the mark in this process straight away.
    mine.reset();
    EXPECT_FALSE(isComponentRunning(install, Component::Fax));
}

// Each installation gets its own runtime folder, and a path ending in "/." names the same folder
// as the plain path. The folder's mode must be exactly 0700.
TEST_F(PresenceMarkTest, RuntimeFolderIsPrivateAndPerInstallation) {
    auto a = privateRuntimeFolder(temp_ / "a", nullptr);
    auto b = privateRuntimeFolder(temp_ / "b", nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, *privateRuntimeFolder(temp_ / "a" / ".", nullptr));
    struct stat info {};
    ASSERT_EQ(::stat(a->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PresenceMarkTest, FlatSetIdentTakesAndGivesUpTheMark) {
    // The fixture restores only XDG_RUNTIME_DIR, so PELMAR_HOME is saved here and put back at the
    // end. There are no ASSERTs in between, so the restore always runs.
    const char* oldHome = std::getenv("PELMAR_HOME");
    const std::string saved = oldHome ? oldHome : "";
    ::setenv("PELMAR_HOME", (temp_ / "flat").c_str(), 1);
    // With PELMAR_HOME set, SetIdent(2, 1) returns 1 and the Phonebook mark appears for that
    // folder; SetIdent(2, 0) returns 1 and removes it.
    EXPECT_EQ(SetIdent(2, 1), 1);
    EXPECT_TRUE(isComponentRunning(temp_ / "flat", Component::Phonebook));
    EXPECT_EQ(SetIdent(2, 0), 1);
    EXPECT_FALSE(isComponentRunning(temp_ / "flat", Component::Phonebook));
    // Identifier 7 returns 0.
    EXPECT_EQ(SetIdent(7, 1), 0);
    if (saved.empty())
        ::unsetenv("PELMAR_HOME");
    else
        ::setenv("PELMAR_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace pelmar
