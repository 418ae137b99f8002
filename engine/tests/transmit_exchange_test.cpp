// The transmitter against a scripted remote: the training ladder after FTT, rejected pages,
// the training check's length, the scan line time asked for, redial counters and pauses.
#include <gtest/gtest.h>

#include "common/fake_fax_modem.h"
#include "engine_fixture.h"
#include "pelmar/engine/transmit_tables.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/imaging/pmx_file.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;
using testing::FakeFaxModem;

// A DIS offering V.17, fine resolution and the given scan line time bits.
std::string disField(uint8_t scanBits = 0x70) {
    // scanBits is ORed with 0x88 into the third octet. The tests pass 0x70, the default, which
    // scanTimeForDis reads as 0 ms, or 0x20, which it reads as 10 ms.
    return std::string{'\x00', static_cast<char>(0xEE), static_cast<char>(0x88 | scanBits),
                       static_cast<char>(0x80)};
}

// Replies the fake modem gives to training and to pages. In sentFcfs, 0xFB is checked as the DCN
// that ends a call.
constexpr uint8_t kFtt = 0x44, kCfr = 0x84, kMcf = 0x8C, kRtn = 0x4C;

struct CallResult {
    bool confirmed = false;
    TransmitOutcome outcome = TransmitOutcome::failed;
    std::vector<int> pauses;
    int attempts = 0;
    std::vector<T30State> path;
};

class TransmitExchange : public ::testing::Test {
  protected:
    // busyTries becomes connectTries[0], and secondsBeforeNext becomes the wait between attempts.
    // The document holds `pages` blank pages of 40 rows.
    CallResult send(FakeFaxModem& modem, int pages = 1, int busyTries = 1,
                    int secondsBeforeNext = 0) {
        std::vector<imaging::PageImage> images(pages, imaging::PageImage::filled(1728, 40));
        std::filesystem::path document = folder_.path() / "Doc.pmx";
        EXPECT_TRUE(imaging::savePmx(document, images, 0));
        line::LineAccessConfig config;
        config.lockFolders = {folder_.path() / "lock", folder_.path() / "fallback"};
        line::LineAccess access(config);
        EngineSettings settings;
        settings.portDevice = modem.path();
        settings.showTrace = true;
        settings.fixedWaitScale = 0.05;
        settings.connectTries[0] = busyTries;
        Engine engine(host_, access, settings, fixedTraceTime);
        // The rig runs after the engine is built but before initModem, so a hook is already on the
        // line access when the port opens.
        if (rigLine_)
            rigLine_(access);
        CallResult run;
        if (!engine.initModem({})) {
            // ADD_FAILURE and not ASSERT, because this function returns a value.
            ADD_FAILURE() << engine.lastError() << host_.traced;
            return run;
        }
        TransmitJob job;
        job.document = document;
        job.number = "12345";
        job.fineWanted = true;
        TransmitConfig transmit;
        transmit.identity = {"7", "812", "5551234"};
        transmit.secondsBeforeNext = secondsBeforeNext;
        transmit.timings.hdlc.framePause = 1ms;
        transmit.timings.hdlc.frameReadWait = readWait_;
        // At least 300 ms. With readWait_ at 200 ms, connectWait is 300 ms.
        transmit.timings.hdlc.connectWait = std::max(readWait_, 300ms);
        transmit.timings.dataResultWait = 3000ms;
        // The 400 ms named in the trace that AModemThatTakesNoPageDataIsGivenUpWithDcn looks for.
        transmit.timings.queueStall = 400ms;
        // Records each pause step and returns true at once, so the redial tests run without real
        // waiting. `run` outlives the transmitter that calls this.
        transmit.pause = [&run](std::chrono::seconds step) {
            run.pauses.push_back(static_cast<int>(step.count()));
            return true;
        };
        Transmitter transmitter(engine, host_, job, transmit);
        run.confirmed = transmitter.TransmitFax(TransmitMode::dial);
        run.outcome = transmitter.outcome();
        run.attempts = transmitter.attemptsMade();
        run.path = transmitter.t30Path();
        EXPECT_FALSE(engine.state().portOpen);
        return run;
    }

    pelmar::testing::TempFolder folder_;
    RecordingHost host_;
    std::chrono::milliseconds readWait_{1500};
    std::function<void(line::LineAccess&)> rigLine_;
};

TEST_F(TransmitExchange, EightFttStepTheRateDownToTheFloorThenDcn) {
    // Eight FTTs answer eight trainings and no CFR ever comes, so each data block is a training
    // check.
    FakeFaxModem modem(disField(), std::deque<uint8_t>(8, kFtt), {});
    CallResult run = send(modem);
    EXPECT_FALSE(run.confirmed);
    std::vector<int> rates;
    for (auto& block : modem.dataBlocks()) {
        rates.push_back(block.rate);
        // 1.5 s of zeros at the training's rate, nothing cut off.
        EXPECT_EQ(block.bytes, static_cast<size_t>(trainingCheckBytes(block.rate)));
        EXPECT_EQ(block.data.find_first_not_of('\0'), std::string::npos);
    }
    // Six steps down, then two more tries at the 24 floor.
    EXPECT_EQ(rates, (std::vector<int>{145, 121, 96, 72, 48, 24, 24, 24}));
    ASSERT_FALSE(modem.sentFcfs().empty());
    EXPECT_EQ(modem.sentFcfs().back(), 0xFB) << "DCN last";
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
    EXPECT_EQ(host_.lastStatus(), "ABNORMAL TERMINATION");
}

TEST_F(TransmitExchange, RtnOnTheLastPageRetrainsAndSendsItAgain) {
    // The first page gets RTN, which forces a new DCS and training. The resent page gets MCF.
    FakeFaxModem modem(disField(), {kCfr, kCfr}, {kRtn, kMcf});
    CallResult run = send(modem);
    EXPECT_TRUE(run.confirmed) << host_.traced;
    // The call follows the flow of the Recommendation: back to phase B after RTN.
    using S = T30State;
    EXPECT_EQ(run.path,
              (std::vector<T30State>{S::dialling, S::awaitingDis, S::sendingDcs, S::sendingTcf,
                                     S::awaitingCfr, S::sendingPage, S::sendingPostPage,
                                     S::sendingDcs, S::sendingTcf, S::awaitingCfr, S::sendingPage,
                                     S::sendingPostPage, S::disconnecting, S::callFinished}));
    std::string phases;
    for (T30State state : run.path)
        phases += phaseName(phaseOf(state));
    // One phase letter for each state in the path above.
    EXPECT_EQ(phases, "ABBBBCDBBBCDEE");
    // Training, page, training, the same page again.
    auto blocks = modem.dataBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    // The resent page carries the same bytes, and pages go at 146, the page data rate for 14400.
    EXPECT_EQ(blocks[1].data, blocks[3].data);
    EXPECT_EQ(blocks[1].rate, 146);
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::completed);
    EXPECT_EQ(host_.journal[0].pages, 1);
}

TEST_F(TransmitExchange, ALastPageRejectedEveryTimeIsNeverJournalledAsSent) {
    // Five CFRs and five RTNs: each training is accepted and each page refused.
    FakeFaxModem modem(disField(), std::deque<uint8_t>(5, kCfr), std::deque<uint8_t>(5, kRtn));
    CallResult run = send(modem);
    EXPECT_FALSE(run.confirmed);
    EXPECT_EQ(run.outcome, TransmitOutcome::refused);
    // The page and two more tries.
    EXPECT_EQ(modem.dataBlocks().size(), 6u);
    EXPECT_EQ(modem.sentFcfs().back(), 0xFB);
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
    // A refused page is not counted in the journal.
    EXPECT_EQ(host_.journal[0].pages, 0);
}

TEST_F(TransmitExchange, ThreePagesSendMpsMpsEopAndTheScanTimeIsAskedFor) {
    // 10 ms scan lines: DCS octet 3 says so, with the B4 length the DIS offers, and every
    // coded line lasts 18 bytes at 14400.
    FakeFaxModem modem(disField(0x20), {kCfr}, {kMcf, kMcf, kMcf});
    CallResult run = send(modem, 3);
    EXPECT_TRUE(run.confirmed) << host_.traced;
    std::vector<uint8_t> postPage;
    // Keeps only the post-page commands: two 0x4F for the middle pages and one 0x2F for the last.
    for (uint8_t fcf : modem.sentFcfs())
        if (fcf == 0x4F || fcf == 0x2F)
            postPage.push_back(fcf);
    EXPECT_EQ(postPage, (std::vector<uint8_t>{0x4F, 0x4F, 0x2F}));
    std::string dcs;
    for (auto& frame : modem.sentFrames())
        if (frame.size() > 4 && (static_cast<uint8_t>(frame[2]) & 0xFE) == 0x82)
            dcs = frame;
    ASSERT_GE(dcs.size(), 6u);
    EXPECT_EQ(static_cast<uint8_t>(dcs[5]), kExtendBit | kScanTime10 | kLengthB4);
    auto blocks = modem.dataBlocks();
    ASSERT_EQ(blocks.size(), 4u);
    // Every coded line, from one EOL to the next, lasts at least 18 bytes (the RTC's EOLs
    // follow each other directly and are left out).
    const std::string& page = blocks[1].data;
    int zeros = 0, lines = 0;
    long lastEol = -1, shortest = 1 << 30;
    for (size_t bit = 0; bit < page.size() * 8; ++bit) {
        // Bits are read least significant first within each byte.
        bool one = (static_cast<uint8_t>(page[bit / 8]) >> (bit % 8)) & 1;
        if (!one) {
            ++zeros;
            continue;
        }
        // A one after at least 11 zeros marks an EOL. A gap of 12 bits or less is two EOLs back to
        // back, as in the RTC, so it is not counted as a line. For example, EOLs at bits 100 and
        // 112 are skipped.
        if (zeros >= 11) {
            long at = static_cast<long>(bit);
            if (lastEol >= 0 && at - lastEol > 12) {
                shortest = std::min(shortest, at - lastEol);
                ++lines;
            }
            lastEol = at;
        }
        zeros = 0;
    }
    EXPECT_GT(lines, 40);
    // 18 bytes is 144 bits, the minimumLineBytes(10, 14400) figure.
    EXPECT_GE(shortest, 18 * 8);
}

TEST_F(TransmitExchange, BusyRedialsAfterPausesInStepsOfAMinute) {
    FakeFaxModem modem(disField(), {kCfr}, {kMcf});
    // The first two dials get busy, and the third connects.
    modem.setBusyDials(2);
    // "SecBeforeNext" 130: 60 + 60 + 10 seconds before each new attempt.
    CallResult run = send(modem, 1, 3, 130);
    EXPECT_TRUE(run.confirmed) << host_.traced;
    EXPECT_EQ(run.attempts, 3);
    // Three pauses (60, 60, 10) before each of the two redials.
    EXPECT_EQ(run.pauses, (std::vector<int>{60, 60, 10, 60, 60, 10}));
}

TEST_F(TransmitExchange, BusyOrNoAnswerBeyondItsCounterSaysSoInStatusAndOutcome) {
    // Two attempts for a busy line (its counter is set to 2), one for no answer (its own
    // counter stays at 1).
    struct Case {
        std::string word;
        TransmitOutcome outcome;
        std::string status;
        int attempts;
    };
    for (const Case& c : {Case{"BUSY", TransmitOutcome::busy, "BUSY", 2},
                          Case{"NO ANSWER", TransmitOutcome::noAnswer, "NO ANSWER", 1}}) {
        SCOPED_TRACE(c.word);
        // host_ keeps its journal across both cases, so the count is taken first.
        size_t recorded = host_.journal.size();
        FakeFaxModem modem(disField(), {kCfr}, {kMcf});
        // Five failures of that kind, more than either counter allows.
        modem.setBusyDials(5, c.word);
        CallResult run = send(modem, 1, 2, 1);
        EXPECT_FALSE(run.confirmed);
        EXPECT_EQ(run.attempts, c.attempts);
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(host_.lastStatus(), c.status);
        ASSERT_EQ(host_.journal.size(), recorded + 1);
        EXPECT_EQ(host_.journal.back().outcome, SessionOutcome::failed);
        // No identity is journalled because the call never connected.
        EXPECT_EQ(host_.journal.back().remoteIdentity, "");
        EXPECT_EQ(host_.journal.back().dialledNumber, "12345");
    }
}

TEST_F(TransmitExchange, AModemThatTakesNoPageDataIsGivenUpWithDcn) {
    FakeFaxModem modem(disField(), {kCfr}, {kMcf});
    // After the training check the modem's queue stops draining, as with CTS held low (a
    // pseudo-terminal never shows its queue, so the count is injected).
    rigLine_ = [&modem](line::LineAccess& access) {
        access.setOutputQueueHook([&modem](size_t queued) {
            return modem.dataBlocks().empty() ? queued : size_t{1} << 20;
        });
    };
    auto start = std::chrono::steady_clock::now();
    CallResult run = send(modem);
    // The 400 ms queueStall bounds the whole call well under this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    EXPECT_FALSE(run.confirmed);
    EXPECT_EQ(run.attempts, 1);
    EXPECT_NE(host_.traced.find("The modem took no page data for 400 ms"), std::string::npos)
        << host_.traced;
    ASSERT_FALSE(modem.sentFcfs().empty());
    EXPECT_EQ(modem.sentFcfs().back(), 0xFB) << "DCN last";
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
}

TEST_F(TransmitExchange, ADocumentThatCannotBePreparedIsNeverDialled) {
    FakeFaxModem modem(disField(), {kCfr}, {kMcf});
    line::LineAccessConfig config;
    config.lockFolders = {folder_.path() / "lock", folder_.path() / "fallback"};
    line::LineAccess access(config);
    EngineSettings settings;
    settings.portDevice = modem.path();
    settings.fixedWaitScale = 0.05;
    Engine engine(host_, access, settings, fixedTraceTime);
    ASSERT_TRUE(engine.initModem({}));
    TransmitJob job;
    // The file does not exist, so the page cannot be prepared before dialling.
    job.document = folder_.path() / "missing.pmx";
    job.number = "12345";
    Transmitter transmitter(engine, host_, job, TransmitConfig{});
    EXPECT_FALSE(transmitter.TransmitFax(TransmitMode::dial));
    // No attempt is made and no frame is sent.
    EXPECT_EQ(transmitter.attemptsMade(), 0);
    EXPECT_TRUE(modem.sentFcfs().empty());
    bool shown = false;
    for (auto& status : host_.statuses)
        shown = shown || status == "ERROR IN PROGRAM #1";
    EXPECT_TRUE(shown);
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
    EXPECT_FALSE(engine.state().portOpen);
}

TEST_F(TransmitExchange, ARemoteThatHangsUpInPhaseBGetsNoTraining) {
    // An empty DIS string.
    FakeFaxModem modem("", {kCfr}, {kMcf});
    CallResult run = send(modem);
    EXPECT_FALSE(run.confirmed);
    EXPECT_EQ(run.attempts, 1);
    EXPECT_TRUE(modem.dataBlocks().empty());
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
}

TEST_F(TransmitExchange, ASilentRemoteIsGivenUpAfterBoundedReads) {
    FakeFaxModem modem("", {kCfr}, {kMcf});
    modem.setSilentRemote();
    // Short reads, so several timeouts pass within a few seconds.
    readWait_ = 200ms;
    auto start = std::chrono::steady_clock::now();
    CallResult run = send(modem);
    EXPECT_FALSE(run.confirmed);
    // A few bounded reads, far inside T1 (35 s).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_TRUE(modem.dataBlocks().empty());
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
}

}  // namespace
}  // namespace pelmar::engine
