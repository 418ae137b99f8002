// Starting another program of the suite (or any program) and keeping track of it: by argument
// list, never through a shell, and always reaped, so no program it starts is left a zombie.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmar {

// A started program. When the handle goes away with the program still running, a background
// waiter reaps it when it ends.
class LaunchedApp {
  public:
    explicit LaunchedApp(pid_t pid) : pid_(pid) {}
    LaunchedApp(LaunchedApp&& other) noexcept;
    LaunchedApp& operator=(LaunchedApp&& other) noexcept;
    LaunchedApp(const LaunchedApp&) = delete;
    LaunchedApp& operator=(const LaunchedApp&) = delete;
    ~LaunchedApp();

    pid_t pid() const { return pid_; }
    // Its exit status once it has ended (128 + signal when killed).
    std::optional<int> exitStatus() const { return status_; }
    // Waits up to the timeout; the exit status when it ended.
    std::optional<int> wait(std::chrono::milliseconds timeout);

  private:
    void release();
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Starts argv[0] (looked up in PATH) with its arguments as they are (blanks, ";" and quotes
// reach the program untouched) and waits until it ends or `wait` has passed. Nothing, with the
// reason in *error, when it cannot be started.
std::optional<LaunchedApp> launchApp(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds wait, std::string* error);

}  // namespace pelmar
