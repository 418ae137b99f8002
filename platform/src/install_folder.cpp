/*
 * Finds and prepares the per-user data folder. Environment variables and a stored setting pick its
 * place. Preparing it creates the subfolders and a settings file, and each folder must be a
 * directory owned by the effective user and closed to group and others.
 */
#include "pelmar/platform/install_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pelmar/platform/data_paths.h"

namespace pelmar {

namespace fs = std::filesystem;

namespace {

// Creates the folder if needed, then requires a directory owned by the effective user; group and
// other bits are cleared with mask 07700, which keeps the owner and special bits.
Status makeOwnedFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return Status::failure({FailureKind::cannotCreateFolder, folder.string(), error.value()});
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return Status::failure({FailureKind::cannotUseFolder, folder.string(), errno});
    if (!S_ISDIR(info.st_mode))
        return Status::failure({FailureKind::notAFolder, folder.string()});
    if (info.st_uid != ::geteuid())
        return Status::failure({FailureKind::foreignFolder, folder.string()});
    // Owner-only: the folder holds received faxes, messages and the journal.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), info.st_mode & 07700) != 0)
        return Status::failure({FailureKind::cannotProtect, folder.string(), errno});
    return Status::success();
}

}  // namespace

const std::vector<std::string>& initialSettingsSections() {
    static const std::vector<std::string> sections = {"WINDOW", "VIEWER", "MODEM",
                                                      "EMAIL",  "COMMON", "SERVER"};
    return sections;
}

fs::path locateInstallFolder(const UserConfig& config) {
    // Order of choice: PELMAR_HOME, the path stored in settings, an absolute XDG_DATA_HOME, then
    // HOME/.local/share/pelmar, with /tmp standing in for an unset HOME.
    if (const char* home = std::getenv("PELMAR_HOME"); home && *home) return fs::path(home);
    // The stored path loses trailing slashes of either kind, though a lone "/" is kept; an empty
    // value falls through to the environment.
    std::string stored =
        config.registry().text(registry::kProductKey, registry::kDefaultValue, "");
    while (stored.size() > 1 && (stored.back() == '/' || stored.back() == '\\')) stored.pop_back();
    if (!stored.empty()) return fs::path(stored);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "pelmar";
    const char* userHome = std::getenv("HOME");
    return fs::path(userHome && *userHome ? userHome : "/tmp") / ".local" / "share" / "pelmar";
}

Status prepareInstallFolder(const fs::path& folder) {
    bool isNew = !fs::exists(folder);
    if (isNew) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return Status::failure(
                {FailureKind::cannotCreateFolder, folder.string(), error.value()});
        ::chmod(folder.c_str(), 0700);
    }
    // The chmod result above is not checked; makeOwnedFolder reads the mode again and clears group
    // and other bits or reports the failure.
    if (Status owned = makeOwnedFolder(folder); !owned) return owned;
    for (std::string_view sub : {names::kWorkFolder, names::kInBox, names::kOutBox, names::kSounds})
        if (Status made = makeOwnedFolder(folder / sub); !made) return made;
    ProfileFile settings(folder / names::kSettingsFile);
    // A settings file with content is left alone; only a missing or empty one gets the initial
    // section headers.
    return settings.createIfMissing(initialSettingsSections());
}

}  // namespace pelmar
