// The clocks the system reads: a steady clock for time limits and a wall clock for dates.
// Tests replace the process-wide clock with a ManualClock to check date and period logic
// without waiting.
#pragma once

#include <chrono>
#include <mutex>

namespace pelmar {

// A local calendar moment, to the second.
struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual SteadyTime steadyNow() const = 0;
    virtual LocalDateTime localNow() const = 0;
};

// The real clocks of the machine (local time zone for dates).
class SystemClock final : public Clock {
public:
    SteadyTime steadyNow() const override;
    LocalDateTime localNow() const override;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(LocalDateTime start = {});

    SteadyTime steadyNow() const override;
    LocalDateTime localNow() const override;

    void setLocal(const LocalDateTime& moment);
    // Moves both clocks forward; the local time rolls over days, months and years.
    void advance(std::chrono::seconds by);

private:
    mutable std::mutex mutex_;
    SteadyTime steady_;
    LocalDateTime local_;
};

// The clock the whole process reads. Defaults to a SystemClock.
Clock& processClock();
// Replaces the process clock (nullptr restores the system clock). The caller keeps ownership.
void setProcessClock(Clock* clock);

}  // namespace pelmar
