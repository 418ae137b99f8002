/*
 * SystemClock reads the real steady and local time; ManualClock holds both behind a mutex so tests
 * can set or advance them from any thread. processClock returns whichever clock setProcessClock
 * last installed, the system one by default.
 */
#include "pelmar/platform/clock.h"

#include <atomic>
#include <ctime>

#include "pelmar/platform/date_text.h"

namespace pelmar {

Clock::SteadyTime SystemClock::steadyNow() const { return std::chrono::steady_clock::now(); }

LocalDateTime SystemClock::localNow() const {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

ManualClock::ManualClock(LocalDateTime start) : steady_(SteadyTime{}), local_(start) {}

Clock::SteadyTime ManualClock::steadyNow() const {
    std::lock_guard lock(mutex_);
    return steady_;
}

LocalDateTime ManualClock::localNow() const {
    std::lock_guard lock(mutex_);
    return local_;
}

void ManualClock::setLocal(const LocalDateTime& moment) {
    std::lock_guard lock(mutex_);
    local_ = moment;
}

void ManualClock::advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex_);
    steady_ += by;
    // Stepping through whole seconds leaves any carry into minutes, days or months to the two
    // conversion helpers.
    long long total = secondsSinceEpoch(local_) + by.count();
    local_ = dateTimeFromSeconds(total);
}

namespace {
SystemClock systemClockInstance;
std::atomic<Clock*> currentClock{&systemClockInstance};
}  // namespace

Clock& processClock() { return *currentClock.load(); }

// The clock is not owned and must outlive its use; null restores the system clock.
void setProcessClock(Clock* clock) {
    currentClock.store(clock ? clock : &systemClockInstance);
}

}  // namespace pelmar
