/*
 * Finds the per-user settings folder and hands out the files inside it: two profile files opened
 * with mode 0600 and the secrets path. It also maps a COM port number to a device path through the
 * Ports section of the registry file. ensureFolder creates the folder and makes it owner-only, and
 * the tests call it before writing either profile file.
 */
#include "pelmar/platform/user_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "pelmar/platform/data_paths.h"

namespace pelmar {

namespace fs = std::filesystem;

fs::path UserConfig::defaultFolder() {
    // XDG_CONFIG_HOME counts only when it is absolute. A relative or empty value is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "pelmar";
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to /tmp.
    return fs::path(home && *home ? home : "/tmp") / ".config" / "pelmar";
}

UserConfig::UserConfig(fs::path folder) : folder_(std::move(folder)) {}

Status UserConfig::ensureFolder() const {
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error)
        return Status::failure({FailureKind::cannotCreateFolder, folder_.string(), error.value()});
    // Runs even when the folder already existed, so an existing folder is tightened to 0700 as
    // well.
    if (::chmod(folder_.c_str(), 0700) != 0)
        return Status::failure({FailureKind::cannotProtect, folder_.string(), errno});
    return Status::success();
}

ProfileFile UserConfig::registry() const {
    return ProfileFile(folder_ / names::kRegistryFile, 0600);
}

ProfileFile UserConfig::winIni() const { return ProfileFile(folder_ / names::kWinIniFile, 0600); }

fs::path UserConfig::secretsPath() const { return folder_ / names::kSecretsFile; }

std::string portDevicePath(const UserConfig& config, int portNumber) {
    std::string name = "COM" + std::to_string(portNumber);
    std::string device = config.registry().text(registry::kPortsSection, name, "");
    if (!device.empty()) return device;
    // Without a registry entry, COM3 gives /dev/ttyS2, and a port number of zero or below gives
    // /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(portNumber > 0 ? portNumber - 1 : 0);
}

}  // namespace pelmar
