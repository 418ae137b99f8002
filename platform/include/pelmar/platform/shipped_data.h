// The files the suite ships beside its programs (default sounds, help pages): where they are,
// and putting the default sounds into an installation's "Tonel" folder.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace pelmar {

// $PELMAR_SHARE_DIR when set, else shippedDataFolderBeside(the running program).
std::filesystem::path shippedDataFolder();

// ../share/pelmar from the folder of `program` when it exists (installed, wherever the prefix
// is), else the build tree's share/pelmar (test programs, which live in their own folders).
std::filesystem::path shippedDataFolderBeside(const std::filesystem::path& program);

// The names of the sounds we ship, as "Tonel" holds them.
const std::vector<std::string_view>& defaultSoundNames();

// Copies each shipped sound that the installation's "Tonel" folder lacks; a file the user has
// put there is never replaced. Returns how many were copied.
int installDefaultSounds(const std::filesystem::path& installFolder,
                         const std::filesystem::path& shippedSounds);

}  // namespace pelmar
