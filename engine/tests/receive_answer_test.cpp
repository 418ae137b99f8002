// Answering a fax call against a scripted modem: the answer's failures end the session with
// their codes and texts, leave the port free, and never write a journal record.
#include <future>

#include "engine_fixture.h"
#include "pelmar/engine/fax_receiver.h"

namespace pelmar::engine {
namespace {

using pelmar::testing::infoReply;
using pelmar::testing::reply;
using pelmar::testing::replyAfter;
using namespace std::chrono_literals;

// The constructor scripts the class and rate lists, so every test here can initialise with class 1
// and a 14400-capable rate list.
class ReceiveAnswer : public EngineTest {
  protected:
    ReceiveAnswer() {
        modem_.on("AT+FCLASS=?", reply(infoReply({"0,1,2"})));
        modem_.on("AT+FTM=?", reply(infoReply({"24,48,72,96,121,145"})));
    }
    // Initialises with answerNow and runs one reception in answer mode; receiver_ is optional
    // because it needs the engine that only exists after engine().
    bool answer() {
        Engine& e = engine();
        EXPECT_TRUE(e.initModem({.answerNow = true})) << e.lastError();
        ReceiveSettings settings;
        settings.inBox = temp_.path() / "InBox";
        receiver_.emplace(e, host_, settings, fixedTraceTime);
        return receiver_->receiveFax(ReceiveMode::answer);
    }
    std::optional<FaxReceiver> receiver_;
};

// NO CARRIER after ATA means no fax answered in time: the session ends as "WAIT TIME IS OVER",
// with no record and no file in the InBox.
TEST_F(ReceiveAnswer, NoCarrierEndsWithWaitTimeIsOver) {
    modem_.on("ATA", replyAfter(100ms, "\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(answer());
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndNoReplyInTime});
    EXPECT_EQ(host_.lastStatus(), "WAIT TIME IS OVER");
    EXPECT_TRUE(host_.journal.empty());
    EXPECT_FALSE(engine_->state().receiving);
    EXPECT_TRUE(portIsFree());
    // The InBox may or may not have been created; either way it must hold nothing.
    EXPECT_FALSE(std::filesystem::exists(temp_.path() / "InBox") &&
                 !std::filesystem::is_empty(temp_.path() / "InBox"));
}

// ERROR to ATA is shown as "NO CARRIER" in red and ends the session with kEndFailure.
TEST_F(ReceiveAnswer, ErrorShowsNoCarrierAndEndsAbnormally) {
    modem_.on("ATA", reply("\r\nERROR\r\n"));
    EXPECT_FALSE(answer());
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndFailure});
    bool shown = false;
    for (const std::string& status : host_.statuses)
        shown = shown || status == "NO CARRIER";
    EXPECT_TRUE(shown);
    EXPECT_EQ(host_.lastColour, StatusColour::red);
    EXPECT_TRUE(host_.journal.empty());
    EXPECT_TRUE(portIsFree());
}

// receiveFax blocks on the unanswered ATA, so it runs on another thread while this one calls stop.
TEST_F(ReceiveAnswer, StopWhileWaitingForTheAnswerEndsAtOnce) {
    modem_.on("ATA", pelmar::testing::silence());
    Engine& e = engine();
    ASSERT_TRUE(e.initModem({.answerNow = true}));
    ReceiveSettings settings;
    settings.inBox = temp_.path() / "InBox";
    FaxReceiver receiver(e, host_, settings, fixedTraceTime);
    auto done =
        std::async(std::launch::async, [&] { return receiver.receiveFax(ReceiveMode::answer); });
    // Gives the receiver time to send ATA and start waiting before stop is called.
    std::this_thread::sleep_for(300ms);
    auto stopped = std::chrono::steady_clock::now();
    e.stop();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    // stop must break the answer wait at once, not when some longer timeout runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    EXPECT_FALSE(done.get());
    // A stopped answer ends as cancelled, yet with no pages it writes no journal record.
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndCancelledOrCompleted});
    EXPECT_TRUE(host_.journal.empty());
    EXPECT_TRUE(portIsFree());
}

TEST_F(ReceiveAnswer, AnIdleWaitForCallsGivesWaySilently) {
    // The console's due task ends a serial port's wait that has seen no call: no cancelled
    // session is shown or sounded, nothing is journalled, the port is free for the task.
    modem_.on("ATS0=3", reply("\r\nOK\r\n"));
    EngineSettings s = settings();
    // waitCalls 3 makes the init send ATS0=3, scripted above to succeed.
    s.waitCalls = 3;
    Engine& e = engine(s);
    e.yieldWait();  // a request left from an earlier wait must not end this one
    ASSERT_TRUE(e.initModem({.waitForCalls = true})) << e.lastError();
    ReceiveSettings settings;
    settings.inBox = temp_.path() / "InBox";
    FaxReceiver receiver(e, host_, settings, fixedTraceTime);
    auto done =
        std::async(std::launch::async, [&] { return receiver.receiveFax(ReceiveMode::answer); });
    std::this_thread::sleep_for(300ms);
    // Only once the receiver is waiting for calls does yieldWait have a wait to end.
    ASSERT_TRUE(e.state().waitingForCalls);
    {
        // The receiver thread may still write to the host, so the sounds are cleared under its
        // mutex.
        std::lock_guard lock(host_.mutex);
        host_.sounds.clear();
    }
    e.yieldWait();
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(done.get());
    // A yielded wait ends silently, not as a cancelled session.
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndSilent});
    for (const std::string& status : host_.statuses)
        EXPECT_NE(status, "SESSION CANCELLED");
    EXPECT_TRUE(host_.sounds.empty());
    EXPECT_TRUE(host_.journal.empty());
    EXPECT_TRUE(portIsFree());
}

// A modem that never answers ATA must not hold the receiver longer than autoAnswerLimit.
TEST_F(ReceiveAnswer, AModemThatNeverAnswersAtaIsGivenUpAtTheAnswerLimit) {
    modem_.on("ATA", pelmar::testing::silence());
    Engine& e = engine();
    ASSERT_TRUE(e.initModem({.answerNow = true}));
    ReceiveSettings settings;
    settings.inBox = temp_.path() / "InBox";
    settings.autoAnswerLimit = 300ms;
    FaxReceiver receiver(e, host_, settings, fixedTraceTime);
    auto done =
        std::async(std::launch::async, [&] { return receiver.receiveFax(ReceiveMode::answer); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "the answer wait has no end";
    EXPECT_FALSE(done.get());
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndNoReplyInTime});
    EXPECT_TRUE(portIsFree());
}

// A voice callback that always asks to run again is cut off after kMaxVoiceRounds, and the
// reception fails.
TEST_F(ReceiveAnswer, AVoiceDialogueThatAlwaysRunsAgainIsEndedAfterItsRounds) {
    Engine& e = engine();
    ASSERT_TRUE(e.initModem({.answerNow = true}));
    ReceiveSettings settings;
    settings.inBox = temp_.path() / "InBox";
    FaxReceiver receiver(e, host_, settings, fixedTraceTime);
    int rounds = 0;
    // The callback counts its rounds and must always be called with takeOver, the mode receiveFax
    // was started in.
    receiver.setVoiceAnswering([&](ReceiveMode mode) {
        EXPECT_EQ(mode, ReceiveMode::takeOver);
        ++rounds;
        return VoiceAnswer::runAgain;
    });
    auto done =
        std::async(std::launch::async, [&] { return receiver.receiveFax(ReceiveMode::takeOver); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "the voice loop has no end";
    EXPECT_FALSE(done.get());
    EXPECT_EQ(rounds, FaxReceiver::kMaxVoiceRounds);
    EXPECT_EQ(host_.endCodes, std::vector<int>{kEndFailure});
    EXPECT_FALSE(e.state().receiving);
    EXPECT_TRUE(portIsFree());
}

// With receiving already set, receiveFax returns true at once and sends the modem nothing.
TEST_F(ReceiveAnswer, ARunningReceptionIsNotStartedTwice) {
    Engine& e = engine();
    e.state().receiving = true;
    ReceiveSettings settings;
    FaxReceiver receiver(e, host_, settings, fixedTraceTime);
    EXPECT_TRUE(receiver.receiveFax(ReceiveMode::answer));
    EXPECT_TRUE(modem_.commands().empty());
}

}  // namespace
}  // namespace pelmar::engine
