/*
 * Wraps a started child process: LaunchedApp owns one pid and caches its exit status once a wait
 * sees it. On destruction or move-assignment, a child that is still running is handed to a
 * detached thread that reaps it when it ends.
 */
#include "pelmar/platform/app_launch.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "pelmar/platform/process.h"

namespace pelmar {

// The moved-from object gets pid -1, so only one object ever waits on or reaps the child.
LaunchedApp::LaunchedApp(LaunchedApp&& other) noexcept : pid_(other.pid_), status_(other.status_) {
    other.pid_ = -1;
}

LaunchedApp& LaunchedApp::operator=(LaunchedApp&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

LaunchedApp::~LaunchedApp() {
    release();
}

void LaunchedApp::release() {
    if (pid_ > 0 && !status_) {
        // Still running: reap it whenever it ends.
        std::thread([pid = pid_] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    pid_ = -1;
}

std::optional<int> LaunchedApp::wait(std::chrono::milliseconds timeout) {
    if (!status_ && pid_ > 0)
        status_ = waitProcess(pid_, timeout);
    return status_;
}

std::optional<LaunchedApp> launchApp(const std::vector<std::string>& argv,
                                     std::chrono::milliseconds wait, std::string* error) {
    std::optional<pid_t> pid = startProcess(argv, error);
    if (!pid)
        return std::nullopt;
    LaunchedApp app(*pid);
    if (wait.count() > 0)
        app.wait(wait);
    return app;
}

}  // namespace pelmar
