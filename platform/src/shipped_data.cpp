/*
 * Locates the folder of data shipped with the program and copies the default event sounds from it
 * into the install folder. The folder comes from PELMAR_SHARE_DIR when set, else from share/pelmar
 * beside the running executable's bin folder. Failing both, it is the build-time
 * PELMAR_BUILD_SHARE_DIR, which is empty when not defined.
 */
#include "pelmar/platform/shipped_data.h"

#include <cstdlib>

#include "pelmar/platform/data_paths.h"

#ifndef PELMAR_BUILD_SHARE_DIR
#define PELMAR_BUILD_SHARE_DIR ""
#endif

namespace pelmar {

std::filesystem::path shippedDataFolderBeside(const std::filesystem::path& program) {
    // <prefix>/bin/<program> beside <prefix>/share/pelmar: the package's layout under /usr, any
    // other prefix, an unpacked package and the build tree's bin and share alike.
    std::error_code code;
    const std::filesystem::path beside =
        program.parent_path().parent_path() / "share" / "pelmar";
    // /usr/bin/pelmar gives /usr/share/pelmar. An empty program path, or no such folder, falls
    // back to the build-time folder.
    if (!program.empty() && std::filesystem::is_directory(beside, code))
        return beside;
    return PELMAR_BUILD_SHARE_DIR;
}

std::filesystem::path shippedDataFolder() {
    if (const char* dir = std::getenv("PELMAR_SHARE_DIR"); dir && *dir)
        return dir;
    std::error_code code;
    // /proc/self/exe names the running executable on Linux. If reading it fails, the path is empty
    // and the build-time folder is used.
    return shippedDataFolderBeside(std::filesystem::read_symlink("/proc/self/exe", code));
}

const std::vector<std::string_view>& defaultSoundNames() {
    static const std::vector<std::string_view> names = {
        // The window sounds of the sound numbers 0–3, 5 and 6.
        "MenuPopup.wav", "Default.wav", "Exclamation.wav", "Question.wav", "Minimize.wav",
        "Maximize.wav",
        // Event sounds.
        "Bell.wav", "Complete.wav", "Delete.wav", "Drumroll.wav", "Error.wav", "LineIn.wav",
        "Open.wav", "Rsp.wav", "Shift.wav"};
    return names;
}

int installDefaultSounds(const std::filesystem::path& installFolder,
                         const std::filesystem::path& shippedSounds) {
    const std::filesystem::path tonel = installFolder / names::kSounds;
    std::error_code code;
    std::filesystem::create_directories(tonel, code);
    int copied = 0;
    for (std::string_view name : defaultSoundNames()) {
        const std::filesystem::path target = tonel / name;
        const std::filesystem::path source = shippedSounds / name;
        // Existing files are never overwritten and missing shipped files are skipped, so the count
        // is of files actually copied.
        if (std::filesystem::exists(target, code) || !std::filesystem::exists(source, code))
            continue;
        if (std::filesystem::copy_file(source, target, std::filesystem::copy_options::skip_existing,
                                       code))
            ++copied;
    }
    return copied;
}

}  // namespace pelmar
