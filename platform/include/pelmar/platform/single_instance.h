// One running instance per program and installation: a program starting either becomes the
// server of its command channel, or hands its command to the instance already serving and ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pelmar/platform/command_channel.h"

namespace pelmar {

struct InstanceStart {
    enum class Outcome {
        Serving,    // this process is the instance: `server` is its channel
        Forwarded,  // another instance serves; the command went to it (`reply` is its answer)
        Failed      // neither: `error` says why
    };
    Outcome outcome = Outcome::Failed;
    std::unique_ptr<CommandServer> server;
    std::string reply;
    std::string error;
};

// Becomes the instance serving socketPath with `handler`, or, when another instance serves it,
// sends it `command` (when given; without one, only checks that it answers) and reports
// Forwarded: the caller then ends with exit code 0. An instance that is starting up is waited
// for until the deadline; a socket left behind by a crashed instance is replaced.
InstanceStart startSingleInstance(const std::filesystem::path& socketPath,
                                  const std::optional<std::string>& command, CommandHandler handler,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(5));

}  // namespace pelmar
