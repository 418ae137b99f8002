/*
 * Finds or creates an owner-only folder for this user's runtime files, keyed by the install folder
 * so separate installations get separate folders. The name comes from a 64-bit FNV-1a hash of the
 * normalised install path. The folder goes under XDG_RUNTIME_DIR when that is set, otherwise under
 * a per-user folder in /tmp, and each level made is checked by ensurePrivateFolder.
 */
#include "pelmar/platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "pelmar/platform/status.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

// FNV-1a over the absolute path: stable across runs and builds, unlike std::hash.
std::string installationId(const fs::path& installFolder) {
    std::error_code code;
    // If the path cannot be made absolute or canonical, the path as given is hashed instead.
    fs::path absolute = fs::weakly_canonical(fs::absolute(installFolder, code), code);
    if (code)
        absolute = installFolder;
    absolute = absolute.lexically_normal();
    if (absolute.filename().empty() && absolute.has_parent_path())
        absolute = absolute.parent_path();  // "/a/b/" and "/a/b" are one folder
    // FNV-1a 64-bit offset basis and prime; the result prints as 16 hex digits, and the buffer has
    // room for the terminating NUL.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : absolute.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Makes one owner-only folder level, or checks the one that is there.
bool ensurePrivateFolder(const fs::path& folder, std::string* error) {
    // EEXIST is accepted, so an existing folder goes through the same checks as a new one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = errnoMessage("Cannot create " + folder.string(), errno);
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link where the folder should be is refused.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = folder.string() + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *error = folder.string() + " belongs to another user";
        return false;
    }
    // Group or other permission bits are cleared, not refused.
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        *error = errnoMessage("Cannot make " + folder.string() + " private", errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> privateRuntimeFolder(const fs::path& installFolder, std::string* error) {
    std::string ignored;
    if (!error)
        error = &ignored;
    const std::string name = "pelmar-" + installationId(installFolder);
    // Only the final level is checked here; XDG_RUNTIME_DIR itself is used as the environment
    // gives it.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        fs::path folder = fs::path(runtime) / name;
        if (ensurePrivateFolder(folder, error))
            return folder;
        return std::nullopt;
    }
    fs::path base = fs::path("/tmp") / ("pelmar-" + std::to_string(::geteuid()));
    if (!ensurePrivateFolder(base, error))
        return std::nullopt;
    fs::path folder = base / name;
    if (!ensurePrivateFolder(folder, error))
        return std::nullopt;
    return folder;
}

}  // namespace pelmar
