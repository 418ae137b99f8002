// Two built-in fax machines calling each other across the line: the baseline for timing, and
// rate fallback to a V.27 ter only receiver.
#include <gtest/gtest.h>

#include "interop_support.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::VirtualLine;

// name becomes the instance's test name, receiverModems goes to the receiver's modems= option, and
// rate is the rate both result lines must report.
struct MachineCase {
    const char* name;
    const char* receiverModems;
    const char* rate;
};

class MachineCalls : public ::testing::TestWithParam<MachineCase> {};

TEST_P(MachineCalls, CallerSendsTwoPagesAndBothReport) {
    pelmar::testing::TempFolder folder;
    auto pages = testing::makeTestPages(folder.path());
    // Three paths are page 1, page 2 and the two-page file; only the two-page file is sent.
    ASSERT_EQ(pages.size(), 3u);
    std::string results = (folder / "results.txt").string();
    std::string received = (folder / "received.tif").string();
    std::string error;
    auto start = std::chrono::steady_clock::now();
    // Both machines write to the same result file, so it must hold one line per machine. The
    // line's own 100 s timeout is longer than the 90 s wait below.
    auto line = VirtualLine::start(
        {"--machine",
         std::string("role=receive,number=300,ident=RECEIVER,modems=") + GetParam().receiverModems +
             ",file=" + received + ",result=" + results,
         "--machine",
         "role=call,dial=300,delay=0,ident=SENDER,file=" + pages[2] + ",result=" + results,
         "--timeout", "100"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    // The line ends by itself once its calling machine is done.
    ASSERT_EQ(line->wait(90s), 0);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    auto result = testing::readResults(results);
    ASSERT_EQ(result.size(), 2u);
    for (auto& r : result) {
        bool receiver = r["role"] == "receive";
        EXPECT_EQ(r["status"], "ok");
        EXPECT_EQ(r["pages"], "2");
        EXPECT_EQ(r["rate"], GetParam().rate);
        EXPECT_EQ(r["resolution"], "fine");
        EXPECT_EQ(r["remote_ident"], receiver ? "SENDER" : "RECEIVER");
        // More than 5 seconds for a two-page call is expected, and each side's call time is
        // recorded to use as the timing baseline.
        EXPECT_GT(std::stol(r["call_ms"]), 5000);
        RecordProperty(receiver ? "receiver_call_ms" : "sender_call_ms", r["call_ms"]);
    }
    RecordProperty("wall_seconds", std::to_string(seconds));
    auto got = testing::readTiffPages(received);
    ASSERT_EQ(got.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(testing::differingPixels(testing::readTiffPages(pages[i])[0], got[i]), 0);
}

// Without V.17 and V.29 on the receiver, the call must fall back to V.27 ter at 4800.
INSTANTIATE_TEST_SUITE_P(Rates, MachineCalls,
                         ::testing::Values(MachineCase{"FullRate", "v27+v29+v17", "14400"},
                                           MachineCase{"V27terOnly", "v27", "4800"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vline
