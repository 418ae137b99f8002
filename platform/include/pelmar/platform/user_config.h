// The user's configuration folder ($XDG_CONFIG_HOME/pelmar): the stand-ins for the machine
// registry key and the system profile, kept owner-only.
//   registry.ini  section [Software\Pelmar]: "@" (the installation folder), "Language",
//                 "DateFormat", "EnableAM"; [Software\Pelmar\Components]; [Ports] (COMn=device)
//   win.ini       section [PELMAR] "AppPath" (kept equal to the installation folder)
//   secrets.ini   secrets, see SecretStore
#pragma once

#include <filesystem>

#include "pelmar/platform/profile_file.h"
#include "pelmar/platform/status.h"

namespace pelmar {

namespace registry {
inline constexpr std::string_view kProductKey = "Software\\Pelmar";
inline constexpr std::string_view kComponentsKey = "Software\\Pelmar\\Components";
inline constexpr std::string_view kDefaultValue = "@";
inline constexpr std::string_view kPortsSection = "Ports";
}  // namespace registry

class UserConfig {
public:
    // $XDG_CONFIG_HOME/pelmar, else $HOME/.config/pelmar.
    static std::filesystem::path defaultFolder();

    explicit UserConfig(std::filesystem::path folder = defaultFolder());

    const std::filesystem::path& folder() const { return folder_; }
    // Creates the folder (mode 0700) when missing.
    Status ensureFolder() const;

    ProfileFile registry() const;
    ProfileFile winIni() const;
    std::filesystem::path secretsPath() const;

private:
    std::filesystem::path folder_;
};

// The device behind a serial port number (COM1..COM10): [Ports] "COMn" of registry.ini,
// else /dev/ttyS(n-1).
std::string portDevicePath(const UserConfig& config, int portNumber);

}  // namespace pelmar
