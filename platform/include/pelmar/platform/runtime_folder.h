// The private runtime folder of one installation: where live marks and local sockets of the
// running programs are kept. $XDG_RUNTIME_DIR/pelmar-<id>, else /tmp/pelmar-<uid>/<id>, where
// <id> is drawn from the installation folder's path, so two installations (or parallel tests
// with their own PELMAR_HOME) never see each other's programs. Owner-only (0700).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelmar {

// Creates the folder when missing; refuses one that another user owns or others can enter.
std::optional<std::filesystem::path> privateRuntimeFolder(
    const std::filesystem::path& installFolder, std::string* error);

}  // namespace pelmar
