// The scheduler's turn: look at the work once, act when something is due and the modem's port
// is free, and say when to look again. Without a display (headless) it runs the due tasks
// itself and waits on; with one it starts the console and ends once the console runs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pelmar/platform/clock.h"
#include "pelmar/scheduler/next_due.h"
#include "pelmar/scheduler/waiter.h"

namespace pelmar::scheduler {

enum class SchedulerMode {
    Headless,  // runs due tasks itself; no answering watch; idle while the console runs
    Console,   // starts the console for due tasks and the answering start, then ends
};

// What the scheduler says about its waiting (the tray's tip, or a line for the log).
enum class SchedulerNote {
    Waiting,         // nothing due yet
    PortBusy,        // something is due and another program holds the modem's port
    StartFailed,     // the console did not start or did not take its mark
    ListDamaged,     // "Tl.dat" is damaged and left as it is
    ConsoleRunning,  // the console does the work
};

class SchedulerHost {
  public:
    virtual ~SchedulerHost() = default;
    virtual bool consoleRunning() = 0;
    // The process holding the modem's port by its lock files; nothing when free, and nothing
    // for a port that does not exist (absent is not busy).
    virtual std::optional<long> portHolder() = 0;
    // Headless: runs the due tasks and returns when that run ends. Console: starts the console
    // and returns true once it holds its mark.
    virtual bool startWork(DueWhat what) = 0;
    virtual void tell(SchedulerNote note) = 0;
};

// How long a due task waits before a busy port or a failed start is looked at again (a
// port's lock file going, or a changed list, wakes it sooner).
inline constexpr long long kRetrySeconds = 60;

class SchedulerLoop {
  public:
    using WorkReader = std::function<Work()>;

    SchedulerLoop(SchedulerMode mode, const Clock& clock, SchedulerHost& host, WorkReader read);

    struct Step {
        bool finished = false;
        std::optional<long long> wakeAt;  // local seconds; nothing: only a change wakes it
        bool portBusy = false;            // a due task waits for the modem's port
    };
    // One look at the work.
    Step step();
    // Steps and waits until finished or the waiter stops; the exit code (0).
    int run(Waiter& waiter);

  private:
    void tellOnce(SchedulerNote note);

    SchedulerMode mode_;
    const Clock& clock_;
    SchedulerHost& host_;
    WorkReader read_;
    std::optional<long long> retryAt_;
    std::optional<std::string> retriedTask_;  // the first task when the last run left it
    std::optional<SchedulerNote> told_;
};

}  // namespace pelmar::scheduler
