// The answering period and the rings on a telephony line: each end of the period compared as
// one moment, the line held and reopened, the call answered on the set ring and only then.
#include "automatic_fixture.h"

namespace pelmar::console {
namespace {

using namespace std::chrono_literals;
using testing_support::at;
namespace s = pelmar::setting;

class Answering : public testing_support::AutomaticTest {
  protected:
    // Armed 18:00 on the 14th to 08:00 on the 15th, waiting on the line at 20:00.
    void waitOnLine(int waitCalls) {
        ASSERT_TRUE(settings_.set(s::WaitCalls, waitCalls).ok());
        setPeriod(at(14, 18, 0), at(15, 8, 0));
        startAt(at(14, 20, 0));
        ticks(1);
        ASSERT_TRUE(modes_->lineHeld());
        fake_.log.clear();
    }
};

TEST_F(Answering, ShortRingBurstResetsTheCountAndReopensTheLine) {
    waitOnLine(3);
    modes_->ring();
    clock_.advance(4s);
    modes_->ring();
    EXPECT_EQ(modes_->ringCount(), 2);
    ticks(5);  // 5 s after the last ring: the gap is not over
    EXPECT_EQ(modes_->ringCount(), 2);
    EXPECT_FALSE(fake_.has("closeLine"));
    ticks(3);  // 7 s after the last ring: closed
    EXPECT_EQ(modes_->ringCount(), 0);
    EXPECT_EQ(fake_.log.back(), "closeLine");
    EXPECT_FALSE(modes_->lineHeld());
    ticks(1);  // a second later: reopened
    EXPECT_EQ(fake_.log.back(), "status WAITING FOR CALL ...");
    EXPECT_EQ(fake_.count("openLine"), 1);
    EXPECT_TRUE(modes_->lineHeld());
    EXPECT_FALSE(fake_.has("answer"));
}

TEST_F(Answering, TheSetRingStartsExactlyOneAnswer) {
    waitOnLine(3);
    modes_->ring();
    modes_->ring();
    EXPECT_FALSE(fake_.has("answer"));
    EXPECT_EQ(fake_.count("status RING"), 2);
    modes_->ring();
    EXPECT_EQ(fake_.count("answer"), 1);
    // The same call keeps ringing until the modem has it: no second answer, nothing counted.
    modes_->ring();
    modes_->ring();
    modes_->ring();
    ticks(2);
    EXPECT_EQ(fake_.count("answer"), 1);
    EXPECT_EQ(modes_->ringCount(), 0);
}

TEST_F(Answering, RingsDuringASessionAreNotCounted) {
    waitOnLine(2);
    fake_.busy = true;  // the user dialled out
    ticks(1);
    for (int i = 0; i < 5; ++i)
        modes_->ring();
    EXPECT_FALSE(fake_.has("answer"));
    endSession();
    ticks(1);  // the line is watched again, the count from zero
    EXPECT_TRUE(modes_->lineHeld());
    modes_->ring();
    EXPECT_FALSE(fake_.has("answer"));
    modes_->ring();
    EXPECT_EQ(fake_.count("answer"), 1);
}

TEST_F(Answering, PeriodMomentsTakenWhole) {
    struct Case {
        const char* what;
        LocalDateTime begin, end, now;
        bool waits;  // the line is held on the first tick
        bool ends;   // the period ends on the first tick
    };
    const Case cases[] = {
        {"inside, across midnight", at(14, 18, 0), at(15, 8, 0), at(15, 0, 30), true, false},
        {"restart at 01:00 in 18:00-08:00", at(14, 18, 0), at(15, 8, 0), at(15, 1, 0), true, false},
        {"before the begin", at(14, 18, 0), at(15, 8, 0), at(14, 17, 59), false, false},
        {"the end, to the minute", at(14, 18, 0), at(15, 8, 0), at(15, 8, 0), false, true},
        {"end Mon 18:00 checked Tue 10:00", at(14, 8, 0), at(14, 18, 0), at(15, 10, 0), false,
         true},
        {"end at 08:00 checked later at 09:00 next year", at(31, 18, 0), at(1, 8, 0, 1, 2027),
         at(1, 9, 0, 1, 2027), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_ = {};
        setPeriod(c.begin, c.end);
        startAt(c.now);
        ticks(1);
        EXPECT_EQ(modes_->lineHeld(), c.waits);
        EXPECT_EQ(fake_.has("answeringEnded"), c.ends);
        EXPECT_EQ(modes_->answeringArmed(), !c.ends);
    }
}

TEST_F(Answering, EndingStoresOffAndClosesThePort) {
    ASSERT_TRUE(settings_.set(s::ADServerOn, 1).ok());
    ASSERT_TRUE(settings_.set(s::ServerNextCheck, at(15, 9, 0)).ok());
    setPeriod(at(14, 18, 0), at(15, 8, 0));
    startAt(at(15, 7, 59));
    ticks(1);
    fake_.log.clear();
    ticks(60);
    EXPECT_EQ(fake_.log, (std::vector<std::string>{"closeLine", "lampsOff", "status PORT CLOSED",
                                                   "sound Complete.wav", "answeringEnded"}));
    EXPECT_FALSE(settings_.get(s::ARMOn));
    EXPECT_EQ(settings_.file().value("MODEM", "GetEDate"), "0");
    EXPECT_EQ(settings_.file().value("MODEM", "GetBTime"), "0");
    EXPECT_EQ(settings_.get(s::ADServerOn), 0);
    EXPECT_EQ(settings_.file().value("SERVER", "CheckConnectionCheckDate"), "0");
    ticks(5);
    EXPECT_EQ(fake_.count("answeringEnded"), 1);
}

TEST_F(Answering, TheEndWaitsForAnyRunningSession) {
    for (const char* session : {"a reception", "a transmission"}) {
        SCOPED_TRACE(session);
        fake_ = {};
        setPeriod(at(14, 18, 0), at(15, 8, 0));
        startAt(at(15, 7, 58));
        ticks(1);
        fake_.busy = true;  // a session (answered call or scheduled send) runs past 08:00
        ticks(300);
        EXPECT_FALSE(fake_.has("answeringEnded"));
        EXPECT_FALSE(fake_.has("endIdleWait"));
        endSession();
        ticks(1);
        EXPECT_TRUE(fake_.has("answeringEnded"));
        EXPECT_FALSE(modes_->lineHeld());
    }
}

TEST_F(Answering, ALineThatWillNotOpenIsRetriedEachTick) {
    setPeriod(at(14, 18, 0), at(15, 8, 0));
    fake_.lineOpens = false;
    startAt(at(14, 19, 0));
    ticks(3);
    EXPECT_EQ(fake_.count("openLine failed"), 3);
    EXPECT_EQ(fake_.count("red TAPI ERROR"), 1);
    EXPECT_TRUE(modes_->answeringArmed());
    EXPECT_TRUE(settings_.get(s::ARMOn));
    fake_.lineOpens = true;
    ticks(1);
    EXPECT_TRUE(modes_->lineHeld());
    EXPECT_TRUE(fake_.has("status WAITING FOR CALL ..."));
}

TEST_F(Answering, APeriodThatCannotBeUsedIsRefusedOnce) {
    struct Case {
        const char* what;
        const char* endDate;
        const char* said;
    };
    for (const Case& c :
         {Case{"end before begin", "14.12.2026", "red ANSWERING PERIOD ENDS BEFORE IT BEGINS"},
          Case{"unreadable end", "31.02.2026", "red ANSWERING PERIOD NOT SET"}}) {
        SCOPED_TRACE(c.what);
        fake_ = {};
        setPeriod(at(14, 18, 0), at(14, 8, 0));
        ASSERT_TRUE(settings_.file().write("MODEM", "GetEDate", c.endDate).ok());
        startAt(at(14, 12, 0));
        ticks(3);
        EXPECT_EQ(fake_.log, std::vector<std::string>{c.said});
        EXPECT_FALSE(modes_->answeringArmed());
    }
}

TEST_F(Answering, ASessionDuringTheWaitThenTheLineIsWatchedAgain) {
    waitOnLine(2);
    fake_.busy = true;  // Dial or Start takes the line
    ticks(3);
    EXPECT_FALSE(modes_->lineHeld());
    EXPECT_FALSE(fake_.has("openLine"));
    endSession();
    ticks(1);
    EXPECT_EQ(fake_.count("openLine"), 1);
    EXPECT_TRUE(modes_->lineHeld());
}

TEST_F(Answering, SerialPortWaitIsResumedAfterEverySession) {
    ASSERT_TRUE(settings_.set(s::TAPICOM, 1).ok());
    setPeriod(at(14, 18, 0), at(15, 8, 0));
    startAt(at(14, 20, 0));
    ticks(1);
    EXPECT_EQ(fake_.count("serialWait"), 1);
    ticks(10);  // the wait runs: nothing more
    EXPECT_EQ(fake_.count("serialWait"), 1);
    endSession();  // a call came and was received, or the modem went away
    ticks(1);
    EXPECT_EQ(fake_.count("serialWait"), 2);
    EXPECT_FALSE(fake_.has("openLine"));
}

}  // namespace
}  // namespace pelmar::console

namespace pelmar::console {
namespace {

TEST(WaitEnd, CommandLineMoments) {
    const LocalDateTime now{2026, 12, 31, 20, 0, 0};
    struct Case {
        const char* text;
        std::optional<LocalDateTime> end;
    };
    for (const Case& c : {
             Case{"22:30", LocalDateTime{2026, 12, 31, 22, 30, 0}},
             Case{"08:00", LocalDateTime{2027, 1, 1, 8, 0, 0}},  // past today: tomorrow
             Case{"20:00", LocalDateTime{2027, 1, 1, 20, 0, 0}},
             Case{"01.01.2027 08:00", LocalDateTime{2027, 1, 1, 8, 0, 0}},
             Case{"01-02-2027 08:00", LocalDateTime{2027, 1, 2, 8, 0, 0}},
             Case{"30.12.2026 08:00", LocalDateTime{2026, 12, 30, 8, 0, 0}},  // past: caller's call
             Case{"tomorrow", std::nullopt},
             Case{"24:00", std::nullopt},
             Case{"31.02.2027 08:00", std::nullopt},
             Case{"", std::nullopt},
         })
        EXPECT_EQ(waitEndOf(c.text, now), c.end) << c.text;
}

}  // namespace
}  // namespace pelmar::console
