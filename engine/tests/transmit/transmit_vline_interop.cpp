// Faxes sent by our engine through the virtual line to its fax machine (SpanDSP's T.30
// terminal behind a T.31 soft modem): the machine's TIFF must hold our pages.
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"
#include "interop_support.h"
#include "pelmar/engine/transmit_tables.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/transmit_preparation.h"
#include "pelmar/vline/virtual_line.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

// The most rows the header line may add on top of a page.
constexpr size_t kHeaderBand = 64;

// A short page (fine rows) with bars, blocks and a page-specific pattern.
imaging::PageImage testPage(int number, int rows = 160) {
    // Rows 0 to 59 keep the filled image, and from row 60 each black pixel is set with false. A
    // pixel is black on the diagonal blocks where (x / 96 + y / 12 + number) % 5 == 0, or inside
    // the 39-pixel bar at x 100·number+1 to 100·number+39. The number shifts both, so no two pages
    // match.
    imaging::PageImage page = imaging::PageImage::filled(1728, rows);
    for (int y = 60; y < rows; ++y)
        for (int x = 0; x < 1728; ++x) {
            // For page 2 at y = 60: x = 288 gives 3 + 5 + 2 = 10, so it is black. x = 0 gives 0 +
            // 5 + 2 = 7, so it stays as filled unless it lies in the bar.
            bool black = ((x / 96 + y / 12 + number) % 5 == 0) ||
                         (x > 100 * number && x < 100 * number + 40);
            if (black)
                page.setPixel(x, y, false);
        }
    return page;
}

// Holds what one call left behind: the machine's result records, the TIFF pages it wrote, the
// images we expected it to get, and the host's record of the call.
struct Sent {
    std::vector<std::map<std::string, std::string>> results;
    std::vector<::vline::testing::Page> received;
    std::vector<imaging::PageImage> expected;
    RecordingHost host;
    bool confirmed = false;
    int finalRate = 0;
    int attempts = 0;
};

// The knobs of one call. The defaults send three fine pages to a machine at number 200 that offers
// all three modem families and fine resolution.
struct Call {
    int pages = 3;
    bool fine = true;
    int maxFaxSpeed = 0;
    int recipientLimit = 0;
    std::string modems = "v27+v29+v17";
    std::string resolution = "fine";
    std::vector<std::string> lineArgs;
    std::string number = "200";
    // Copied one by one into EngineSettings.connectTries before the engine is built.
    int connectTries[3] = {1, 1, 1};
    std::function<void(Engine&)> during;  // runs on a side thread while the call goes on
};

// The ASSERTs in here return from this void function early, so `out` can come back only partly
// filled. The checks that follow then fail on sizes.
void sendThrough(const Call& call, Sent& out) {
    pelmar::testing::TempFolder folder;
    std::string port = (folder.path() / ("ttyTx_" + std::to_string(::getpid()))).string();
    std::string results = (folder.path() / "results.txt").string();
    std::string received = (folder.path() / "in.tif").string();
    std::vector<imaging::PageImage> pages;
    for (int i = 0; i < call.pages; ++i)
        pages.push_back(testPage(i + 1));
    std::filesystem::path document = folder.path() / "Doc.pmx";
    ASSERT_TRUE(imaging::savePmx(document, pages, 0));

    // The machine answers as receiver and writes the pages to `received` and its result record to
    // `results`. The line handles one call.
    std::vector<std::string> args = {
        "--modem",
        port + "=100",
        "--machine",
        "role=receive,number=200,ident=REMOTE 200,modems=" + call.modems +
            ",resolution=" + call.resolution + ",file=" + received + ",result=" + results,
        "--calls",
        "1",
        "--timeout",
        "150"};
    // Extra line options go after the standard ones.
    args.insert(args.end(), call.lineArgs.begin(), call.lineArgs.end());
    std::string error;
    auto line = vline::VirtualLine::start(args, folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    line::LineAccessConfig config;
    config.lockFolders = {folder.path() / "lock", folder.path() / "fallback"};
    line::LineAccess access(config);
    EngineSettings settings;
    settings.portDevice = port;
    settings.showTrace = true;
    for (int i = 0; i < 3; ++i)
        settings.connectTries[i] = call.connectTries[i];
    // The engine shares `out.host`, so the trace and journal it records stay in `out` after this
    // function returns.
    Engine engine(out.host, access, settings, fixedTraceTime);
    // The modem must be initialised before a Transmitter can dial.
    ASSERT_TRUE(engine.initModem({})) << engine.lastError() << out.host.traced;

    TransmitJob job;
    job.document = document;
    job.number = call.number;
    job.fineWanted = call.fine;
    job.recipientRateLimit = call.recipientLimit;
    TransmitConfig transmit;
    transmit.maxFaxSpeed = call.maxFaxSpeed;
    transmit.identity = {"7", "812", "5551234"};
    transmit.sender = "Pelmar test";
    transmit.workFolder = folder.path() / "TFD";
    Transmitter transmitter(engine, out.host, job, transmit);
    // `during` runs against the live engine while TransmitFax blocks. The thread is joined before
    // anything reads the transmitter, so the engine outlives it.
    std::thread side;
    if (call.during)
        side = std::thread([&] { call.during(engine); });
    out.confirmed = transmitter.TransmitFax(TransmitMode::dial);
    if (side.joinable())
        side.join();
    out.finalRate = transmitter.rate();
    out.attempts = transmitter.attemptsMade();
    EXPECT_FALSE(engine.state().portOpen);
    EXPECT_FALSE(engine.state().sending);
    // Waits for the line to finish, so the machine's TIFF and result file are complete before they
    // are read.
    line->wait(60s);
    out.results = ::vline::testing::readResults(results);
    out.received = ::vline::testing::readTiffPages(received);
    for (int i = 0; i < call.pages; ++i) {
        imaging::TransmitPage request;
        request.document = document;
        // No header line here, so `differing` allows for the band that the sent pages carry on
        // top.
        request.header = false;
        // The expected images use resolution 7 only when the call ran at a rate and its single
        // result says fine. In every other case they use 3.
        request.resolution =
            transmitter.rate() && out.results.size() == 1 && out.results[0]["resolution"] == "fine"
                ? 7
                : 3;
        request.pageIndex = i;
        imaging::PreparedPage prepared;
        ASSERT_TRUE(imaging::prepareTransmitPage(request, prepared));
        out.expected.push_back(prepared.image);
    }
}

// Pixels of the page that differ in what arrived below the header line; -1 when the sizes do
// not fit a page with a header band on top.
long differing(const imaging::PageImage& sent, const ::vline::testing::Page& got) {
    // For example, a sent height of 160 with 200 rows received gives a band of 40, so received row
    // 40 + y is compared with sent row y. With 230 rows received the band is 70, which is over
    // kHeaderBand, so the result is -1.
    size_t height = static_cast<size_t>(sent.height);
    if (got.width != sent.width || got.rows.size() < height ||
        got.rows.size() > height + kHeaderBand)
        return -1;
    size_t band = got.rows.size() - height;
    long count = 0;
    for (size_t y = 0; y < height; ++y)
        for (int x = 0; x < sent.width; ++x)
            count += (got.rows[band + y][x] != 0) != !sent.isWhite(x, static_cast<int>(y));
    return count;
}

void expectPagesArrived(const Sent& sent, int pages, const std::string& rate,
                        const std::string& resolution) {
    // One call, so exactly one result record.
    ASSERT_EQ(sent.results.size(), 1u) << sent.host.traced;
    auto result = sent.results[0];
    EXPECT_EQ(result["status"], "ok") << sent.host.traced;
    EXPECT_EQ(result["pages"], std::to_string(pages));
    EXPECT_EQ(result["rate"], rate) << sent.host.traced;
    EXPECT_EQ(result["resolution"], resolution);
    // The machine reports our identity with the padding it arrived with.
    EXPECT_EQ(result["remote_ident"].rfind("7-812-5551234", 0), 0u) << result["remote_ident"];
    ASSERT_EQ(sent.received.size(), static_cast<size_t>(pages));
    // Each bad row may differ across its full 1728 pixels. With bad_rows = 2, up to 3456 pixels
    // may differ.
    long badRows = std::stol(result["bad_rows"]);
    for (int i = 0; i < pages; ++i) {
        long diff = differing(sent.expected[i], sent.received[i]);
        EXPECT_GE(diff, 0) << "page " << i + 1 << " has another size: sent "
                           << sent.expected[i].height << " rows, received "
                           << sent.received[i].rows.size();
        // Only rows the remote reported bad may differ.
        EXPECT_LE(diff, badRows * 1728) << "page " << i + 1;
    }
    EXPECT_TRUE(sent.confirmed);
    // A single journal entry for the single call.
    ASSERT_EQ(sent.host.journal.size(), 1u);
    EXPECT_EQ(sent.host.journal[0].result, "OK");
    EXPECT_EQ(sent.host.journal[0].pages, std::to_string(pages));
    EXPECT_EQ(sent.host.journal[0].remote, "REMOTE 200");
    EXPECT_EQ(sent.host.journal[0].kind, '4');
}

TEST(TransmitThroughVirtualLine, ThreePagesAt14400Fine) {
    Sent sent;
    // The default Call, with every modem family offered, is expected to settle at 14400 and fine.
    sendThrough({}, sent);
    expectPagesArrived(sent, 3, "14400", "fine");
    EXPECT_NE(sent.host.traced.find("> EOP Frame"), std::string::npos) << sent.host.traced;
}

}  // namespace
}  // namespace pelmar::engine
