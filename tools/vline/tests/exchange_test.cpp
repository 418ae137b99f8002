// Call progress of the exchange, driven block by block on a made-up clock.
#include "exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vline {
namespace {

// Each call an endpoint receives is logged as text in events. Outgoing audio is a constant tone,
// and only the last sample of each received block is kept in heard.
class RecordingEndpoint : public Endpoint {
  public:
    explicit RecordingEndpoint(std::string number) : number_(std::move(number)) {}
    const std::string& number() const override { return number_; }
    std::string label() const override { return number_; }
    void ring(int ring) override { events.push_back("ring " + std::to_string(ring)); }
    void callerId(const CallerInfo& info) override { events.push_back("cid " + info.number); }
    void ringingStopped() override { events.push_back("ringing stopped"); }
    void answered() override { events.push_back("answered"); }
    void connected() override { events.push_back("connected"); }
    void busy() override { events.push_back("busy"); }
    void noAnswer() override { events.push_back("no answer"); }
    void noDialTone() override { events.push_back("no dial tone"); }
    void farEndHungUp() override { events.push_back("far end hung up"); }
    void transmit(std::span<int16_t> out) override {
        for (int16_t& s : out)
            s = tone;
    }
    void receive(std::span<const int16_t> in) override { heard = in.back(); }

    std::vector<std::string> events;
    int16_t tone = 0;
    int16_t heard = 0;

  private:
    std::string number_;
};

class ExchangeTest : public ::testing::Test {
  protected:
    // exchange_ is declared before the endpoints but attached only in the body, after every member
    // is built. Each attach must succeed for the three distinct numbers.
    ExchangeTest() : exchange_(settings()) {
        EXPECT_TRUE(exchange_.attach(a_));
        EXPECT_TRUE(exchange_.attach(b_));
        EXPECT_TRUE(exchange_.attach(c_));
    }
    // Rings come 1 s after the dial, then every 6 s, with at most 3 of them. Busy is reported
    // after 1 s, and the line delays signals and audio by 40 ms.
    static ExchangeSettings settings() {
        ExchangeSettings s;
        s.firstRingMs = 1000;
        s.ringOnMs = 2000;
        s.ringPeriodMs = 6000;
        s.ringLimit = 3;
        s.busyDelayMs = 1000;
        s.line.delayMs = 40;
        return s;
    }
    // Runs blocks for the given time.
    void run(int ms) {
        // Time moves in 20 ms blocks and rounds up, so run(30) advances 40 ms.
        for (int t = 0; t < ms; t += 20) {
            now_ += std::chrono::milliseconds(20);
            exchange_.runBlock(now_);
        }
    }
    Exchange exchange_;
    RecordingEndpoint a_{"100"}, b_{"200"}, c_{"300"};
    Exchange::Clock::time_point now_ = Exchange::Clock::now();
};

using Events = std::vector<std::string>;

TEST_F(ExchangeTest, RingsAtCadenceWithCallerIdBetweenFirstAndSecondRing) {
    // The leading T does not stop 200 from being reached; b rings just the same.
    exchange_.dial(a_, "T200");
    // At 900 ms the first ring (due at 1000 ms) has not come.
    run(900);
    EXPECT_TRUE(b_.events.empty());
    run(200);
    EXPECT_EQ(b_.events, Events({"ring 1"}));
    // By 6900 ms caller ID has arrived, but the second ring (due at 1000 + 6000 ms) has not.
    run(5800);
    EXPECT_EQ(b_.events, Events({"ring 1", "cid 100"}));
    run(200);
    EXPECT_EQ(b_.events, Events({"ring 1", "cid 100", "ring 2"}));
    // The caller gets no events while the far end rings.
    EXPECT_TRUE(a_.events.empty());
}

TEST_F(ExchangeTest, AnswerConnectsBothAndCarriesAudioWithDelay) {
    exchange_.dial(a_, "200");
    run(1100);
    exchange_.answer(b_);
    // Connection is reported only after the 40 ms line delay.
    run(40);
    EXPECT_EQ(a_.events, Events({"connected"}));
    EXPECT_EQ(b_.events, Events({"ring 1", "answered"}));
    a_.tone = 1000;
    // One 20 ms block is shorter than the 40 ms delay, so b has not yet heard the tone.
    run(20);
    EXPECT_EQ(b_.heard, 0);  // still on the way
    run(60);
    EXPECT_EQ(b_.heard, 1000);
    exchange_.hangUp(a_);
    run(40);
    // The hang-up reaches b after the line delay, and the answered call counts as completed.
    EXPECT_EQ(b_.events.back(), "far end hung up");
    EXPECT_EQ(exchange_.completedCalls(), 1);
}

TEST_F(ExchangeTest, BusyNoAnswerAndNoDialTone) {
    exchange_.dial(a_, "200");
    run(100);
    // b is already ringing for a, so c is refused with busy once the 1 s busy delay has passed.
    exchange_.dial(c_, "200");  // b is ringing for a
    run(1100);
    EXPECT_EQ(c_.events, Events({"busy"}));
    exchange_.dial(c_, "999");
    run(600);
    EXPECT_EQ(c_.events, Events({"busy", "no dial tone"}));
    // Dialling one's own number is also answered with busy.
    exchange_.dial(c_, "300");  // its own number
    run(1100);
    EXPECT_EQ(c_.events, Events({"busy", "no dial tone", "busy"}));
    // Three 6 s periods take a past the ring limit of 3. a then gets no answer, b stops ringing,
    // and b rang its third time only once.
    run(3 * 6000);
    EXPECT_EQ(a_.events, Events({"no answer"}));
    EXPECT_EQ(b_.events.back(), "ringing stopped");
    EXPECT_EQ(std::count(b_.events.begin(), b_.events.end(), "ring 3"), 1);
}

TEST_F(ExchangeTest, CallerHangingUpStopsRingingAndFreesTheLine) {
    exchange_.dial(a_, "200");
    run(1100);
    exchange_.hangUp(a_);
    run(40);
    // Hanging up before the answer makes b stop ringing once the line delay has passed.
    EXPECT_EQ(b_.events, Events({"ring 1", "ringing stopped"}));
    exchange_.dial(c_, "200");
    run(1100);
    // b is free again: c's call rings it anew, and c, as the caller, gets no events.
    EXPECT_EQ(c_.events, Events{});
    EXPECT_EQ(b_.events.back(), "ring 1");
}

TEST_F(ExchangeTest, ReleasingTheLineHangsUpEveryone) {
    exchange_.dial(a_, "200");
    run(1100);
    exchange_.answer(b_);
    exchange_.dial(c_, "555");  // still waiting for its dial outcome
    run(40);
    // releaseAll delivers its hang-ups at once, with no block run in between.
    exchange_.releaseAll();
    EXPECT_EQ(a_.events.back(), "far end hung up");
    EXPECT_EQ(b_.events.back(), "far end hung up");
    EXPECT_EQ(c_.events, Events({"far end hung up"}));
    run(1000);  // nothing left to deliver
    // c's pending dial outcome is dropped with the release and never arrives later.
    EXPECT_EQ(c_.events.size(), 1u);
}

TEST(ExchangeNumbers, SameNumberTwiceIsRefused) {
    Exchange exchange{ExchangeSettings{}};
    // The test expects 1-0-0 to count as the same number as 100, so attaching it is refused.
    RecordingEndpoint a{"100"}, twin{"1-0-0"};
    EXPECT_TRUE(exchange.attach(a));
    EXPECT_FALSE(exchange.attach(twin));
}

}  // namespace
}  // namespace vline
