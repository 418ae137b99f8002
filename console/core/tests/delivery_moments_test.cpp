// The delivery server's moments: the next check one interval on with every roll-over, stored
// in either date form, one cycle per moment and only on an idle wait, the line checked after.
#include "pelmar/console/delivery_moments.h"

#include <atomic>
#include <thread>

#include "automatic_fixture.h"

namespace pelmar::console {
namespace {

using namespace std::chrono_literals;
using testing_support::at;
namespace s = pelmar::setting;

// The cases show these intervals by index: 0 is +5 min, 1 is +10, 2 is +30, 3 is 1 h, 4 is 2 h, 5
// is 3 h, 6 is 6 h, 7 is 12 h and 8 is 24 h. For example, 31.12.2026 23:58 with index 0 gives
// 00:03 on 1.1.2027. 28 February rolls to 29 February in 2024 but to 1 March in 2023.
TEST(DeliveryMoments, NextMomentRollsOverDaysMonthsAndYears) {
    struct Case {
        LocalDateTime from;
        int index;
        LocalDateTime next;
    };
    const Case cases[] = {
        {{2026, 12, 31, 23, 58, 0}, 0, {2027, 1, 1, 0, 3, 0}},
        {{2026, 12, 31, 23, 58, 0}, 1, {2027, 1, 1, 0, 8, 0}},
        {{2026, 12, 31, 23, 58, 0}, 2, {2027, 1, 1, 0, 28, 0}},
        {{2026, 12, 31, 23, 58, 0}, 3, {2027, 1, 1, 0, 58, 0}},
        {{2026, 12, 31, 23, 58, 0}, 4, {2027, 1, 1, 1, 58, 0}},
        {{2026, 12, 31, 23, 58, 0}, 5, {2027, 1, 1, 2, 58, 0}},
        {{2026, 12, 31, 23, 58, 0}, 6, {2027, 1, 1, 5, 58, 0}},
        {{2026, 12, 31, 23, 58, 0}, 7, {2027, 1, 1, 11, 58, 0}},
        {{2026, 12, 31, 23, 58, 0}, 8, {2027, 1, 1, 23, 58, 0}},
        {{2023, 2, 28, 23, 58, 0}, 8, {2023, 3, 1, 23, 58, 0}},
        {{2023, 2, 28, 23, 58, 0}, 0, {2023, 3, 1, 0, 3, 0}},
        {{2024, 2, 28, 23, 58, 0}, 8, {2024, 2, 29, 23, 58, 0}},
        {{2024, 2, 28, 23, 58, 0}, 0, {2024, 2, 29, 0, 3, 0}},
        {{2024, 2, 28, 23, 58, 41}, 0, {2024, 2, 29, 0, 3, 0}},  // kept to the minute
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextDeliveryMoment(c.from, c.index), c.next)
            << c.from.day << "." << c.from.month << "." << c.from.year << " #" << c.index;
}

// Runs the delivery tests on the shared automatic-mode fixture.
class Delivery : public testing_support::AutomaticTest {};

// For each date form, switching on at 31.12 23:58 with index 2 stores the begin and next dates in
// that form. The next check is 00:28 on the 1st, and it is due from that minute and not before.
// Switching off writes "0" into the stored moments.
TEST_F(Delivery, StoredInEitherDateFormAndSwitchedOff) {
    struct Case {
        const char* format;
        const char* beginDate;
        const char* nextDate;
    };
    for (const Case& c : {Case{"dd.mm.yyyy", "31.12.2026", "01.01.2027"},
                          Case{"mm-dd-yyyy", "12-31-2026", "01-01-2027"}}) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(settings_.set(s::DateFormat, c.format).ok());
        ASSERT_TRUE(settings_.set(s::CheckConnectionTime, 2).ok());
        // The settings must be written before switching on, because the stored dates take their
        // form from DateFormat and their moment from CheckConnectionTime.
        ASSERT_TRUE(switchDeliveryServer(settings_, true, at(31, 23, 58)).ok());
        EXPECT_EQ(settings_.get(s::ADServerOn), 1);
        EXPECT_EQ(settings_.file().value("SERVER", "CheckConnectionBeginDate"), c.beginDate);
        EXPECT_EQ(settings_.file().value("SERVER", "CheckConnectionCheckDate"), c.nextDate);
        EXPECT_EQ(settings_.get(s::ServerNextCheck), at(1, 0, 28, 1, 2027));
        EXPECT_FALSE(deliveryCheckDue(settings_, at(1, 0, 27, 1, 2027)));
        EXPECT_TRUE(deliveryCheckDue(settings_, at(1, 0, 28, 1, 2027)));
        ASSERT_TRUE(switchDeliveryServer(settings_, false, at(31, 23, 58)).ok());
        EXPECT_EQ(settings_.file().value("SERVER", "CheckConnectionCheckDate"), "0");
        EXPECT_EQ(settings_.file().value("SERVER", "CheckConnectionBeginTime"), "0");
        EXPECT_FALSE(deliveryCheckDue(settings_, at(2, 0, 0, 1, 2027)));
    }
}

// Each case first sets the server on or off directly, then presses the key at 10:00. Switching on
// needs the server installed and answering armed. Switching off needs neither, and it clears the
// next check.
TEST_F(Delivery, TheKeySwitchesOnlyAnInstalledServerInsideTheAnsweringPeriod) {
    struct Case {
        const char* what;
        bool on, installed, armed;
        DeliveryKey result;
        int storedOn;
    };
    for (const Case& c : {
             Case{"not installed", false, false, true, DeliveryKey::notInstalled, 0},
             Case{"answering off", false, true, false, DeliveryKey::needsAnswering, 0},
             Case{"switched on", false, true, true, DeliveryKey::switchedOn, 1},
             Case{"on, then uninstalled: still switched off", true, false, false,
                  DeliveryKey::switchedOff, 0},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(switchDeliveryServer(settings_, c.on, at(13, 9, 0)).ok());
        EXPECT_EQ(pressDeliveryServerKey(settings_, c.installed, c.armed, at(13, 10, 0)), c.result);
        EXPECT_EQ(settings_.get(s::ADServerOn), c.storedOn);
        if (c.result == DeliveryKey::switchedOn) {
            EXPECT_EQ(settings_.get(s::ServerBegin), at(13, 10, 0));  // the moments stored too
        } else if (c.storedOn == 0) {
            EXPECT_FALSE(settings_.get(s::ServerNextCheck));
        }
    }
}

// Answering runs from 08:00 to 18:00 with a five-minute interval switched on at 09:55, so a check
// falls due at 10:00. A ring just before it holds the check until the ring gap closes the line.
// The line is then reopened and exactly one cycle starts.
TEST_F(Delivery, OneCyclePerMomentOnlyOnAnIdleWait) {
    setPeriod(at(13, 8, 0), at(13, 18, 0));
    ASSERT_TRUE(settings_.set(s::CheckConnectionTime, 0).ok());  // every 5 minutes
    ASSERT_TRUE(switchDeliveryServer(settings_, true, at(13, 9, 55)).ok());
    ASSERT_TRUE(settings_.set(s::WaitCalls, 3).ok());
    startAt({2026, 12, 13, 9, 59, 55});
    ticks(1);
    ASSERT_TRUE(modes_->lineHeld());
    // A pending ring counts as activity on the line, so the due check is held back rather than
    // taking the line from the caller.
    modes_->ring();  // a call is coming in at 10:00: the check waits for it
    ticks(7);
    EXPECT_FALSE(fake_.has("delivery"));
    ticks(3);  // the caller gave up; the line is reopened and the check runs
    EXPECT_EQ(fake_.count("delivery"), 1);
    EXPECT_TRUE(modes_->deliveryRunning());
    // Moved from the moment the cycle began, whatever the cycle does.
    EXPECT_EQ(settings_.get(s::ServerNextCheck), at(13, 10, 5));
    ticks(10);  // the cycle holds the modem: nothing else happens
    EXPECT_EQ(fake_.count("delivery"), 1);
    // While a cycle holds the modem, rings are not counted.
    modes_->ring();
    EXPECT_EQ(modes_->ringCount(), 0);

    // After the cycle ends, the line is opened again on each tick until it works, and the error is
    // shown only once.
    fake_.lineOpens = false;
    modes_->deliveryEnded();
    ticks(2);  // the line is checked after the cycle and retried
    EXPECT_EQ(fake_.count("openLine failed"), 2);
    EXPECT_EQ(fake_.count("red TAPI ERROR"), 1);
    fake_.lineOpens = true;
    ticks(1);
    EXPECT_TRUE(modes_->lineHeld());
    EXPECT_EQ(fake_.count("delivery"), 1);  // not again before 10:05
}

// A missing cycle is logged once and the moment is still moved to 10:05, so the check does not
// repeat on every tick. The line is then held as usual.
TEST_F(Delivery, NotInstalledStillMovesTheMoment) {
    setPeriod(at(13, 8, 0), at(13, 18, 0));
    ASSERT_TRUE(switchDeliveryServer(settings_, true, at(13, 9, 0)).ok());
    fake_.deliveryInstalled = false;
    startAt(at(13, 10, 0));
    ticks(3);
    EXPECT_EQ(fake_.count("delivery missing"), 1);
    EXPECT_EQ(settings_.get(s::ServerNextCheck), at(13, 10, 5));
    EXPECT_TRUE(modes_->lineHeld());
}

// With the serial port option on, a due check asks a running idle wait to end. After that session
// ends unjournalled, the cycle runs, and when the cycle ends the serial wait is started again.
TEST_F(Delivery, ASerialWaitYieldsForTheCheck) {
    ASSERT_TRUE(settings_.set(s::TAPICOM, 1).ok());
    setPeriod(at(13, 8, 0), at(13, 18, 0));
    ASSERT_TRUE(switchDeliveryServer(settings_, true, at(13, 9, 50)).ok());
    startAt(at(13, 10, 0));
    // busy and idleWait together make idleSerialWait() true, as if the wait had started before the
    // modes did.
    fake_.busy = fake_.idleWait = true;  // the wait already runs
    ticks(1);
    EXPECT_TRUE(fake_.has("endIdleWait"));
    endSession(false);
    ticks(1);
    EXPECT_EQ(fake_.count("delivery"), 1);
    modes_->deliveryEnded();
    ticks(1);
    EXPECT_EQ(fake_.count("serialWait"), 1);
}

// A cycle that records what it did with the console.
class RecordingCycle : public DeliveryCycle {
  public:
    // Uses the context in a fixed order: show the number, release the line, send, wait until
    // expired, then take the line back. The flags let the test thread follow its progress.
    void run(DeliveryContext& context) override {
        context.showNumber("123");
        context.releaseLine();
        sent = context.sendFax("/x.pmx", "123");
        working = true;
        // The loop ends only when expired() reports true. The run test below expects this to
        // happen once its manual clock passes 30 seconds.
        while (!context.expired())
            std::this_thread::sleep_for(1ms);
        context.takeLine();
        returned = true;
    }
    // The flags are atomic because the cycle runs on its own thread while the test reads them.
    std::atomic<bool> sent{false};
    std::atomic<bool> working{false};  // done with the console, waiting for its time
    std::atomic<bool> returned{false};
};

// Logs every call in order; expired() always reports false, and takeLine and sendFax always
// succeed.
class RecordingContext : public DeliveryContext {
  public:
    explicit RecordingContext(std::vector<std::string>& log) : log_(log) {}
    void releaseLine() override { log_.push_back("release"); }
    bool takeLine() override {
        log_.push_back("take");
        return true;
    }
    bool sendFax(const std::string& path, const std::string& number) override {
        log_.push_back("send " + path + " " + number);
        return true;
    }
    void showNumber(const std::string& number) override { log_.push_back("show " + number); }
    bool expired() const override { return false; }

  private:
    std::vector<std::string>& log_;
};

// The run starts the cycle on its own thread as soon as it is built. The test waits for the cycle
// to reach its wait, checks that the run is neither finished nor overdue, then moves the manual
// clock 30 seconds. Both flags must then turn true, with the context calls logged in the cycle's
// order.
TEST(DeliveryRunTest, TheCycleRunsOnItsOwnThreadUntilItsTimeIsUp) {
    ManualClock clock;
    auto cycle = std::make_shared<RecordingCycle>();
    std::vector<std::string> log;
    DeliveryRun run(cycle, std::make_unique<RecordingContext>(log), clock, 30s);
    // Real time caps both waits at 10 seconds, so a stuck thread fails the test instead of hanging
    // it.
    auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!cycle->working && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(run.finished());
    EXPECT_FALSE(run.overdue());
    clock.advance(30s);
    while (!run.finished() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(run.finished());
    EXPECT_TRUE(run.overdue());
    EXPECT_TRUE(cycle->sent);
    EXPECT_EQ(log, (std::vector<std::string>{"show 123", "release", "send /x.pmx 123", "take"}));
}

// The registry starts empty and returns the very pointer registered.
TEST(DeliveryRunTest, RegisteredCycleIsTheOneRun) {
    EXPECT_EQ(registeredDeliveryCycle(), nullptr);
    auto cycle = std::make_shared<RecordingCycle>();
    registerDeliveryCycle(cycle);
    EXPECT_EQ(registeredDeliveryCycle(), cycle);
    // The registry is reset to nullptr so later tests again find it empty.
    registerDeliveryCycle(nullptr);
}

}  // namespace
}  // namespace pelmar::console
