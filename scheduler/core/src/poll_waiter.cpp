#include <poll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include "pelmar/platform/date_text.h"
#include "pelmar/scheduler/waiter.h"

namespace pelmar::scheduler {

namespace {

// The timer fires this far past the second: the seconds the clock reports come from a coarse
// clock (time()) that can lag the timer's clock by a tick, and the moment must have come for
// the reader too when it wakes.
constexpr long kPastTheSecondNs = 20'000'000;

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// The wall-clock instant of a local moment (the zone's rules, summer time included).
std::time_t wallTimeOf(long long localSeconds) {
    LocalDateTime moment = dateTimeFromSeconds(localSeconds);
    std::tm parts{};
    parts.tm_year = moment.year - 1900;
    parts.tm_mon = moment.month - 1;
    parts.tm_mday = moment.day;
    parts.tm_hour = moment.hour;
    parts.tm_min = moment.minute;
    parts.tm_sec = moment.second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

void drain(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

PollWaiter::PollWaiter(const std::vector<std::filesystem::path>& folders,
                       std::vector<std::filesystem::path> portLockFolders)
    : lockFolders_(std::move(portLockFolders)) {
    timer_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0)
        for (const std::filesystem::path& folder : folders)
            ::inotify_add_watch(watch_, folder.c_str(), kFolderEvents);
}

void PollWaiter::watchPortLocks(bool on) {
    if (watch_ < 0 || on == !lockWatches_.empty())
        return;
    if (!on) {
        for (int w : lockWatches_)
            ::inotify_rm_watch(watch_, w);
        lockWatches_.clear();
        return;
    }
    for (const std::filesystem::path& folder : lockFolders_)
        if (int w = ::inotify_add_watch(watch_, folder.c_str(), IN_DELETE | IN_MOVED_FROM); w >= 0)
            lockWatches_.push_back(w);
}

PollWaiter::~PollWaiter() {
    if (timer_ >= 0)
        ::close(timer_);
    if (watch_ >= 0)
        ::close(watch_);
}

Waiter::Wake PollWaiter::wait(std::optional<long long> until) {
    itimerspec timer{};
    if (until) {
        timer.it_value.tv_sec = wallTimeOf(*until);
        if (timer.it_value.tv_sec <= 0)
            timer.it_value.tv_sec = 1;  // long past: at once (0 would disarm the timer)
        timer.it_value.tv_nsec = kPastTheSecondNs;
    }
    if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timer, nullptr) != 0)
        return Wake::Stop;
    pollfd fds[2] = {{timer_, POLLIN, 0}, {watch_, POLLIN, 0}};
    while (true) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        ++wakeUps_;
        if (ready < 0)
            return Wake::Stop;
        break;
    }
    if (fds[1].revents & POLLIN) {
        drain(watch_);
        return Wake::Changed;
    }
    std::uint64_t expirations = 0;
    if (::read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED)
        return Wake::Changed;  // the clock was set: the moment is computed again
    return Wake::Moment;
}

}  // namespace pelmar::scheduler
