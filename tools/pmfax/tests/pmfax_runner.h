// Runs the pmfax program as a user would, in an installation of its own: its output, its exit
// status, and a pseudo-terminal that shows whether anything was sent to "the modem".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pmfax::testing {

struct CommandRun {
    int status = -1;     // exit status; 128 + signal when killed; -1 when it did not end
    std::string output;  // standard output
    std::string errors;  // standard error
    std::chrono::milliseconds took{0};
    std::string all() const { return output + errors; }
};

struct RunOptions {
    std::map<std::string, std::string> environment;  // added to the installation's
    long fileSizeLimit = 0;                          // RLIMIT_FSIZE for the run; 0: none
    std::chrono::seconds timeout{30};
};

// A pseudo-terminal whose far end nobody answers: what the program writes to the device can be
// read back.
class SilentModem {
  public:
    SilentModem();
    ~SilentModem();
    const std::string& devicePath() const { return path_; }
    // Everything written to the device so far.
    std::string received();

  private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the far end never sees a hang-up
    std::string path_;
};

// One installation (installation folder, configuration folder) in a folder of its own.
class Installation {
  public:
    explicit Installation(const std::filesystem::path& folder);
    const std::filesystem::path& home() const { return home_; }
    // `input` is the run's standard input (a file, not a terminal).
    CommandRun run(const std::vector<std::string>& args, const RunOptions& options = {},
                   const std::string& input = {}) const;

  private:
    std::filesystem::path folder_;
    std::filesystem::path home_;
    std::filesystem::path config_;
};

}  // namespace pmfax::testing
