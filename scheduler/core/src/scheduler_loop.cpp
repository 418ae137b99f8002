#include "pelmar/scheduler/scheduler_loop.h"

#include "pelmar/platform/date_text.h"

namespace pelmar::scheduler {

using records::FirstTask;

SchedulerLoop::SchedulerLoop(SchedulerMode mode, const Clock& clock, SchedulerHost& host,
                             WorkReader read)
    : mode_(mode), clock_(clock), host_(host), read_(std::move(read)) {}

void SchedulerLoop::tellOnce(SchedulerNote note) {
    if (told_ != note)
        host_.tell(note);
    told_ = note;
}

SchedulerLoop::Step SchedulerLoop::step() {
    const long long now = secondsSinceEpoch(clock_.localNow());
    if (host_.consoleRunning()) {
        if (mode_ == SchedulerMode::Console)
            return {true, std::nullopt};
        // Its end shows as its mark file closed; the minute is a backstop.
        tellOnce(SchedulerNote::ConsoleRunning);
        return {false, now + kRetrySeconds};
    }
    Work work = read_();
    if (work.list.state == FirstTask::State::Damaged ||
        work.list.state == FirstTask::State::Unreadable)
        tellOnce(SchedulerNote::ListDamaged);
    NextDue next = nextDue(work, clock_.localNow(), mode_ == SchedulerMode::Console);
    if (next.what == DueWhat::Nothing || next.at > now) {
        retryAt_.reset();
        if (work.list.state != FirstTask::State::Damaged &&
            work.list.state != FirstTask::State::Unreadable)
            tellOnce(SchedulerNote::Waiting);
        if (next.what == DueWhat::Nothing)
            return {};
        return {false, next.at};
    }
    // Due. A run that left the same first task behind (a modem that fails) is not repeated
    // before the minute is up; a changed list is looked at at once.
    std::optional<std::string> first;
    if (work.list.state == FirstTask::State::Present)
        first = work.list.record;
    if (retryAt_ && now < *retryAt_ && (retriedTask_ == first || next.what != DueWhat::Task))
        return {false, *retryAt_};
    retryAt_.reset();
    if (host_.portHolder()) {
        // Its lock file going wakes the waiter; the minute is a backstop.
        tellOnce(SchedulerNote::PortBusy);
        return {false, now + kRetrySeconds, true};
    }
    told_.reset();
    bool started = host_.startWork(next.what);
    if (mode_ == SchedulerMode::Console) {
        if (started)
            return {true, std::nullopt};
        tellOnce(SchedulerNote::StartFailed);
        retryAt_ = secondsSinceEpoch(clock_.localNow()) + kRetrySeconds;
        retriedTask_ = first;
        return {false, *retryAt_};
    }
    // Headless: the run took what it could; whatever it left is looked at again.
    Work after = read_();
    std::optional<std::string> left;
    if (after.list.state == FirstTask::State::Present)
        left = after.list.record;
    if (left && left == first) {
        retryAt_ = secondsSinceEpoch(clock_.localNow()) + kRetrySeconds;
        retriedTask_ = first;
        return {false, *retryAt_};
    }
    return {false, now};
}

int SchedulerLoop::run(Waiter& waiter) {
    while (true) {
        Step s = step();
        if (s.finished)
            return 0;
        if (s.wakeAt && *s.wakeAt <= secondsSinceEpoch(clock_.localNow()) && !retryAt_)
            continue;
        waiter.watchPortLocks(s.portBusy);
        if (waiter.wait(s.wakeAt) == Waiter::Wake::Stop)
            return 0;
    }
}

}  // namespace pelmar::scheduler
