// The called station against a scripted calling fax machine behind a Class 1 modem on a
// pseudo-terminal: crafted DCS and training bytes that a real peer cannot be made to send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "common/class1_modem.h"
#include "engine_fixture.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/testing/file_size_limit.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

// A calling fax machine behind the tests' Class 1 modem: AT+FRH=3 brings its next frame,
// AT+FRM its next training check or page (scripted bytes). It records the FCF of every frame we
// send and every +FRM rate asked for.
class FakeCaller : public testing::FarMachine {
  public:
    explicit FakeCaller(std::deque<std::string> frames, std::deque<std::string> trainings)
        : frames_(std::move(frames)), trainings_(std::move(trainings)) {}
    const std::string& path() const { return modem_.path(); }
    std::vector<uint8_t> sentFcfs() {
        std::lock_guard lock(mutex_);
        return fcfs_;
    }
    std::vector<std::string> rates() {
        std::lock_guard lock(mutex_);
        return rates_;
    }
    using Clock = std::chrono::steady_clock;
    // When each +FRM's data was written to the end (DLE ETX), and when each of our frames came.
    std::vector<Clock::time_point> dataEnds() {
        std::lock_guard lock(mutex_);
        return dataEnds_;
    }
    std::vector<Clock::time_point> frameTimes() {
        std::lock_guard lock(mutex_);
        return frameTimes_;
    }

    static std::string frame(uint8_t control, uint8_t fcf, const std::string& fif = {}) {
        return testing::Class1Modem::frame(control, fcf, fif);
    }

  private:
    std::string dialled(const std::string&) override { return "\r\nERROR\r\n"; }
    std::string nextFrame() override {
        std::lock_guard lock(mutex_);
        if (frames_.empty())
            return {};  // silence: the receiver's read times out
        std::string next = frames_.front();
        frames_.pop_front();
        return next;
    }
    std::string receivedData(int rate) override {
        std::string training;
        {
            std::lock_guard lock(mutex_);
            rates_.push_back(std::to_string(rate));
            if (!trainings_.empty()) {
                training = trainings_.front();
                trainings_.pop_front();
            }
        }
        std::string shielded = testing::Class1Modem::shield(training);
        // Data scripted with a leading "!" stop without DLE ETX: a carrier lost mid-page.
        if (shielded.starts_with("!"))
            return shielded.substr(1);
        return shielded + "\x10\x03\r\nNO CARRIER\r\n";
    }
    void dataWritten() override {
        std::lock_guard lock(mutex_);
        dataEnds_.push_back(Clock::now());
    }
    void frameSent(const std::string& frame) override {
        std::lock_guard lock(mutex_);
        if (frame.size() > 2) {
            fcfs_.push_back(static_cast<uint8_t>(frame[2]));
            frameTimes_.push_back(Clock::now());
        }
    }
    void dataSent(int, const std::string&) override {}

    std::mutex mutex_;
    std::deque<std::string> frames_;
    std::deque<std::string> trainings_;
    std::vector<uint8_t> fcfs_;
    std::vector<std::string> rates_;
    std::vector<Clock::time_point> dataEnds_;
    std::vector<Clock::time_point> frameTimes_;
    testing::Class1Modem modem_{*this};  // last: serves from everything above
};

const std::string kTsi = FakeCaller::frame(0x03, 0x43, std::string(20, ' '));
std::string dcs(uint8_t octet2) {
    return FakeCaller::frame(0x13, 0x83, std::string{'\x00', static_cast<char>(octet2), '\x74'});
}
const std::string kDcn = FakeCaller::frame(0x13, 0xFB);

class ReceiveFromFakeCaller : public ::testing::Test {
  protected:
    line::LineAccessConfig lineConfig() const {
        line::LineAccessConfig config;
        config.lockFolders = {folder_.path() / "lock", folder_.path() / "fallback"};
        return config;
    }
    bool receive(FakeCaller& caller, std::chrono::milliseconds silenceLimit = 10s) {
        EngineSettings settings;
        settings.portDevice = caller.path();
        settings.showTrace = true;
        settings.fixedWaitScale = 0.05;
        engine_.emplace(host_, line_, settings, fixedTraceTime);
        if (!engine_->initModem({.openOnly = true}))
            return false;
        engine_->state().profile.bestFaxRate = kRate14400;
        ReceiveSettings receive;
        receive.inBox = folder_.path() / "InBox";
        receive.timings.framePause = 10ms;
        receive.timings.frameReadWait = 400ms;
        receive.timings.connectWait = 400ms;
        receive.pageSilenceLimit = silenceLimit;
        FaxReceiver receiver(*engine_, host_, receive, fixedTraceTime);
        bool received = receiver.receiveFax(ReceiveMode::answer);
        path_ = receiver.t30Path();
        return received;
    }
    std::vector<T30State> path_;
    pelmar::testing::TempFolder folder_;
    RecordingHost host_;
    line::LineAccess line_{lineConfig()};
    std::optional<Engine> engine_;
};

TEST_F(ReceiveFromFakeCaller, NoiseAsTrainingIsRefusedWithFtt) {
    std::mt19937 random(11);
    std::string noise(2700, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    FakeCaller caller({kTsi, dcs(0x62), kDcn}, {noise});
    EXPECT_FALSE(receive(caller));
    std::vector<uint8_t> sent = caller.sentFcfs();
    // CSI, DIS, then FTT for the noise, and never CFR.
    ASSERT_GE(sent.size(), 3u) << host_.traced;
    EXPECT_EQ(sent[2], fcf::kFtt) << host_.traced;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), fcf::kCfr), 0);
    EXPECT_EQ(caller.rates(), std::vector<std::string>{"145"});
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndFailure});
    EXPECT_TRUE(host_.journal.empty());
}

TEST_F(ReceiveFromFakeCaller, V17At9600IsTrainedAt97AndConfirmed) {
    // R = 0x26: V.17 at 9600; 1.5 s of zeros at 9600 is 1800 bytes.
    FakeCaller caller({kTsi, dcs(0x26), kDcn}, {std::string(1800, '\0')});
    receive(caller);
    std::vector<uint8_t> sent = caller.sentFcfs();
    ASSERT_GE(sent.size(), 3u) << host_.traced;
    EXPECT_EQ(sent[2], fcf::kCfr) << host_.traced;
    ASSERT_GE(caller.rates().size(), 2u) << host_.traced;
    EXPECT_EQ(caller.rates()[0], "97");
    EXPECT_EQ(caller.rates()[1], "98");  // the page, after the short training
}

TEST_F(ReceiveFromFakeCaller, ARateBeyondTheModemGetsFttWithoutListening) {
    FakeCaller caller({kTsi, dcs(0x22), kDcn}, {});
    engine_.reset();
    EngineSettings settings;
    settings.portDevice = caller.path();
    settings.showTrace = true;
    settings.fixedWaitScale = 0.05;
    engine_.emplace(host_, line_, settings, fixedTraceTime);
    ASSERT_TRUE(engine_->initModem({.openOnly = true}));
    engine_->state().profile.bestFaxRate = kRate9600;
    ReceiveSettings receive;
    receive.inBox = folder_.path() / "InBox";
    receive.timings.framePause = 10ms;
    receive.timings.frameReadWait = 400ms;
    FaxReceiver receiver(*engine_, host_, receive, fixedTraceTime);
    EXPECT_FALSE(receiver.receiveFax(ReceiveMode::answer));
    std::vector<uint8_t> sent = caller.sentFcfs();
    ASSERT_GE(sent.size(), 3u) << host_.traced;
    EXPECT_EQ(sent[2], fcf::kFtt);
    EXPECT_TRUE(caller.rates().empty());
}

TEST_F(ReceiveFromFakeCaller, AfterSixFttTheReceiverOnlyListens) {
    std::mt19937 random(5);
    std::string noise(2700, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    std::deque<std::string> frames = {kTsi};
    std::deque<std::string> trainings;
    for (int round = 0; round < 8; ++round) {
        frames.push_back(dcs(0x62));
        trainings.push_back(noise);
    }
    FakeCaller caller(frames, trainings);
    EXPECT_FALSE(receive(caller));
    std::vector<uint8_t> sent = caller.sentFcfs();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), fcf::kFtt), 6) << host_.traced;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), fcf::kCfr), 0);
    // All eight trainings were listened to; the call ends with DCN when nothing more comes.
    EXPECT_EQ(caller.rates().size(), 8u);
    EXPECT_EQ(sent.back(), fcf::kDcnFromReceiver);
}

std::string codedPage(int rows);

TEST_F(ReceiveFromFakeCaller, CarrierLostInPageTwoWithoutAnEndKeepsPageOne) {
    std::string zeros(1800, '\0');
    std::string partial = codedPage(300);
    partial.resize(partial.size() / 2);
    FakeCaller caller({kTsi, dcs(0x46), FakeCaller::frame(0x13, 0x4F)},
                      {zeros, codedPage(200), "!" + partial});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(receive(caller, 800ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_NE(host_.traced.find("No page data for"), std::string::npos) << host_.traced;
    // Page 1 confirmed and kept; the half page that came is kept too.
    ASSERT_EQ(host_.journal.size(), 1u) << host_.traced;
    EXPECT_EQ(host_.journal[0].pages, 2);
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndFailure});
}

TEST_F(ReceiveFromFakeCaller, StopInPageTwoJournalsTheStoredPagesAsCancelled) {
    std::string zeros(1800, '\0');
    std::string partial = codedPage(300);
    partial.resize(partial.size() / 2);
    FakeCaller caller({kTsi, dcs(0x46), FakeCaller::frame(0x13, 0x4F)},
                      {zeros, codedPage(200), "!" + partial});
    std::thread stopper([&] {
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(50ms);
            std::lock_guard lock(host_.mutex);
            if (host_.traced.find("AT+FRM=96") != host_.traced.rfind("AT+FRM=96"))
                break;  // the second page is under way
        }
        std::this_thread::sleep_for(200ms);
        engine_->stop();
    });
    EXPECT_FALSE(receive(caller));
    stopper.join();
    ASSERT_EQ(host_.journal.size(), 1u) << host_.traced;
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::cancelled);
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndCancelledOrCompleted});
}

// A fine page of `rows` rows with a black bar in the middle, coded as a caller sends it.
std::string codedPage(int rows) {
    imaging::PageImage page;
    page.width = 1728;
    page.height = rows;
    page.bytes.assign(page.stride() * rows, 0xFF);
    for (int y = rows / 3; y < 2 * rows / 3; ++y)
        for (int x = 100; x < 900; ++x)
            page.setPixel(x, y, false);
    imaging::t4::CodedStream stream;
    imaging::t4::encodeRows(page, imaging::t4::Framing::FaxLines, 0, stream);
    return std::string(stream.bytes.begin(), stream.bytes.end());
}

// While it lives, no file of this process may grow past a few bytes: every page write fails
// (EFBIG), also as root. Lifted early with lift().
using pelmar::testing::FileSizeLimit;

size_t filesIn(const std::filesystem::path& folder) {
    size_t files = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++files;
    return files;
}

TEST_F(ReceiveFromFakeCaller, APageThatCannotBeStoredIsRefusedWithRtnAndNeverConfirmed) {
    const std::string eop = FakeCaller::frame(0x13, 0x2F);
    std::string zeros(1800, '\0');
    // The caller sends the page four times; the receiver refuses it three times, then ends.
    std::deque<std::string> frames = {kTsi};
    std::deque<std::string> trainings;
    for (int round = 0; round < 4; ++round) {
        frames.insert(frames.end(), {dcs(0x46), eop});
        trainings.insert(trainings.end(), {zeros, codedPage(200)});
    }
    FakeCaller caller(frames, trainings);
    {
        FileSizeLimit limit;
        EXPECT_FALSE(receive(caller));
    }
    std::vector<uint8_t> sent = caller.sentFcfs();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), fcf::kMcf), 0) << host_.traced;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), fcf::kRtn), 3) << host_.traced;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), fcf::kDcnFromReceiver);
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndFailure});
    // The reception is journalled as an error that names the lost page; nothing is left in
    // the InBox (the reserved file is removed).
    ASSERT_EQ(host_.journal.size(), 1u) << host_.traced;
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::failed);
    EXPECT_EQ(host_.journal[0].lostPage, 1);
    EXPECT_TRUE(host_.journal[0].documentPath.empty());
    EXPECT_EQ(filesIn(folder_.path() / "InBox"), 0u);
}

TEST_F(ReceiveFromFakeCaller, APageRefusedOnceIsConfirmedWhenItsSecondCopyIsStored) {
    const std::string mps = FakeCaller::frame(0x13, 0x4F);
    const std::string eop = FakeCaller::frame(0x13, 0x2F);
    std::string zeros(1800, '\0');
    // Page 1 fails once and is sent again; page 2 follows.
    FakeCaller caller({kTsi, dcs(0x46), mps, dcs(0x46), mps, eop, kDcn},
                      {zeros, codedPage(200), zeros, codedPage(200), codedPage(300)});
    std::optional<FileSizeLimit> limit(std::in_place);
    std::atomic<bool> done = false;
    std::thread lifter([&] {
        // The disk recovers as soon as the first write has failed.
        while (!done) {
            {
                std::lock_guard lock(host_.mutex);
                if (host_.traced.find("not stored") != std::string::npos) {
                    limit->lift();
                    return;
                }
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    bool received = receive(caller);
    done = true;
    lifter.join();
    limit.reset();
    EXPECT_TRUE(received) << host_.traced;
    std::vector<uint8_t> sent = caller.sentFcfs();
    std::vector<uint8_t> expected = {fcf::kCsi, fcf::kDis, fcf::kCfr, fcf::kRtn,
                                     fcf::kCfr, fcf::kMcf, fcf::kMcf};
    EXPECT_EQ(sent, expected) << host_.traced;
    // The called station's flow: back to phase B after RTN, the second page after MCF.
    using S = T30State;
    EXPECT_EQ(path_, (std::vector<T30State>{
                         S::answering, S::sendingDis, S::receivingTcf, S::sendingCfr,
                         S::receivingPage, S::awaitingPostPage, S::sendingPostPageReply,
                         S::receivingTcf, S::sendingCfr, S::receivingPage, S::awaitingPostPage,
                         S::sendingPostPageReply, S::receivingPage, S::awaitingPostPage,
                         S::sendingPostPageReply, S::disconnecting, S::callFinished}));
    std::string phases;
    for (T30State state : path_)
        phases += phaseName(phaseOf(state));
    EXPECT_EQ(phases, "ABBBCDDBBCDDCDDEE");
    ASSERT_EQ(host_.journal.size(), 1u) << host_.traced;
    EXPECT_EQ(host_.journal[0].outcome, SessionOutcome::completed);
    EXPECT_EQ(host_.journal[0].pages, 2);
    EXPECT_EQ(host_.journal[0].lostPage, 0);
}

// A fine page of `rows` rows of small print: runs of a few pixels on every line but the
// margins, the densest kind of page a caller sends.
std::string smallPrintPage(int rows) {
    imaging::PageImage page;
    page.width = 1728;
    page.height = rows;
    page.bytes.assign(page.stride() * rows, 0xFF);
    std::mt19937 random(rows);
    for (int y = 100; y < rows - 100; ++y) {
        if (y % 24 >= 16)
            continue;  // the space between lines of text
        for (int x = 120; x < 1600;) {
            int run = 2 + static_cast<int>(random() % 6);
            if (random() % 2)
                for (int i = 0; i < run; ++i)
                    page.setPixel(x + i, y, false);
            x += run;
        }
    }
    imaging::t4::CodedStream stream;
    imaging::t4::encodeRows(page, imaging::t4::Framing::FaxLines, 0, stream);
    return std::string(stream.bytes.begin(), stream.bytes.end());
}

// The sender waits for the answer to its post-page message about 3 s; storing the page (which
// rewrites the document with all its pages, flushed to disk) must leave it well inside that.
// Under the address sanitizer everything runs about three times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kMcfLimit = 3s;
#else
constexpr auto kMcfLimit = 1s;
#endif

TEST_F(ReceiveFromFakeCaller, McfFollowsTheEndOfPageThirtyOfAFineDocumentWithinASecond) {
    constexpr int kPages = 30;
    const std::string mps = FakeCaller::frame(0x13, 0x4F);
    const std::string eop = FakeCaller::frame(0x13, 0x2F);
    std::deque<std::string> frames = {kTsi, dcs(0x46)};
    std::deque<std::string> trainings = {std::string(1800, '\0')};
    const std::string page = smallPrintPage(2200);
    for (int i = 0; i < kPages; ++i) {
        frames.push_back(i + 1 < kPages ? mps : eop);
        trainings.push_back(page);
    }
    frames.push_back(kDcn);
    FakeCaller caller(frames, trainings);
    ASSERT_TRUE(receive(caller)) << host_.traced;
    std::vector<FakeCaller::Clock::time_point> ends = caller.dataEnds();
    std::vector<FakeCaller::Clock::time_point> mcfs;
    std::vector<uint8_t> sent = caller.sentFcfs();
    std::vector<FakeCaller::Clock::time_point> times = caller.frameTimes();
    for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i] == fcf::kMcf)
            mcfs.push_back(times[i]);
    ASSERT_EQ(mcfs.size(), size_t{kPages});
    ASSERT_EQ(ends.size(), size_t{kPages + 1});  // the training, then the pages
    for (int pageNumber : {1, kPages}) {
        auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(mcfs[pageNumber - 1] -
                                                                           ends[pageNumber]);
        std::printf("page %d of %zu coded bytes: DLE ETX to MCF %lld ms\n", pageNumber, page.size(),
                    static_cast<long long>(delay.count()));
        EXPECT_LT(delay, kMcfLimit) << "page " << pageNumber;
    }
    ASSERT_EQ(host_.journal.size(), 1u);
    EXPECT_EQ(host_.journal[0].pages, kPages);
}

TEST_F(ReceiveFromFakeCaller, DamagedRowsAreCountedAsBadLinesAndJournalled) {
    std::string page = codedPage(300);
    for (size_t at = page.size() / 3; at < page.size() / 2; at += 97)
        page[at] = static_cast<char>(page[at] ^ 0x5A);  // a noise burst in the middle rows
    FakeCaller caller({kTsi, dcs(0x46), FakeCaller::frame(0x13, 0x2F), kDcn},
                      {std::string(1800, '\0'), page});
    EXPECT_TRUE(receive(caller)) << host_.traced;
    ASSERT_EQ(host_.journal.size(), 1u) << host_.traced;
    int counted = host_.journal[0].badLines;
    EXPECT_GT(counted, 0);
    EXPECT_NE(host_.traced.find(std::to_string(counted) + " bad lines replaced"), std::string::npos)
        << host_.traced;
}

TEST_F(ReceiveFromFakeCaller, ASecondDocumentAfterEomContinuesTheSameFile) {
    std::string zeros(1800, '\0');
    const std::string eom = FakeCaller::frame(0x13, 0x8F);
    const std::string eop = FakeCaller::frame(0x13, 0x2F);
    FakeCaller caller({kTsi, dcs(0x46), eom, kTsi, dcs(0x46), eop, kDcn},
                      {zeros, codedPage(200), zeros, codedPage(300)});
    EXPECT_TRUE(receive(caller)) << host_.traced;
    std::vector<uint8_t> sent = caller.sentFcfs();
    // CSI DIS CFR MCF, CSI DIS CFR MCF: the second document starts with phase B again.
    std::vector<uint8_t> expected = {fcf::kCsi, fcf::kDis, fcf::kCfr, fcf::kMcf,
                                     fcf::kCsi, fcf::kDis, fcf::kCfr, fcf::kMcf};
    EXPECT_EQ(sent, expected) << host_.traced;
    ASSERT_EQ(host_.journal.size(), 1u) << host_.traced;
    EXPECT_EQ(host_.journal[0].pages, 2);
    std::string error;
    auto bytes = readWholeFile(host_.journal[0].documentPath, &error);
    ASSERT_TRUE(bytes) << error;
    auto document = imaging::decodePmx(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages.size(), 2u);
    EXPECT_EQ(document->pages[0].height, 200);
    EXPECT_EQ(document->pages[1].height, 300);
}

}  // namespace
}  // namespace pelmar::engine
