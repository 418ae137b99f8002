// Our engine receives faxes on the virtual line: the line's calling fax machine (SpanDSP's
// T.30 terminal) sends TIFF pages, efax sends its own; every page is stored, equal to what
// was sent, and journalled.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "pelmar/vline/virtual_line.h"
#include "receive_rig.h"

namespace pelmar::engine::rxtest {
namespace {

using namespace std::chrono_literals;
using ::vline::testing::Page;
using ::vline::testing::readResults;

// Everything a test uses lives in its own temporary folder: the serial device, the TIFF the caller
// sends, the results file and the InBox.
class ReceiveInterop : public ::testing::Test {
  protected:
    // Joins "ttyRx", the tag and the process id, so tag "fine" in process 4242 gives
    // "<folder>/ttyRxfine4242".
    std::string port(const std::string& tag) {
        return (folder_.path() / ("ttyRx" + tag + std::to_string(::getpid()))).string();
    }
    // The remote machine calls number 100 and sends `pages` from a TIFF.
    std::unique_ptr<pelmar::vline::VirtualLine> callingMachine(
        const std::string& port, const std::vector<Page>& pages, bool fine,
        std::vector<std::string> lineArgs = {}, int lineSeconds = 120) {
        // Always written as send.tif, so one test has only one calling machine. A failed write is
        // only an EXPECT, and the line still starts.
        std::string tif = (folder_.path() / "send.tif").string();
        EXPECT_TRUE(writeFaxTiff(tif, pages, fine));
        std::string error;
        // Our modem gets number 100. The machine dials 100 after its delay, presents the identity
        // the journal is checked against, and writes one result record to results().
        std::vector<std::string> args = {"--modem",
                                         port + "=100",
                                         "--machine",
                                         "role=call,dial=100,delay=500,ident=+49 30 1234567,file=" +
                                             tif + ",result=" + results(),
                                         "--first-ring",
                                         "300",
                                         "--ring-period",
                                         "2000",
                                         "--timeout",
                                         std::to_string(lineSeconds)};
        // Extra arguments such as {"--line", "noisy"} go after the defaults.
        args.insert(args.end(), lineArgs.begin(), lineArgs.end());
        // start returns null and fills error on failure. The helper can only EXPECT here, so
        // callers ASSERT on the returned pointer.
        auto line = pelmar::vline::VirtualLine::start(args, folder_.path().string(), &error);
        EXPECT_TRUE(line) << error;
        return line;
    }
    std::string results() { return (folder_.path() / "results.txt").string(); }

    pelmar::testing::TempFolder folder_;
};

// The line starts before the rig, so the machine is already calling while the rig initialises the
// modem to wait for calls.
TEST_F(ReceiveInterop, ThreeFinePagesAreStoredPixelForPixelAndJournalled) {
    std::vector<Page> pages = {makePage(300, 1), makePage(260, 2), makePage(280, 3)};
    std::string device = port("fine");
    auto line = callingMachine(device, pages, true);
    ASSERT_TRUE(line);
    ReceiveRig rig(folder_.path(), device);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError() << rig.host.traced;
    EXPECT_TRUE(rig.receive(90s)) << rig.host.traced;
    // Waiting for the line ends its machine, which writes results.txt before it is read.
    line->wait(20s);

    auto result = readResults(results());
    // One record per call, and this line makes a single call.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["status"], "ok") << rig.host.traced;
    EXPECT_EQ(result[0]["pages"], "3");

    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    std::filesystem::path stored = rig.receiver->receivedFiles()[0].path;
    EXPECT_EQ(stored.parent_path(), folder_.path() / "InBox");
    EXPECT_EQ(stored.extension(), ".pmx");
    auto got = readStoredPages(stored);
    ASSERT_EQ(got.size(), 3u);
    // Fine pages are stored row for row (factor 1). A size mismatch yields -1, which also fails
    // the comparison with 0.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(differingFromSent(pages[i], got[i], true), 0)
            << "page " << i + 1 << ": " << got[i].rows.size() << " rows, sent "
            << pages[i].rows.size();

    ASSERT_EQ(rig.host.journal.size(), 1u);
    const SessionReport& entry = rig.host.journal[0];
    EXPECT_EQ(entry.kind, SessionKind::faxReceived);
    EXPECT_EQ(entry.documentPath, stored.string());
    EXPECT_EQ(entry.pages, 3);
    EXPECT_EQ(entry.highQuality, true);
    EXPECT_EQ(entry.outcome, SessionOutcome::completed);
    EXPECT_EQ(entry.remoteIdentity, "+49 30 1234567");
    EXPECT_EQ(rig.host.endCodes, std::vector<int>{kEndCompleted});
    // "<" marks frames received from the caller (its DCS) and ">" frames we send (our CFR). The
    // trace must also report a page without bad lines.
    EXPECT_NE(rig.host.traced.find("< DCS Frame"), std::string::npos);
    EXPECT_NE(rig.host.traced.find("> CFR Frame"), std::string::npos);
    EXPECT_NE(rig.host.traced.find("0 bad lines"), std::string::npos);
}

TEST_F(ReceiveInterop, NormalPagesAsTiffReadByLibtiff) {
    std::vector<Page> pages = {makePage(150, 4), makePage(140, 5)};
    std::string device = port("tif");
    auto line = callingMachine(device, pages, false);
    ASSERT_TRUE(line);
    ReceiveSettings settings;
    // With tiff set the document is stored as .tif instead of .pmx.
    settings.tiff = true;
    ReceiveRig rig(folder_.path(), device, settings);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    EXPECT_TRUE(rig.receive(90s)) << rig.host.traced;
    line->wait(20s);

    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    std::filesystem::path stored = rig.receiver->receivedFiles()[0].path;
    EXPECT_EQ(stored.extension(), ".tif");
    pelmar::vline::ChildProcess tiffinfo;
    std::string error;
    ASSERT_TRUE(tiffinfo.start({"tiffinfo", "-D", stored.string()},
                               (folder_.path() / "tiffinfo.log").string(), &error));
    // tiffinfo -D reads the image data too, so a zero exit code means libtiff decodes every strip.
    EXPECT_EQ(tiffinfo.wait(20s), 0);
    auto got = readStoredPages(stored);
    ASSERT_EQ(got.size(), 2u);
    // Normal pages are doubled on storing: a 150-row page must come back with 300 rows.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(differingFromSent(pages[i], got[i], false), 0) << "page " << i + 1;
    ASSERT_EQ(rig.host.journal.size(), 1u);
    EXPECT_EQ(rig.host.journal[0].highQuality, false);
}

struct RateCase {
    // fine picks the resolution of the sent pages; shown is the modem command the trace must
    // contain.
    int best;  // our modem's best rate: our DIS offers nothing faster
    bool fine;
    const char* shown;
};

class ReceiveAtRate : public ReceiveInterop, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ReceiveAtRate, PagesStoredPixelForPixel) {
    const RateCase& c = GetParam();
    // Normal pages get half the rows, so both cases store 120 and 100 rows.
    std::vector<Page> pages = {makePage(c.fine ? 120 : 60, 20), makePage(c.fine ? 100 : 50, 21)};
    std::string device = port("rate" + std::to_string(c.best));
    auto line = callingMachine(device, pages, c.fine);
    ASSERT_TRUE(line);
    ReceiveRig rig(folder_.path(), device);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    // Set after initialise and before receive, so the limit applies to the DIS of this call.
    rig.engine->state().profile.bestFaxRate = c.best;
    EXPECT_TRUE(rig.receive(100s)) << rig.host.traced;
    line->wait(20s);
    EXPECT_NE(rig.host.traced.find(c.shown), std::string::npos) << rig.host.traced;
    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    auto got = readStoredPages(rig.receiver->receivedFiles()[0].path);
    ASSERT_EQ(got.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(differingFromSent(pages[i], got[i], c.fine), 0) << "page " << i + 1;
}

// V.27 ter at 4800 (normal) and V.29 at 9600 (fine); V.17 is the other tests' rate. The caller
// takes the best rate of our DIS, which names modulations, so 12000, 7200 and 2400 would need
// a fallback that the caller only makes after failed trainings.
INSTANTIATE_TEST_SUITE_P(Rates, ReceiveAtRate,
                         ::testing::Values(RateCase{48, false, "AT+FRM=48"},
                                           RateCase{96, true, "AT+FRM=96"}),
                         [](const auto& info) {
                             // Gives test names such as Best48Normal and Best96Fine.
                             return "Best" + std::to_string(info.param.best) +
                                    (info.param.fine ? "Fine" : "Normal");
                         });

// 31 short fine pages: the receiver closes a document after 30 pages and opens a second file for
// the rest. A longer line timeout (240) and receive limit (170s) allow for the longer call.
TEST_F(ReceiveInterop, ThirtyOnePagesSplitIntoASecondFileBothJournalled) {
    std::vector<Page> pages;
    for (int i = 0; i < 31; ++i)
        pages.push_back(makePage(48, 100 + i));
    std::string device = port("31");
    auto line = callingMachine(device, pages, true, {}, 240);
    ASSERT_TRUE(line);
    ReceiveRig rig(folder_.path(), device);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    EXPECT_TRUE(rig.receive(170s)) << rig.host.traced;
    line->wait(20s);
    const auto& files = rig.receiver->receivedFiles();
    ASSERT_EQ(files.size(), 2u) << rig.host.traced;
    EXPECT_EQ(files[0].pages, 30);
    EXPECT_EQ(files[1].pages, 1);
    // The second file's stem is the first one's with "-2" appended.
    EXPECT_EQ(files[1].path.stem().string(), files[0].path.stem().string() + "-2");
    EXPECT_EQ(readStoredPages(files[0].path).size(), 30u);
    auto last = readStoredPages(files[1].path);
    ASSERT_EQ(last.size(), 1u);
    // pages[30] is the 31st page, the only one in the second file.
    EXPECT_EQ(differingFromSent(pages[30], last[0], true), 0);
    ASSERT_EQ(rig.host.journal.size(), 2u);
    EXPECT_EQ(rig.host.journal[0].pages, 30);
    EXPECT_EQ(rig.host.journal[1].pages, 1);
    // Each file gets its own journal entry pointing at its own path.
    EXPECT_EQ(rig.host.journal[1].documentPath, files[1].path.string());
}

TEST_F(ReceiveInterop, CallerHangingUpInPageTwoLeavesPageOneStoredAndJournalled) {
    // Page 2 has 1600 rows, long enough that the hang-up falls inside it.
    std::vector<Page> pages = {makePage(200, 6), makePage(1600, 7), makePage(200, 8)};
    std::string device = port("hup");
    auto line = callingMachine(device, pages, true);
    ASSERT_TRUE(line);
    ReceiveRig rig(folder_.path(), device);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    // Reception runs on its own thread so this thread can watch the trace and drop the call. If an
    // ASSERT leaves the test early, destroying this std::async future blocks until receive
    // returns.
    auto done = std::async(std::launch::async, [&] { return rig.receive(120s); });
    // Page 1 stored, page 2 under way: the caller goes away.
    auto until = std::chrono::steady_clock::now() + 90s;
    for (;;) {
        {
            // The receiving thread writes host.traced, so it is read only under host.mutex.
            std::lock_guard lock(rig.host.mutex);
            if (rig.host.traced.find("< Page 1:") != std::string::npos)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "page 1 never arrived";
        std::this_thread::sleep_for(100ms);
    }
    // Three seconds after page 1 is reported, page 2 is under way.
    std::this_thread::sleep_for(3s);
    auto hungUp = std::chrono::steady_clock::now();
    // Stopping the virtual line drops the call from the caller's side.
    line->stop();
    EXPECT_FALSE(done.get());
    // Measures from the hang-up to receive returning; the lost call must be noticed within 15s.
    auto free = std::chrono::steady_clock::now() - hungUp;
    EXPECT_LT(free, 15s) << "the engine waited too long for the lost call";

    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    auto got = readStoredPages(rig.receiver->receivedFiles()[0].path);
    // At least page 1 is stored. How much of page 2 survives is left open, and the journal must
    // agree with whatever was stored.
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(differingFromSent(pages[0], got[0], true), 0);
    ASSERT_EQ(rig.host.journal.size(), 1u) << rig.host.traced;
    const SessionReport& entry = rig.host.journal[0];
    EXPECT_EQ(entry.kind, SessionKind::faxReceived);
    EXPECT_EQ(entry.pages, static_cast<int>(got.size()));
    // A lost call is journalled as failed, yet the pages already received are kept.
    EXPECT_EQ(entry.outcome, SessionOutcome::failed);
    EXPECT_EQ(entry.documentPath, rig.receiver->receivedFiles()[0].path.string());
}

TEST_F(ReceiveInterop, NoisyLineEveryPageStoredWithItsBadLinesCounted) {
    std::vector<Page> pages = {makePage(300, 9), makePage(300, 10)};
    std::string device = port("noisy");
    auto line = callingMachine(device, pages, true, {"--line", "noisy"});
    ASSERT_TRUE(line);
    ReceiveRig rig(folder_.path(), device);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    EXPECT_TRUE(rig.receive(120s)) << rig.host.traced;
    line->wait(20s);
    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    auto got = readStoredPages(rig.receiver->receivedFiles()[0].path);
    ASSERT_EQ(got.size(), 2u);
    // Noise may change pixels, so only row counts are compared, not pixel contents.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].rows.size(), pages[i].rows.size()) << "page " << i + 1;
    // Whatever the noise damaged is counted and journalled (at this level it is mostly
    // nothing; the count itself is shown with damaged rows by the scripted caller's test).
    EXPECT_NE(rig.host.traced.find("< TCF: "), std::string::npos);
    ASSERT_EQ(rig.host.journal.size(), 1u);
    EXPECT_EQ(rig.host.journal[0].outcome, SessionOutcome::completed);
    EXPECT_EQ(rig.host.journal[0].pages, 2);
    // The journal's bad-line count is the receiver's own count, whatever it is.
    EXPECT_EQ(rig.host.journal[0].badLines, rig.receiver->badLines());
}

TEST_F(ReceiveInterop, EfaxSendsTwoPagesThatAreStored) {
    // Three test pages are made; efax sends the first two.
    auto sent = ::vline::testing::makeTestPages(folder_.path());
    ASSERT_EQ(sent.size(), 3u) << "efix or tiffcp failed";
    std::string ours = port("efaxrx");
    std::string theirs = port("efaxtx");
    std::string error;
    // Two modems on one line: ours is 100 and efax's is 200. The line serves one call.
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", ours + "=100", "--modem", theirs + "=200", "--first-ring", "300",
         "--ring-period", "2000", "--calls", "1", "--timeout", "120"},
        folder_.path().string(), &error);
    ASSERT_TRUE(line) << error;
    ReceiveRig rig(folder_.path(), ours);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    // Reception starts before efax dials, so our engine is already waiting when the call rings.
    auto done = std::async(std::launch::async, [&] { return rig.receive(100s); });
    pelmar::vline::ChildProcess efax;
    ASSERT_TRUE(efax.start(
        {"efax", "-d", theirs, "-o1", "-l", "+7 200", "-v", "ewinc", "-t", "100", sent[0], sent[1]},
        (folder_.path() / "efax.log").string(), &error))
        << error;
    // A zero exit code from efax means its side of the call ended well.
    EXPECT_EQ(efax.wait(100s), 0) << "efax failed, see its log";
    EXPECT_TRUE(done.get()) << rig.host.traced;
    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    auto got = readStoredPages(rig.receiver->receivedFiles()[0].path);
    ASSERT_EQ(got.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto page = ::vline::testing::readTiffPages(sent[i]);
        ASSERT_EQ(page.size(), 1u);
        // efax puts 20 rows above each page and draws its header over the first 23; it fills
        // the EOLs of its RTC to bytes, and what the line delivers after RTC is no row.
        EXPECT_EQ(got[i].rows.size(), page[0].rows.size() + 20) << "page " << i + 1;
        EXPECT_EQ(::vline::testing::differingPixels(page[0], got[i], 20, 23), 0)
            << "page " << i + 1;
    }
    // No row of either page may be reported bad.
    EXPECT_EQ(rig.receiver->badLines(), 0);
    ASSERT_EQ(rig.host.journal.size(), 1u);
    EXPECT_EQ(rig.host.journal[0].remoteIdentity, "+7 200");
}

}  // namespace
}  // namespace pelmar::engine::rxtest
