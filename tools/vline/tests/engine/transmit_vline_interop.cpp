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

// Rows at the top of a page that hold the header line (its date and time differ).
constexpr int kHeaderRows = 64;

// A short page (fine rows) with bars, blocks and a page-specific pattern.
imaging::PageImage testPage(int number, int rows = 160) {
    // Rows 0 to 59 are left untouched, below the header rows that differing() skips. Diagonal
    // bands are black where (x / 96 + y / 12 + number) % 5 == 0. A vertical bar sits at 100·number
    // < x < 100·number + 40, so page 2 has it at x = 201…239, which makes each page different.
    imaging::PageImage page = imaging::PageImage::filled(1728, rows);
    for (int y = 60; y < rows; ++y)
        for (int x = 0; x < 1728; ++x) {
            bool black = ((x / 96 + y / 12 + number) % 5 == 0) ||
                         (x > 100 * number && x < 100 * number + 40);
            if (black)
                page.setPixel(x, y, false);
        }
    return page;
}

// Collects everything one call leaves behind: the machine's result records, the pages in its TIFF,
// the images we expected it to get, our host's record, and the transmitter's rate, attempt count
// and outcome.
struct Sent {
    std::vector<std::map<std::string, std::string>> results;
    std::vector<::vline::testing::Page> received;
    std::vector<imaging::PageImage> expected;
    RecordingHost host;
    bool confirmed = false;
    int finalRate = 0;
    int attempts = 0;
    TransmitOutcome outcome = TransmitOutcome::failed;
};

// The defaults send three fine 160-row pages to number 200, which answers with V.27 ter, V.29 and
// V.17. connectTries holds one limit per kind of failed attempt: busy, no answer, any other
// failure.
struct Call {
    int pages = 3;
    bool fine = true;
    int maxFaxSpeed = 0;
    int recipientLimit = 0;
    std::string modems = "v27+v29+v17";
    std::string resolution = "fine";
    std::vector<std::string> lineArgs;
    std::string number = "200";
    int connectTries[3] = {1, 1, 1};
    int secondsBeforeNext = 0;
    int pageRows = 160;
    bool answered = true;  // the machine takes the call (the line then ends by itself)
    // Runs alongside TransmitFax and is joined after it, so it may stop the engine in mid-call.
    std::function<void(Engine&, RecordingHost&)> during;  // on a side thread during the call
};

void sendThrough(const Call& call, Sent& out) {
    pelmar::testing::TempFolder folder;
    std::string port = (folder.path() / ("ttyTx_" + std::to_string(::getpid()))).string();
    std::string results = (folder.path() / "results.txt").string();
    std::string received = (folder.path() / "in.tif").string();
    std::vector<imaging::PageImage> pages;
    for (int i = 0; i < call.pages; ++i)
        pages.push_back(testPage(i + 1, call.pageRows));
    std::filesystem::path document = folder.path() / "Doc.pmx";
    // The document is written before the line starts and read by the transmitter as a .pmx file.
    ASSERT_TRUE(imaging::savePmx(document, pages, 0));

    // The machine answers on 200 as "REMOTE 200", offers only call.modems and call.resolution,
    // stores the pages in in.tif and writes one result record.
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
    // Extra arguments can add a second modem or line noise.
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
    Engine engine(out.host, access, settings, fixedTraceTime);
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
    transmit.secondsBeforeNext = call.secondsBeforeNext;
    Transmitter transmitter(engine, out.host, job, transmit);
    std::thread side;
    if (call.during)
        side = std::thread([&] { call.during(engine, out.host); });
    out.confirmed = transmitter.TransmitFax(TransmitMode::dial);
    if (side.joinable())
        side.join();
    out.finalRate = transmitter.rate();
    out.attempts = transmitter.attemptsMade();
    out.outcome = transmitter.outcome();
    // After TransmitFax the port must be closed and nothing sending. Opening it with the same lock
    // folders then shows the lock was released too.
    EXPECT_FALSE(engine.state().portOpen);
    EXPECT_FALSE(engine.state().sending);
    // The port is free for the next call.
    line::SerialPort probe;
    EXPECT_TRUE(probe.open(port, config.lockFolders).ok());
    // An answered call ends the line by itself. Busy or unanswered calls never complete the
    // machine's call, so the line is stopped instead.
    if (call.answered)
        line->wait(60s);
    else
        line->stop();
    out.results = ::vline::testing::readResults(results);
    out.received = ::vline::testing::readTiffPages(received);
    for (int i = 0; i < call.pages; ++i) {
        imaging::TransmitPage request;
        request.document = document;
        request.headerText = "FROM: Pelmar test";
        // Expected pages are prepared the way the transmitter prepares them: resolution 7 when a
        // rate was reached and the machine reported fine, otherwise 3.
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

// Pixels that differ below the header line; -1 when the sizes differ.
long differing(const imaging::PageImage& sent, const ::vline::testing::Page& got) {
    // The first kHeaderRows rows are skipped because they hold the header with date and time. A
    // received 1 (black) must match a sent pixel that is not white.
    if (got.width != sent.width || static_cast<int>(got.rows.size()) != sent.height)
        return -1;
    long count = 0;
    for (int y = kHeaderRows; y < sent.height; ++y)
        for (int x = 0; x < sent.width; ++x)
            count += (got.rows[y][x] != 0) != !sent.isWhite(x, y);
    return count;
}

// Checks one complete call: the machine's record shows status, page count, rate, resolution and
// our identity; pages arrive unchanged below the header; and our journal has one completed faxSent
// entry.
void expectPagesArrived(const Sent& sent, int pages, const std::string& rate,
                        const std::string& resolution) {
    ASSERT_EQ(sent.results.size(), 1u) << sent.host.traced;
    auto result = sent.results[0];
    EXPECT_EQ(result["status"], "ok") << sent.host.traced;
    EXPECT_EQ(result["pages"], std::to_string(pages));
    EXPECT_EQ(result["rate"], rate) << sent.host.traced;
    EXPECT_EQ(result["resolution"], resolution);
    // The machine reports our identity with the padding it arrived with.
    EXPECT_EQ(result["remote_ident"].rfind("7-812-5551234", 0), 0u) << result["remote_ident"];
    ASSERT_EQ(sent.received.size(), static_cast<size_t>(pages));
    // A bad row can differ in all 1728 pixels, so the tolerance is bad_rows × 1728. With no bad
    // rows every page must be exact below the header.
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
    ASSERT_EQ(sent.host.journal.size(), 1u);
    EXPECT_EQ(sent.host.journal[0].outcome, SessionOutcome::completed);
    EXPECT_EQ(sent.host.journal[0].pages, pages);
    EXPECT_EQ(sent.host.journal[0].remoteIdentity, "REMOTE 200");
    EXPECT_EQ(sent.host.journal[0].kind, SessionKind::faxSent);
}

TEST(TransmitThroughVirtualLine, ThreePagesAt14400Fine) {
    Sent sent;
    // The defaults reach V.17 at 14400 in fine mode, and the last page ends with EOP.
    sendThrough({}, sent);
    expectPagesArrived(sent, 3, "14400", "fine");
    EXPECT_NE(sent.host.traced.find("> EOP Frame"), std::string::npos) << sent.host.traced;
}

TEST(TransmitThroughVirtualLine, ThreePagesAt9600NormalUnderMaxFaxSpeed) {
    Sent sent;
    Call call;
    call.fine = false;
    call.maxFaxSpeed = 9600;
    sendThrough(call, sent);
    expectPagesArrived(sent, 3, "9600", "normal");
    // Between pages the transmitter sends MPS.
    EXPECT_NE(sent.host.traced.find("> MPS Frame"), std::string::npos);
}

TEST(TransmitThroughVirtualLine, ThreePagesAt2400ForARecipientLimitedTo2400) {
    Sent sent;
    Call call;
    call.recipientLimit = kRate2400;
    // Shorter pages of 100 rows at 2400.
    call.pageRows = 100;
    sendThrough(call, sent);
    expectPagesArrived(sent, 3, "2400", "fine");
}

TEST(TransmitThroughVirtualLine, ARemoteWithV27terOnlyEndsAt4800) {
    Sent sent;
    Call call;
    call.pages = 1;
    // The remote offers only V.27 ter, so 4800 is the best common rate.
    call.modems = "v27";
    sendThrough(call, sent);
    expectPagesArrived(sent, 1, "4800", "fine");
}

TEST(TransmitThroughVirtualLine, ANoisyLineStepsTheRateDownAndTheFaxGoesThrough) {
    Sent sent;
    Call call;
    call.pages = 1;
    call.lineArgs = {"--noise", "-53"};
    sendThrough(call, sent);
    ASSERT_EQ(sent.results.size(), 1u) << sent.host.traced;
    EXPECT_EQ(sent.results[0]["status"], "ok") << sent.host.traced;
    EXPECT_TRUE(sent.confirmed) << sent.host.traced;
    // The rate reached is only recorded, not checked; the call just has to succeed.
    RecordProperty("rate", sent.results[0]["rate"]);
}

TEST(TransmitThroughVirtualLine, BusyIsRedialledWithItsOwnCounterThenJournalledAsError) {
    Sent sent;
    Call call;
    // Dialling our own number 100 gives BUSY. Two busy attempts with one second between them take
    // at least 1s in all.
    call.number = "100";  // our own line: busy
    call.answered = false;
    call.connectTries[0] = 2;
    call.secondsBeforeNext = 1;
    auto start = std::chrono::steady_clock::now();
    sendThrough(call, sent);
    EXPECT_EQ(sent.attempts, 2) << sent.host.traced;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(sent.outcome, TransmitOutcome::busy);
    EXPECT_FALSE(sent.confirmed);
    ASSERT_EQ(sent.host.journal.size(), 1u);
    EXPECT_EQ(sent.host.journal[0].outcome, SessionOutcome::failed);
    EXPECT_EQ(sent.host.journal[0].dialledNumber, "100");
    // The last status shown is the modem's BUSY result.
    EXPECT_EQ(sent.host.lastStatus(), "BUSY");
}

TEST(TransmitThroughVirtualLine, StopInThePageEndsWithDcnAndACancelledRecord) {
    Sent sent;
    Call call;
    call.pages = 2;
    call.recipientLimit = kRate2400;
    // 800-row pages at 2400 keep page 1 under way while the side thread waits 1.5s and stops the
    // engine.
    call.pageRows = 800;
    call.during = [](Engine& engine, RecordingHost& host) {
        // Polls every 100ms, up to 600 times, for the status of page 1. Setting i to 1000 ends the
        // outer loop after the inner break.
        for (int i = 0; i < 600; ++i) {
            {
                std::lock_guard lock(host.mutex);
                for (auto& status : host.statuses)
                    if (status == "TRANSMISSION: PAGE 1") {
                        i = 1000;
                        break;
                    }
            }
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(1500ms);
        engine.stop();
    };
    sendThrough(call, sent);
    EXPECT_EQ(sent.outcome, TransmitOutcome::stopped);
    EXPECT_NE(sent.host.traced.find("> DCN Frame"), std::string::npos) << sent.host.traced;
    // Page 2 never starts, so no MPS is sent and the call ends with DCN.
    EXPECT_EQ(sent.host.traced.find("> MPS Frame"), std::string::npos) << sent.host.traced;
    ASSERT_EQ(sent.host.journal.size(), 1u);
    EXPECT_EQ(sent.host.journal[0].outcome, SessionOutcome::cancelled);
    ASSERT_EQ(sent.results.size(), 1u);
    EXPECT_NE(sent.results[0]["status"], "ok");
}

// efax, a fax program nobody here wrote, answers on a second virtual modem and receives our
// two pages; efix turns its files into TIFF, which must hold our pages.
TEST(TransmitThroughVirtualLine, EfaxReceivesTwoPages) {
    // efax answers on a second modem, number 300, and stores each page in its own file named after
    // prefix.
    pelmar::testing::TempFolder folder;
    std::string ourPort = (folder.path() / ("ttyTxE_" + std::to_string(::getpid()))).string();
    std::string efaxPort = (folder.path() / ::vline::testing::portName("efax")).string();
    std::vector<imaging::PageImage> pages = {testPage(1), testPage(2)};
    std::filesystem::path document = folder.path() / "Doc.pmx";
    ASSERT_TRUE(imaging::savePmx(document, pages, 0));
    std::string error;
    auto line = vline::VirtualLine::start({"--modem", ourPort + "=100", "--modem",
                                           efaxPort + "=300", "--calls", "1", "--timeout", "120"},
                                          folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    std::string prefix = (folder.path() / "rx").string();
    vline::ChildProcess efax;
    ASSERT_TRUE(
        efax.start({"efax", "-d", efaxPort, "-o1", "-w", "-iS0=1", "-v", "ewinc", "-r", prefix},
                   (folder.path() / "efax.log").string(), &error))
        << error;
    // The call must not be placed before efax's modem is set to answer.
    std::this_thread::sleep_for(1s);  // efax has set its modem up to answer

    RecordingHost host;
    line::LineAccessConfig config;
    config.lockFolders = {folder.path() / "lock", folder.path() / "fallback"};
    line::LineAccess access(config);
    EngineSettings settings;
    settings.portDevice = ourPort;
    settings.showTrace = true;
    Engine engine(host, access, settings, fixedTraceTime);
    ASSERT_TRUE(engine.initModem({})) << engine.lastError();
    TransmitJob job;
    job.document = document;
    job.number = "300";
    job.fineWanted = true;
    TransmitConfig transmit;
    transmit.identity = {"7", "812", "5551234"};
    Transmitter transmitter(engine, host, job, transmit);
    EXPECT_TRUE(transmitter.TransmitFax(TransmitMode::dial)) << host.traced;
    EXPECT_EQ(efax.wait(60s), 0) << "see " << folder.path() / "efax.log";
    line->wait(20s);

    for (int i = 0; i < 2; ++i) {
        char name[16];
        // efax names its pages with three-digit suffixes: prefix.001, prefix.002.
        std::snprintf(name, sizeof name, ".%03d", i + 1);
        std::string received = prefix + name;
        std::string tif = (folder.path() / ("efax" + std::to_string(i + 1) + ".tif")).string();
        vline::ChildProcess efix;
        ASSERT_TRUE(efix.start({"efix", "-i", "fax", "-o", "tiffg3", "-n", tif, received},
                               (folder.path() / "efix.log").string(), &error))
            << error;
        ASSERT_EQ(efix.wait(20s), 0) << received;
        auto got = ::vline::testing::readTiffPages(tif);
        ASSERT_EQ(got.size(), 1u);
        // The resolution is left at the request's default here. The converted page must match the
        // prepared one exactly below the header.
        imaging::TransmitPage request;
        request.document = document;
        request.headerText = "FROM: Pelmar test";
        request.pageIndex = i;
        imaging::PreparedPage prepared;
        ASSERT_TRUE(imaging::prepareTransmitPage(request, prepared));
        EXPECT_EQ(differing(prepared.image, got[0]), 0) << "page " << i + 1;
    }
}

TEST(TransmitThroughVirtualLine, NoAnswerAndOtherFailuresUseTheirOwnCounters) {
    // A modem that rings and never answers: "NO ANSWER", two attempts of that kind.
    Sent silent;
    Call call;
    call.number = "300";
    call.answered = false;
    call.connectTries[1] = 2;
    // A second modem, 300, rings twice per call and never answers. Its device is placed under /tmp
    // because sendThrough creates its own folder.
    std::string quiet = "/tmp/ttyTxQuiet_" + std::to_string(::getpid());
    call.lineArgs = {"--modem",       quiet + "=300", "--first-ring", "200",
                     "--ring-period", "1000",         "--ring-limit", "2"};
    sendThrough(call, silent);
    // Only the no-answer counter (index 1) is raised to 2, and it alone decides the attempt count.
    EXPECT_EQ(silent.attempts, 2) << silent.host.traced;
    EXPECT_EQ(silent.outcome, TransmitOutcome::noAnswer);
    ASSERT_EQ(silent.host.journal.size(), 1u);
    EXPECT_EQ(silent.host.journal[0].outcome, SessionOutcome::failed);

    // A number nobody has: another failure; its own counter allows three attempts.
    Sent nowhere;
    Call other;
    other.number = "999";
    other.answered = false;
    // Number 999 belongs to no modem. Its failures count against the third counter, which allows
    // three attempts.
    other.connectTries[2] = 3;
    sendThrough(other, nowhere);
    EXPECT_EQ(nowhere.attempts, 3) << nowhere.host.traced;
    EXPECT_EQ(nowhere.outcome, TransmitOutcome::failed);
    ASSERT_EQ(nowhere.host.journal.size(), 1u);
    EXPECT_EQ(nowhere.host.journal[0].outcome, SessionOutcome::failed);
    EXPECT_EQ(nowhere.host.journal[0].dialledNumber, "999");
}

}  // namespace
}  // namespace pelmar::engine
