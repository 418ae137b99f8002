// Waiting for results against the scripted modem: splits, floods, silence, rings, Stop.
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"
#include "pelmar/platform/clock.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;
using pelmar::testing::reply;
using std::chrono::steady_clock;

class WaitReplyTest : public EngineTest {
  protected:
    // Builds the engine and opens only the port, failing the test if that does not work. The
    // overload without arguments uses the fixture's default settings.
    Engine& opened(EngineSettings s) {
        Engine& e = engine(std::move(s));
        EXPECT_TRUE(e.initModem({.openOnly = true}));
        return e;
    }
    Engine& opened() { return opened(settings()); }
};

// The replies arrive in pieces 60 and 40 ms apart, and the result word is still recognised across
// them, with reply holding it without line ends. After CONNECT, everything from the line end on
// stays in leftover, so no byte sent after the word is lost.
TEST_F(WaitReplyTest, FindsAResultWordSplitAcrossReadsAndKeepsWhatFollows) {
    modem_.on("AT", pelmar::testing::splitReply({"\r\nO", "K", "\r\n"}, 60ms));
    modem_.on("ATD", pelmar::testing::splitReply({"\r\nCONN", "ECT\r\n\xff\x03", "\x40"}, 40ms));
    Engine& e = opened();
    e.sendModemCommand("AT");
    EXPECT_TRUE(e.waitModemReply(ReplyLimit::after(3000ms)));
    EXPECT_EQ(e.state().reply, "OK");
    EXPECT_EQ(e.lastResult(), ResultWord::ok);
    e.sendModemCommand("ATD");
    EXPECT_TRUE(e.waitModemReply(ReplyLimit::after(3000ms)));
    EXPECT_EQ(e.state().reply, "CONNECT");
    EXPECT_EQ(e.state().leftover.substr(0, 4), "\r\n\xff\x03");
}

// After 3 MB without a result word, "O" and "K" arrive in separate reads. The capacity check shows
// the buffer was trimmed while waiting, yet the split word is still matched.
TEST_F(WaitReplyTest, AFloodWithoutResultWordStaysBoundedAndTheSearchGoesOn) {
    // 3 MB of text with no result word, then a result line split over the trimming point.
    modem_.on("ATI9", {{0ms, "", 3 * 1024 * 1024}, {0ms, "\r\nO", 0}, {80ms, "K\r\n", 0}});
    Engine& e = opened();
    e.sendModemCommand("ATI9");
    EXPECT_TRUE(e.waitModemReply(ReplyLimit::after(20000ms)));
    EXPECT_EQ(e.state().reply, "OK");
    // The reply buffer never held more than a read past the trimming point.
    EXPECT_LE(e.state().reply.capacity(), 2 * (kReplyTrimThreshold + kReadChunk));
}

// Nothing arrives, and the wait ends no earlier than the limit and within 300 ms after it.
TEST_F(WaitReplyTest, ASilentModemTimesOutAtTheSetLimit) {
    modem_.on("ATX", pelmar::testing::silence());
    Engine& e = opened();
    e.sendModemCommand("ATX");
    auto start = steady_clock::now();
    EXPECT_FALSE(e.waitModemReply(ReplyLimit::after(300ms)));
    auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 600ms);
    EXPECT_EQ(e.state().receivedCount, 0u);
}

// Once a write is cut short, the send fails, the wait and readInfoReply fail without waiting out
// their 3000 ms, and lastError names the command that was not taken. After the hook is removed,
// commands work again.
TEST_F(WaitReplyTest, ACommandLineCutShortIsAFailureWithoutWaitingForAReply) {
    Engine& e = opened();
    // The port takes only the first three bytes of every write.
    line_.setWriteHook([](std::span<const std::byte>) { return size_t{3}; });
    auto start = steady_clock::now();
    EXPECT_FALSE(e.sendModemCommand("ATDT5551234"));
    EXPECT_FALSE(e.waitModemReply(ReplyLimit::after(3000ms)));
    EXPECT_FALSE(e.readInfoReply("ATI3").end == InfoEnd::ok);
    EXPECT_LT(steady_clock::now() - start, 500ms);
    EXPECT_EQ(e.lastError(), "the modem did not take the command ATI3");
    line_.setWriteHook({});
    e.sendModemCommand("AT");
    EXPECT_TRUE(e.waitModemReply(ReplyLimit::after(3000ms)));
}

// The callback never ends the read and the modem never stops, so only the deadline can end it.
// Some bytes must still reach the callback first.
TEST_F(WaitReplyTest, AReadEndsAtItsDeadlineEvenWhileTheModemNeverStopsSending) {
    modem_.on("ATI9", {{0ms, "", 64 * 1024 * 1024}});
    Engine& e = opened();
    e.sendModemCommand("ATI9");
    ReadDeadline deadline = steady_clock::now() + 300ms;
    size_t taken = 0;
    auto start = steady_clock::now();
    ReadEnd end = e.readUntil(deadline, [&](std::string_view fresh) {
        taken += fresh.size();
        return false;
    });
    EXPECT_EQ(end, ReadEnd::timedOut);
    EXPECT_GT(taken, 0u);
    EXPECT_LT(steady_clock::now() - start, 1s);
}

// A result counts only as a whole word on its own line. "OK" behind garbage on its line, OKAY and
// ERRORS do not count, so the wait times out. "+FCERROR" counts and is traced as a received line.
TEST_F(WaitReplyTest, GarbageAndStrayFlowControlBytesAreNoResult) {
    modem_.on("ATG", reply("\x11\x13garbage\xff\x00OK\r\n\x13OKAY\r\nERRORS\r\n"));
    modem_.on("ATF", reply("\r\n+FCERROR\r\n"));
    Engine& e = opened();
    e.sendModemCommand("ATG");
    EXPECT_FALSE(e.waitModemReply(ReplyLimit::after(300ms)));
    e.sendModemCommand("ATF");
    EXPECT_TRUE(e.waitModemReply(ReplyLimit::after(2000ms)));
    EXPECT_EQ(e.lastResult(), ResultWord::fcError);
    EXPECT_NE(host_.traced.find(" < +FCERROR\r\n"), std::string::npos);
}

// stop from another thread must end a wait that has no limit within 100 ms, returning false.
TEST_F(WaitReplyTest, StopEndsAWaitWithoutLimitAtOnce) {
    modem_.on("ATA", pelmar::testing::silence());
    Engine& e = opened();
    e.sendModemCommand("ATA");
    std::atomic<bool> result{true};
    steady_clock::time_point returned;
    std::thread waiter([&] {
        result = e.waitModemReply(ReplyLimit::none());
        returned = steady_clock::now();
    });
    std::this_thread::sleep_for(200ms);
    auto stopped = steady_clock::now();
    e.stop();
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_LT(returned - stopped, 100ms);
    // Nothing more is sent once stopped; the session still ends and frees the port.
    e.sendModemCommand("ATDT123");
    e.endSession(kEndCancelledOrCompleted);
    auto commands = modem_.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATDT123"), 0);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATH0"), 1);
    EXPECT_EQ(host_.lastStatus(), "SESSION CANCELLED");
    EXPECT_TRUE(portIsFree());
}

// With waitCalls at 3, the wait returns true on the third ring. Here the third is a RING split
// across two sends, and the voice-mode event comes after it. The sleeps make each piece arrive in
// its own read.
TEST_F(WaitReplyTest, RingsAreCountedUpToWaitCallsWithTheCallersIdentity) {
    EngineSettings s = settings();
    s.waitCalls = 3;
    Engine& e = opened(s);
    e.state().waitingForCalls = true;
    e.state().callerIdentityExpected = true;
    std::atomic<bool> answered{false};
    std::thread waiter([&] { answered = e.waitModemReply(ReplyLimit::none()); });
    modem_.send("\r\nRING\r\n");
    std::this_thread::sleep_for(50ms);
    modem_.send(
        "\r\nDATE = 1212\r\nNMBR = +1 (555) 010\x1b"
        "0\r\nNAME = " +
        std::string(200, 'Z') + "\x07\r\n");
    std::this_thread::sleep_for(50ms);
    modem_.send("\r\nRI");
    std::this_thread::sleep_for(50ms);
    modem_.send("NG\r\n\x10R");  // a split RING, then a voice-mode ring event
    waiter.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(host_.rings, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(host_.callers.size(), 1u);
    // Digits and "+" only; the name cut to its limit and cleaned of control bytes.
    EXPECT_EQ(host_.callers[0], "+15550100 (" + std::string(line::kCallerNameLimit, 'Z') + ")");
    EXPECT_EQ(e.state().numberField, host_.callers[0]);
    EXPECT_NE(host_.traced.find(" < RING\r\n"), std::string::npos);
    // The voice ring event is traced as its two bytes in hex.
    EXPECT_NE(host_.traced.find(" < 10 52\r\n"), std::string::npos);
    e.endSession(kEndSilent);
}

TEST_F(WaitReplyTest, TheAnsweringPeriodEndsAsOneMoment) {
    // Ends Monday 18:00; at Tuesday 10:00 the period is over although 10:00 < 18:00.
    ManualClock clock({2026, 12, 8, 10, 0, 0});
    // The manual clock is set before the engine is built, and the answering end lies the day
    // before its time.
    setProcessClock(&clock);
    EngineSettings s = settings();
    s.answeringEnd = LocalDateTime{2026, 12, 7, 18, 0, 0};
    Engine& e = opened(s);
    e.state().waitingForCalls = true;
    auto start = steady_clock::now();
    // The period is already over, so the wait without limit returns false at once, reports the end
    // and clears waitingForCalls.
    EXPECT_FALSE(e.waitModemReply(ReplyLimit::none()));
    EXPECT_LT(steady_clock::now() - start, 100ms);
    EXPECT_TRUE(host_.periodEnded);
    EXPECT_FALSE(e.state().waitingForCalls);

    // Before the end the wait goes on; when the clock passes it, a wake-up ends it.
    host_.periodEnded = false;
    clock.setLocal({2026, 12, 7, 17, 59, 0});
    e.state().waitingForCalls = true;
    std::thread waiter([&] { EXPECT_FALSE(e.waitModemReply(ReplyLimit::none())); });
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(host_.periodEnded);
    clock.setLocal({2026, 12, 7, 18, 0, 0});
    // After the clock reaches 18:00 exactly, wake makes the waiting call look again, and the
    // period counts as ended at that moment.
    e.wake();
    waiter.join();
    EXPECT_TRUE(host_.periodEnded);
    // The manual clock is a local, so it is cleared before the test ends and nothing uses it
    // afterwards.
    setProcessClock(nullptr);
    e.endSession(kEndSilent);
}

}  // namespace
}  // namespace pelmar::engine
