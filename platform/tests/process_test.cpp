/*
 * Runs external programs through runProcess, which takes an argument list, a time limit and an
 * error string, and returns the exit status or an empty result. The first test shows that
 * arguments reach the program unchanged and are not read by a shell. The second covers a plain
 * exit status, a program that does not exist, and a program that runs past its time limit; the
 * last two give an empty result and a message.
 */
#include "pelmar/platform/process.h"

#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

TEST(ProcessTest, ArgumentsReachTheProgramUnchanged) {
    pelmar::testing::TempFolder dir;
    auto out = dir / "out";
    // The value is full of shell syntax: a separator, a touch command, a command substitution and
    // quotes. If any layer ran it through a shell, the file named pwned would appear and the
    // written text would differ.
    std::string tricky = "a b; touch " + (dir / "pwned").string() + " $(x) \"q\"";
    std::string error;
    // In sh -c the word after the script becomes $0, so tricky is $1 and the output path is $2;
    // printf %s writes $1 as it is.
    auto status = runProcess({"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", tricky, out.string()},
                             std::chrono::seconds(10), &error);
    ASSERT_EQ(status, 0) << error;
    EXPECT_EQ(pelmar::testing::readFile(out), tricky);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(ProcessTest, ExitStatusMissingProgramAndTimeLimit) {
    std::string error;
    // false exits with 1, and that status comes back as the result rather than being treated as an
    // error.
    EXPECT_EQ(runProcess({"false"}, std::chrono::seconds(10), &error), 1);
    EXPECT_FALSE(runProcess({"/nonexistent/program"}, std::chrono::seconds(1), &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // sleep would take five seconds but the limit is 100 ms, so the call gives up and its message
    // must say the program did not finish.
    EXPECT_FALSE(runProcess({"sleep", "5"}, std::chrono::milliseconds(100), &error));
    EXPECT_NE(error.find("did not finish"), std::string::npos);
}

}  // namespace
}  // namespace pelmar
