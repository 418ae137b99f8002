// Running an outside converter (Ghostscript, LibreOffice) by argument list, in a process group
// of its own, so a time limit or a cancel ends it and every helper it started.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelmar::console {

// The absolute path of an executable: `name` itself when it holds a "/", else the first match
// in PATH. Nothing when there is none.
std::optional<std::filesystem::path> findProgram(const std::string& name);

struct ConverterRun {
    enum class End { Finished, TimedOut, Cancelled, NotStarted };
    End end = End::NotStarted;
    int exitStatus = -1;    // when Finished: the exit code, 128 + signal when killed
    std::string errorTail;  // the last lines the program wrote to its error output
};

// Runs argv (argv[0] an absolute path) with extra "NAME=value" settings added to the environment,
// its output and error output kept in `workFolder`. Waits until it ends, `timeLimit` passes or
// `cancelled` says so; then the whole process group is killed.
ConverterRun runConverter(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnvironment,
                          const std::filesystem::path& workFolder,
                          std::chrono::milliseconds timeLimit,
                          const std::function<bool()>& cancelled);

}  // namespace pelmar::console
