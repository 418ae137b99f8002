// How the scheduler sleeps: until a local moment, a change in the folders it watches, or the
// wall clock being set, whichever comes first; nothing ticks in between.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace pelmar::scheduler {

class Waiter {
  public:
    enum class Wake {
        Moment,   // the moment has come
        Changed,  // a watched folder changed, or the clock was set: look again
        Stop,     // the waiting is over (a test's horizon, an error)
    };

    virtual ~Waiter() = default;
    // Waits until the local moment `until` (seconds, as secondsSinceEpoch); without one, only a
    // change ends the wait.
    virtual Wake wait(std::optional<long long> until) = 0;
    // Whether the port lock folders are watched too: only while a due task waits for the port,
    // since other programs' locks come and go there all the time.
    virtual void watchPortLocks(bool) {}
};

// One poll() on a timerfd (wall clock, absolute, cancelled when the clock is set, so a step of
// the clock re-arms it) and an inotify descriptor on the folders (files created, written,
// renamed in or removed).
class PollWaiter final : public Waiter {
  public:
    // Watches the folders that exist (and, when asked, the port lock folders); usable() is
    // false when the descriptors cannot be made.
    PollWaiter(const std::vector<std::filesystem::path>& folders,
               std::vector<std::filesystem::path> portLockFolders = {});
    ~PollWaiter() override;
    PollWaiter(const PollWaiter&) = delete;
    PollWaiter& operator=(const PollWaiter&) = delete;

    bool usable() const { return timer_ >= 0 && watch_ >= 0; }
    Wake wait(std::optional<long long> until) override;
    void watchPortLocks(bool on) override;
    // How many times a wait returned.
    unsigned wakeUps() const { return wakeUps_; }

  private:
    int timer_ = -1;
    int watch_ = -1;
    unsigned wakeUps_ = 0;
    std::vector<std::filesystem::path> lockFolders_;
    std::vector<int> lockWatches_;
};

}  // namespace pelmar::scheduler
