// The installation (data) folder: one folder, found the same way by every program and
// library: $PELMAR_HOME when set, else the product key's default value in registry.ini,
// else $XDG_DATA_HOME/pelmar (~/.local/share/pelmar).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/platform/status.h"
#include "pelmar/platform/user_config.h"

namespace pelmar {

// Where the folder is, without touching the disk beyond reading registry.ini.
std::filesystem::path locateInstallFolder(const UserConfig& config = UserConfig());

// Makes the folder ready: creates it (owner-only) with "TFD", "InBox", "OutBox" and "Tonel",
// and Pelmar.ini with its empty sections when missing. Refuses a folder that another user owns
// and makes it and its folders owner-only: it holds received faxes and messages, and foreign
// files in it (work files, record files) would be trusted by every program.
Status prepareInstallFolder(const std::filesystem::path& folder);

// The sections a new settings file holds, in order.
const std::vector<std::string>& initialSettingsSections();

}  // namespace pelmar
