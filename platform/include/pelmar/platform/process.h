// Starting other programs: always with an argument list, never through a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace pelmar {

// Starts argv[0] (looked up in PATH when it has no "/") with the given arguments.
// Returns the process id, or nothing with the reason in *error.
std::optional<pid_t> startProcess(const std::vector<std::string>& argv, std::string* error);

// Waits for a started process. Returns its exit status (128 + signal when killed), or nothing
// when it is still running at the deadline (it is left running).
std::optional<int> waitProcess(pid_t pid, std::chrono::milliseconds timeout);

// Starts a program and waits for it; nothing when it could not start or ran past the limit
// (it is then killed).
std::optional<int> runProcess(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, std::string* error);

}  // namespace pelmar
