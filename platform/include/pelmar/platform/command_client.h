// Sending one command to a program's command channel and waiting for its reply.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar {

// Connects, sends the command as one line and returns the reply line ("OK" or "ERROR " + text)
// without its end. Nothing, with the reason in *error, when no program serves the socket, the
// server belongs to another user, the command is not one line of at most 4 KB, or no reply came
// before the deadline.
std::optional<std::string> sendCommand(const std::filesystem::path& socketPath,
                                       std::string_view command, std::chrono::milliseconds deadline,
                                       std::string* error);

// The same, addressed by installation, application and topic (e.g. "pelmar", "PELMAR").
std::optional<std::string> sendCommandTo(const std::filesystem::path& installFolder,
                                         std::string_view application, std::string_view topic,
                                         std::string_view command,
                                         std::chrono::milliseconds deadline, std::string* error);

// Whether a program serves the socket now (it accepts a connection).
bool isChannelServed(const std::filesystem::path& socketPath);

}  // namespace pelmar
