// The files the suite ships beside its programs (default sounds, help pages): where they are,
// and putting the default sounds into an installation's "Tonel" folder.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace pelmar {

// $PELMAR_SHARE_DIR when set, else the installed data folder (<prefix>/share/pelmar) when it
// exists, else the build tree's share/pelmar (programs run from the build tree).
std::filesystem::path shippedDataFolder();

// The names of the sounds we ship, as "Tonel" holds them.
const std::vector<std::string_view>& defaultSoundNames();

// Copies each shipped sound that the installation's "Tonel" folder lacks; a file the user has
// put there is never replaced. Returns how many were copied.
int installDefaultSounds(const std::filesystem::path& installFolder,
                         const std::filesystem::path& shippedSounds);

}  // namespace pelmar
