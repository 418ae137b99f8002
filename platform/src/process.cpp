/*
 * Starts child programs with the current environment, found through PATH, and waits for them with
 * a timeout by polling.
 */
#include "pelmar/platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "pelmar/platform/status.h"

extern char** environ;

namespace pelmar {

std::optional<pid_t> startProcess(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) {
        if (error) *error = "No program to start";
        return std::nullopt;
    }
    std::vector<char*> args;
    // posix_spawnp does not modify the strings, so the const_cast only fits its signature; argv
    // must outlive the call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns its error number rather than setting errno.
        if (error) *error = errnoMessage("Cannot start " + argv[0], rc);
        return std::nullopt;
    }
    return pid;
}

std::optional<int> waitProcess(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child killed by a signal reports 128 plus its number, so SIGKILL gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return std::nullopt;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        // Polls at 1, 2, 4 ms and so on, capped at 50 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

std::optional<int> runProcess(const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout, std::string* error) {
    auto pid = startProcess(argv, error);
    if (!pid) return std::nullopt;
    auto status = waitProcess(*pid, timeout);
    // On timeout, or a failed wait, the child is killed and reaped so it does not stay a zombie.
    if (!status) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, nullptr, 0);
        if (error) *error = argv[0] + " did not finish in time";
    }
    return status;
}

}  // namespace pelmar
