// The line's life cycle with fax and voice modems and scripted parties: ready when its ports
// exist, ended by SIGTERM or its own time-out, and nothing left behind, a hundred times over.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "interop_support.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::VirtualLine;
namespace fs = std::filesystem;

// Signal 0 only checks the pid and sends nothing; the process counts as gone only when that check
// fails with ESRCH, so a failure for any other reason, such as EPERM, reads as still there.
bool processGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(VlineLifeCycle, StartAndStopAHundredTimesLeavesNothingBehind) {
    pelmar::testing::TempFolder folder;
    std::string a = (folder / "ttyA").string(), b = (folder / "ttyB").string();
    std::string c = (folder / "ttyC").string();
    // All hundred rounds reuse the same three link paths in one folder.
    for (int round = 0; round < 100; ++round) {
        std::string error;
        auto line =
            VirtualLine::start({"--modem", a + "=100", "--modem", b + "=200", "--voice-modem",
                                c + "=300", "--party", "number=400,script=pause 100;hangup"},
                               folder.path().string(), &error);
        ASSERT_TRUE(line) << "round " << round << ": " << error;
        ASSERT_TRUE(fs::is_symlink(a) && fs::is_symlink(b));
        // Each modem link points at a device that must exist while the line runs.
        std::string device = fs::read_symlink(a).string();
        ASSERT_TRUE(fs::exists(device));
        pid_t pid = line->pid();
        ASSERT_EQ(line->stop(), 0) << "SIGTERM should end it cleanly, round " << round;
        ASSERT_TRUE(processGone(pid));
        // symlink_status looks at the link itself, so a link whose device is already gone still
        // counts as left behind; plain exists() would follow the link and miss it.
        ASSERT_FALSE(fs::exists(fs::symlink_status(a))) << "round " << round;
        ASSERT_FALSE(fs::exists(fs::symlink_status(b)));
        ASSERT_FALSE(fs::exists(fs::symlink_status(c)));
        // The ready marker in the working folder must be removed as well.
        ASSERT_FALSE(fs::exists(folder / "vline.ready"));
    }
}

// The party's dial=300 reaches the unanswered voice modem while A's call rings B; with --timeout 3
// the line must end itself well inside the 8 s wait, exit with 0, remove its links and still write
// the party's result line.
TEST(VlineLifeCycle, EndsByItselfAtItsTimeOutEvenMidCall) {
    pelmar::testing::TempFolder folder;
    std::string a = (folder / "ttyA").string(), b = (folder / "ttyB").string();
    std::string c = (folder / "ttyC").string(), result = (folder / "party.txt").string();
    std::string error;
    // A party calling a voice modem nobody answers waits for the answer that never comes.
    auto line = VirtualLine::start(
        {"--modem", a + "=100", "--modem", b + "=200", "--voice-modem", c + "=300", "--party",
         "dial=300,result=" + result + ",script=wait-answer;hangup", "--timeout", "3",
         "--first-ring", "100", "--ring-limit", "100"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    testing::AtPort port(a);
    ASSERT_TRUE(port.ok());
    port.send("ATD200\r");  // still ringing B when the time is up
    EXPECT_EQ(line->wait(8s), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(a)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(b)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(c)));
    auto results = testing::readResults(result);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], "timeout");
    // No script step completed, since wait-answer never returned.
    EXPECT_EQ(results[0]["steps"], "0");
}

// A regular file already at the link path makes start fail, and its contents stay untouched.
TEST(VlineLifeCycle, RefusesToReplaceAFileThatIsNotItsLink) {
    pelmar::testing::TempFolder folder;
    std::string taken = (folder / "ttyA").string();
    pelmar::testing::writeFile(taken, "precious");
    std::string error;
    auto line = VirtualLine::start({"--modem", taken + "=100"}, folder.path().string(), &error);
    EXPECT_FALSE(line);
    EXPECT_EQ(pelmar::testing::readFile(taken), "precious");
}

}  // namespace
}  // namespace vline
