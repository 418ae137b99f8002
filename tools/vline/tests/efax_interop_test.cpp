// efax, a Class 1 program nobody here wrote, on a virtual modem against the built-in machines.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "interop_support.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::ChildProcess;
using pelmar::vline::VirtualLine;
using testing::differingPixels;
using testing::readResults;
using testing::readTiffPages;

// Each test gets its own temporary folder, three test pages made in it and a modem port path
// inside it, so runs never share files or ports.
class EfaxInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        pages_ = testing::makeTestPages(folder_.path());
        // The tests use pages_[0] to pages_[2], so the test stops here unless exactly three came
        // back.
        ASSERT_EQ(pages_.size(), 3u) << "efix or tiffcp failed";
        // Each test's "--modem" option pairs this path with the modem's number as "port=100"; efax
        // then opens the same path with -d.
        port_ = (folder_ / testing::portName("efax")).string();
    }
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void; the caller asserts on the pointer, which is null when the line failed to start.
    std::unique_ptr<VirtualLine> startLine(std::vector<std::string> args) {
        std::string error;
        auto line = VirtualLine::start(args, folder_.path().string(), &error);
        EXPECT_TRUE(line) << error;
        return line;
    }
    std::string log(const std::string& name) { return (folder_ / name).string(); }

    pelmar::testing::TempFolder folder_;
    std::vector<std::string> pages_;
    std::string port_;
};

TEST_F(EfaxInterop, EfaxSendsTwoPagesToTheReceivingMachine) {
    std::string received = (folder_ / "received.tif").string();
    std::string results = (folder_ / "results.txt").string();
    // The machine answers number 300, which efax dials with -t; "--calls 1" makes the line end
    // after that call, so the wait below can return.
    auto line =
        startLine({"--modem", port_ + "=100", "--machine",
                   "role=receive,number=300,ident=VLINE RX,file=" + received + ",result=" + results,
                   "--calls", "1", "--timeout", "100"});
    ASSERT_TRUE(line);
    ChildProcess efax;
    std::string error;
    // The "-l" ident is what the machine reports as remote_ident below.
    ASSERT_TRUE(efax.start({"efax", "-d", port_, "-o1", "-l", "+7 100", "-v", "ewinc", "-t", "300",
                            pages_[0], pages_[1]},
                           log("efax.log"), &error))
        << error;
    EXPECT_EQ(efax.wait(90s), 0) << "efax failed, see " << log("efax.log");
    // The line is only waited on once efax has exited, so its 10 s covers just the hang-up and the
    // result line.
    EXPECT_EQ(line->wait(10s), 0) << "the line did not end after its call";

    auto result = readResults(results);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["status"], "ok");
    EXPECT_EQ(result[0]["pages"], "2");
    EXPECT_EQ(result[0]["remote_ident"], "+7 100");
    EXPECT_EQ(result[0]["bad_rows"], "0");

    auto got = readTiffPages(received);
    ASSERT_EQ(got.size(), 2u);
    // Only the first two test pages are sent, so only they are compared.
    for (int i = 0; i < 2; ++i) {
        auto sent = readTiffPages(pages_[i]);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(got[i].width, 1728);
        // efax adds 20 rows above each page it sends and draws its header line over the
        // first 23 rows of the result; everything below is the page pixel for pixel.
        EXPECT_EQ(differingPixels(sent[0], got[i], 20, 23), 0) << "page " << i + 1;
    }
}

TEST_F(EfaxInterop, EfaxReceivesFromTheCallingMachine) {
    std::string results = (folder_ / "results.txt").string();
    // Here the machine calls the modem's number 100 after 1.5 s, with rings starting 500 ms later
    // and every 3 s after that; the checks below expect pages_[2] to arrive as the same two pages
    // as pages_[0] and pages_[1].
    auto line = startLine({"--modem", port_ + "=100", "--machine",
                           "role=call,dial=100,delay=1500,file=" + pages_[2] + ",result=" + results,
                           "--first-ring", "500", "--ring-period", "3000", "--timeout", "100"});
    ASSERT_TRUE(line);
    ChildProcess efax;
    std::string error;
    std::string prefix = (folder_ / "rx").string();
    ASSERT_TRUE(
        efax.start({"efax", "-d", port_, "-o1", "-w", "-iS0=1", "-v", "ewinc", "-r", prefix},
                   log("efax.log"), &error))
        << error;
    EXPECT_EQ(efax.wait(90s), 0) << "efax failed, see " << log("efax.log");
    EXPECT_EQ(line->wait(10s), 0) << "the line did not end after its calling machine";

    auto result = readResults(results);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["status"], "ok");
    EXPECT_EQ(result[0]["pages"], "2");
    for (int i = 0; i < 2; ++i) {
        auto got = readTiffPages(prefix + ".00" + std::to_string(i + 1));
        auto sent = readTiffPages(pages_[i]);
        ASSERT_EQ(got.size(), 1u) << "page " << i + 1;
        EXPECT_EQ(got[0].width, 1728);
        // With no row offsets the whole received page must match the sent one.
        EXPECT_EQ(differingPixels(sent[0], got[0]), 0) << "page " << i + 1;
    }
}

TEST_F(EfaxInterop, EfaxPollsTheSendingMachine) {
    std::string results = (folder_ / "results.txt").string();
    // The machine answers on 300 and holds pages_[2] for whoever calls; the polled output is
    // expected as two pages.
    auto line = startLine({"--modem", port_ + "=100", "--machine",
                           "role=send,number=300,file=" + pages_[2] + ",result=" + results,
                           "--calls", "1", "--timeout", "100"});
    ASSERT_TRUE(line);
    ChildProcess efax;
    std::string error;
    std::string prefix = (folder_ / "polled").string();
    // A call with no files to send is a poll: the answering machine sends its document.
    ASSERT_TRUE(efax.start({"efax", "-d", port_, "-o1", "-v", "ewinc", "-r", prefix, "-t", "300"},
                           log("efax.log"), &error))
        << error;
    EXPECT_EQ(efax.wait(90s), 0) << "efax failed, see " << log("efax.log");
    EXPECT_EQ(line->wait(10s), 0);
    auto result = readResults(results);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["status"], "ok");
    EXPECT_EQ(result[0]["pages"], "2");
    for (int i = 0; i < 2; ++i) {
        auto got = readTiffPages(prefix + ".00" + std::to_string(i + 1));
        ASSERT_EQ(got.size(), 1u) << "page " << i + 1;
        EXPECT_EQ(differingPixels(readTiffPages(pages_[i])[0], got[0]), 0) << "page " << i + 1;
    }
}

// The machine here has no "--calls" limit, so only stop() ends the line.
TEST_F(EfaxInterop, StoppingTheLineMidCallLetsEfaxGiveUp) {
    std::string results = (folder_ / "results.txt").string();
    auto line = startLine({"--modem", port_ + "=100", "--machine",
                           "role=receive,number=300,file=" + (folder_ / "rx.tif").string() +
                               ",result=" + results,
                           "--timeout", "100"});
    ASSERT_TRUE(line);
    ChildProcess efax;
    std::string error;
    ASSERT_TRUE(efax.start({"efax", "-d", port_, "-o1", "-v", "ewinc", "-t", "300", pages_[0],
                            pages_[1]},
                           log("efax.log"), &error))
        << error;
    // The 8 s is a wall-clock guess at reaching the first page; the test depends on the call
    // having connected by then.
    std::this_thread::sleep_for(8s);  // connected and into the first page
    auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(line->stop(), 0);
    // stop() must return within 3 s even with a call in progress.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
    // An empty result means efax was still running after 20 s.
    auto status = efax.wait(20s);
    ASSERT_TRUE(status.has_value()) << "efax hung after the line went away";
    EXPECT_NE(*status, 0);
    auto result = readResults(results);
    ASSERT_EQ(result.size(), 1u);
    // Even a stopped line writes its one result line, marked failed.
    EXPECT_EQ(result[0]["status"], "failed");
}

}  // namespace
}  // namespace vline

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::ChildProcess;
using pelmar::vline::VirtualLine;

// efax to the receiving machine over a noisy line. At -53 dBm0 of white noise (a poor line:
// a good one is below -65) the fax goes through and the machine reports its bad rows; at
// -40 dBm0 the V.21 carrier detector never rests, and both ends must give up on their own.
class NoisyLine : public EfaxInterop {
  protected:
    // Each optional stays empty when the matching wait timed out, or when the line failed to
    // start.
    struct Outcome {
        std::optional<int> efaxStatus;
        std::optional<int> lineStatus;
        std::vector<std::map<std::string, std::string>> results;
        std::string lineEnd;  // the line's last log lines: its pacing, should a call fail
    };
    // Sends the first two pages over a line with white noise at the given dBm0 level and gathers
    // both exit codes, the result lines and the tail of the line's log.
    Outcome sendOver(const std::string& noiseDbm0) {
        Outcome outcome;
        std::string results = (folder_ / "results.txt").string();
        auto line = startLine(
            {"--modem", port_ + "=100", "--machine",
             "role=receive,number=300,file=" + (folder_ / "rx.tif").string() + ",result=" + results,
             "--noise", noiseDbm0, "--calls", "1", "--timeout", "110"});
        // The outcome stays empty, and the tests then fail on its missing statuses.
        if (!line)
            return outcome;
        ChildProcess efax;
        std::string error;
        // A fixed header line: efax's own carries the time, which changes the coded pages and so
        // where the seeded noise falls on each run; with it fixed every run meets the same line.
        EXPECT_TRUE(efax.start({"efax", "-d", port_, "-o1", "-v", "ewinchr", "-h",
                                "NOISY LINE TEST   P. %d", "-t", "300", pages_[0], pages_[1]},
                               log("efax.log"), &error))
            << error;
        outcome.efaxStatus = efax.wait(100s);
        outcome.lineStatus = line->wait(10s);
        outcome.results = testing::readResults(results);
        std::ifstream lineLog(line->logPath());
        std::vector<std::string> lines;
        for (std::string text; std::getline(lineLog, text);)
            lines.push_back(text);
        // Keeps at most the last four lines; a log with fewer keeps all of them.
        for (size_t i = lines.size() > 4 ? lines.size() - 4 : 0; i < lines.size(); ++i)
            outcome.lineEnd += lines[i] + "\n";
        return outcome;
    }
};

TEST_F(NoisyLine, CompletesAtMinus53Dbm0WithBadRowsReported) {
    Outcome outcome = sendOver("-53");
    EXPECT_EQ(outcome.efaxStatus, 0) << "see " << log("efax.log");
    EXPECT_EQ(outcome.lineStatus, 0);
    // The log tail is shown when the result count is wrong, to show the line's pacing.
    ASSERT_EQ(outcome.results.size(), 1u) << outcome.lineEnd;
    auto& r = outcome.results[0];
    EXPECT_EQ(r["status"], "ok") << r["t30_text"] << "\n" << outcome.lineEnd;
    EXPECT_EQ(r["pages"], "2");
    ASSERT_TRUE(r.count("bad_rows"));
    // Up to 10 bad rows are accepted at this noise level; RecordProperty stores the count in
    // gtest's XML report.
    EXPECT_LE(std::stol(r["bad_rows"]), 10);
    RecordProperty("bad_rows", r["bad_rows"]);
}

// At -40 dBm0 both efax and the line must end on their own, efax with a non-zero status and the
// line with zero.
TEST_F(NoisyLine, FailsCleanlyOnBothSidesAtMinus40Dbm0) {
    Outcome outcome = sendOver("-40");
    ASSERT_TRUE(outcome.efaxStatus.has_value()) << "efax hung";
    EXPECT_NE(*outcome.efaxStatus, 0);
    EXPECT_EQ(outcome.lineStatus, 0) << "the line did not end after the failed call";
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0]["status"], "failed");
    // The result's t30 field must hold a non-zero code for the failure, not "0".
    EXPECT_NE(outcome.results[0]["t30"], "0");
}

}  // namespace
}  // namespace vline
