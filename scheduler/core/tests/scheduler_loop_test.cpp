// The scheduler's loop over a manual clock and a waiter that jumps the clock to each wake-up:
// how often it wakes, when it acts, and what it does while the port is busy or a start fails.
#include "pelmar/scheduler/scheduler_loop.h"

#include <gtest/gtest.h>

#include "pelmar/platform/date_text.h"
#include "pelmar/records/task_record.h"

namespace pelmar::scheduler {
namespace {

std::string taskRecord(std::string_view number, std::string_view date, std::string_view time) {
    records::TaskRecord task;
    task.number = number;
    task.date = date;
    task.time = time;
    return records::encodeTask(task);
}

Work listOf(std::optional<std::string> first,
            records::FirstTask::State state = records::FirstTask::State::Present) {
    Work work;
    work.list.state = first ? state : records::FirstTask::State::Missing;
    if (first)
        work.list.record = *first;
    return work;
}

class FakeHost : public SchedulerHost {
  public:
    bool consoleRunning() override { return console; }
    std::optional<long> portHolder() override { return holder; }
    bool startWork(DueWhat what) override {
        started.push_back(what);
        if (onStart)
            onStart();
        return startSucceeds;
    }
    void tell(SchedulerNote note) override { notes.push_back(note); }

    bool console = false;
    std::optional<long> holder;
    bool startSucceeds = true;
    std::function<void()> onStart;
    std::vector<DueWhat> started;
    std::vector<SchedulerNote> notes;
};

// Jumps the clock to the moment asked for and counts the wake-ups; stops at the horizon.
class JumpingWaiter : public Waiter {
  public:
    JumpingWaiter(ManualClock& clock, long long horizon) : clock_(clock), horizon_(horizon) {}
    Wake wait(std::optional<long long> until) override {
        ++wakeUps;
        if (!until || *until > horizon_) {
            clock_.setLocal(dateTimeFromSeconds(horizon_));
            return Wake::Stop;
        }
        if (*until > secondsSinceEpoch(clock_.localNow()))
            clock_.setLocal(dateTimeFromSeconds(*until));
        return Wake::Moment;
    }
    int wakeUps = 0;

  private:
    ManualClock& clock_;
    long long horizon_;
};

constexpr LocalDateTime kTen{2026, 12, 13, 10, 0, 0};

TEST(SchedulerLoop, TenMinutesOfWaitingForATaskAnHourAwayTakeOneWakeUp) {
    ManualClock clock(kTen);
    FakeHost host;
    SchedulerLoop loop(SchedulerMode::Headless, clock, host,
                       [] { return listOf(taskRecord("1", "13.12.2026", "11:00")); });
    JumpingWaiter waiter(clock, secondsSinceEpoch(kTen) + 600);
    loop.run(waiter);
    EXPECT_EQ(waiter.wakeUps, 1);  // against 600 for a check every second
    EXPECT_TRUE(host.started.empty());
    EXPECT_EQ(host.notes, std::vector<SchedulerNote>{SchedulerNote::Waiting});
}

TEST(SchedulerLoop, ActsOnTheMinuteAndSeesWhatTheRunLeft) {
    ManualClock clock(kTen);
    FakeHost host;
    std::vector<std::string> list{taskRecord("1", "13.12.2026", "10:05"),
                                  taskRecord("2", "13.12.2026", "10:05")};
    host.onStart = [&] {
        EXPECT_EQ(clock.localNow(), (LocalDateTime{2026, 12, 13, 10, 5, 0}));
        list.clear();  // the run took both
    };
    SchedulerLoop loop(SchedulerMode::Headless, clock, host, [&] {
        return listOf(list.empty() ? std::nullopt : std::optional(list.front()));
    });
    JumpingWaiter waiter(clock, secondsSinceEpoch(kTen) + 3600);
    loop.run(waiter);
    EXPECT_EQ(host.started, std::vector<DueWhat>{DueWhat::Task});
    EXPECT_EQ(waiter.wakeUps, 2);  // the task's minute, then nothing left until the horizon
}

TEST(SchedulerLoop, ABusyPortWaitsForItsReleaseAndAFailedRunForAMinute) {
    ManualClock clock(kTen);
    FakeHost host;
    host.holder = 4242;
    std::string task = taskRecord("1", "13.12.2026", "09:00");
    SchedulerLoop loop(SchedulerMode::Headless, clock, host, [&] { return listOf(task); });
    SchedulerLoop::Step s = loop.step();
    EXPECT_TRUE(host.started.empty());
    EXPECT_EQ(s.wakeAt, secondsSinceEpoch(kTen) + kRetrySeconds);  // backstop
    EXPECT_TRUE(s.portBusy);                                       // its lock file going wakes it
    EXPECT_EQ(host.notes.back(), SchedulerNote::PortBusy);

    // The port's lock file goes half a minute later: the task runs at that wake-up.
    host.holder.reset();
    clock.advance(std::chrono::seconds(30));
    s = loop.step();
    EXPECT_EQ(host.started.size(), 1u);
    // The run left the same task (the modem failed before taking it): not again at once.
    EXPECT_EQ(s.wakeAt, secondsSinceEpoch(clock.localNow()) + kRetrySeconds);
    clock.advance(std::chrono::seconds(59));
    loop.step();
    EXPECT_EQ(host.started.size(), 1u);
    clock.advance(std::chrono::seconds(1));
    loop.step();
    EXPECT_EQ(host.started.size(), 2u);
    // A changed list is looked at at once.
    task = taskRecord("2", "13.12.2026", "09:30");
    loop.step();
    EXPECT_EQ(host.started.size(), 3u);
}

TEST(SchedulerLoop, TheClockSteppedBackOrForward) {
    ManualClock clock(kTen);
    FakeHost host;
    SchedulerLoop loop(SchedulerMode::Headless, clock, host,
                       [] { return listOf(taskRecord("1", "13.12.2026", "12:00")); });
    EXPECT_EQ(loop.step().wakeAt, secondsSinceEpoch({2026, 12, 13, 12, 0, 0}));
    clock.setLocal({2026, 12, 13, 9, 0, 0});  // stepped back an hour: still the same moment
    EXPECT_EQ(loop.step().wakeAt, secondsSinceEpoch({2026, 12, 13, 12, 0, 0}));
    EXPECT_TRUE(host.started.empty());
    clock.setLocal({2026, 12, 13, 12, 30, 0});  // stepped past it: at once
    loop.step();
    EXPECT_EQ(host.started.size(), 1u);
}

TEST(SchedulerLoop, TheConsoleModeEndsOnceTheConsoleRuns) {
    ManualClock clock(kTen);
    FakeHost host;
    Work armed;
    armed.answeringOn = true;  // "0"/"0": at once
    SchedulerLoop loop(SchedulerMode::Console, clock, host, [&] { return armed; });
    host.startSucceeds = false;
    SchedulerLoop::Step s = loop.step();
    EXPECT_FALSE(s.finished);  // a failed start is no reason to go
    EXPECT_EQ(host.notes.back(), SchedulerNote::StartFailed);
    EXPECT_EQ(s.wakeAt, secondsSinceEpoch(kTen) + kRetrySeconds);
    clock.advance(std::chrono::seconds(kRetrySeconds));
    host.startSucceeds = true;
    EXPECT_TRUE(loop.step().finished);
    EXPECT_EQ(host.started, (std::vector<DueWhat>{DueWhat::Answering, DueWhat::Answering}));

    FakeHost running;
    running.console = true;
    SchedulerLoop watching(SchedulerMode::Console, clock, running, [&] { return armed; });
    EXPECT_TRUE(watching.step().finished);
    SchedulerLoop headless(SchedulerMode::Headless, clock, running, [&] { return armed; });
    EXPECT_FALSE(headless.step().finished);  // idle while the console runs
    EXPECT_TRUE(running.started.empty());
}

TEST(SchedulerLoop, ADamagedListIsToldOnceAndNothingRuns) {
    ManualClock clock(kTen);
    FakeHost host;
    SchedulerLoop loop(SchedulerMode::Headless, clock, host, [] {
        return listOf(std::string("junk"), records::FirstTask::State::Damaged);
    });
    EXPECT_EQ(loop.step().wakeAt, std::nullopt);
    loop.step();
    EXPECT_EQ(host.notes, std::vector<SchedulerNote>{SchedulerNote::ListDamaged});
    EXPECT_TRUE(host.started.empty());
}

}  // namespace
}  // namespace pelmar::scheduler
