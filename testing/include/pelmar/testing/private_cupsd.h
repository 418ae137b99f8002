// A CUPS daemon of the test's own: its configuration, spool, logs and socket in a temporary
// folder, extra backends beside the system's filters, started in the foreground and stopped by
// its process id. The system's CUPS service is never touched.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pelmar::testing {

class PrivateCupsd {
  public:
    struct Options {
        // Backends to offer besides the system's: {scheme, program}. Each is copied with mode
        // 0700, so CUPS runs it as root, as an installed one.
        std::vector<std::pair<std::string, std::filesystem::path>> backends;
        // "NAME value" pairs the daemon passes to filters and backends (SetEnv).
        std::vector<std::pair<std::string, std::string>> environment;
    };

    // The packages a private daemon needs that are missing ("cups-daemon", "cups-client",
    // "cups-filters"); empty when all are there.
    static std::vector<std::string> missingPackages();

    // Starts the daemon and waits until it answers; nothing, with the reason, when it cannot.
    static std::unique_ptr<PrivateCupsd> start(const Options& options, std::string* error);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // The daemon's local socket: the value for "-h" of the CUPS tools and CUPS_SERVER.
    std::string server() const { return socket_.string(); }
    const std::filesystem::path& root() const { return root_; }

    struct ToolRun {
        int exitStatus = -1;  // -1 when it could not start or ran past the limit
        std::string output;   // standard output and error together
    };
    // Runs a CUPS client tool (lp, lpstat, lpadmin ...) against this daemon ("-h" added).
    ToolRun run(const std::string& tool, const std::vector<std::string>& args,
                std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // The daemon's error log so far (for a failing test's message).
    std::string errorLog() const;

  private:
    PrivateCupsd() = default;
    void stop();

    std::filesystem::path root_;
    std::filesystem::path socket_;
    pid_t pid_ = -1;
};

}  // namespace pelmar::testing
