/*
 * Checks that the settings' installation folder is a directory. When it is not, it complains in
 * the installation's language and names "pmfax setup" as the way to make it.
 */
#include "installation_folder.h"

#include <filesystem>
#include <system_error>

#include "messages.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

bool installationFolderExists(const pelmar::Settings& settings) {
    // The error_code overload keeps is_directory from throwing, so a path that cannot be checked
    // counts as no folder.
    std::error_code error;
    if (std::filesystem::is_directory(settings.installFolder(), error))
        return true;
    complain(say("there is no installation folder ", "нет папки установки ") +
             printable(settings.installFolder().string()) +
             say(": create it with \"pmfax setup\"", ": создайте её командой \"pmfax setup\""));
    return false;
}

}  // namespace pmfax
