#include "pelmar/platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar {

namespace fs = std::filesystem;

ProfileFile::ProfileFile(fs::path path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

ProfileText ProfileFile::read(std::string* error) const {
    bool missing = false;
    std::string reason;
    auto content = readWholeFile(path_, &reason, &missing);
    if (!content) {
        if (!missing && error) *error = reason;
        return ProfileText();
    }
    return ProfileText(*content);
}

std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
    return read().value(section, key);
}

std::string ProfileFile::text(std::string_view section, std::string_view key,
                              std::string_view fallback, size_t maxCharacters) const {
    std::string result = value(section, key).value_or(std::string(fallback));
    return maxCharacters > 0 ? cutToCharacters(result, maxCharacters) : result;
}

int ProfileFile::integer(std::string_view section, std::string_view key, int fallback) const {
    auto raw = value(section, key);
    return raw ? profileInteger(*raw) : fallback;
}

Status ProfileFile::write(std::string_view section, std::string_view key,
                          std::string_view value) const {
    return apply({{std::string(section), std::string(key), std::string(value)}});
}

Status ProfileFile::remove(std::string_view section, std::string_view key) const {
    return apply({{std::string(section), std::string(key), std::nullopt}});
}

Status ProfileFile::apply(const std::vector<ProfileEdit>& edits) const {
    for (const ProfileEdit& edit : edits) {
        if (edit.value && !ProfileText::isStorableValue(*edit.value))
            return Status::failure("The value of \"" + edit.key +
                                   "\" holds a line break or a zero byte and cannot be stored");
        if (edit.key.empty() || edit.key.find_first_of("=\r\n[") != std::string::npos ||
            edit.section.find_first_of("]\r\n") != std::string::npos)
            return Status::failure("\"" + edit.section + "\" / \"" + edit.key +
                                   "\" is not a valid section and key name");
    }
    std::string error;
    auto lock = ExclusiveFileLock::acquire(path_, mode_, &error);
    if (!lock) return Status::failure(error);
    auto content = readWholeDescriptor(lock->fd(), &error);
    if (!content) return Status::failure("Cannot read " + path_.string() + ": " + error);
    ProfileText text(*content);
    for (const ProfileEdit& edit : edits) {
        if (edit.value)
            text.set(edit.section, edit.key, std::string_view(*edit.value));
        else
            text.set(edit.section, edit.key, std::nullopt);
    }
    // The rename replaces the locked file while the lock is still held, so the next writer
    // that was waiting sees the new file (ExclusiveFileLock checks for that).
    return replaceFileContent(path_, text.content(), mode_);
}

Status ProfileFile::createIfMissing(const std::vector<std::string>& sections) const {
    std::string error;
    auto lock = ExclusiveFileLock::acquire(path_, mode_, &error);
    if (!lock) return Status::failure(error);
    struct stat info {};
    if (::fstat(lock->fd(), &info) != 0)
        return Status::failure(errnoMessage("Cannot read " + path_.string(), errno));
    if (info.st_size > 0) return Status::success();
    std::string content;
    for (const std::string& section : sections) content += "[" + section + "]\n";
    return replaceFileContent(path_, content, mode_);
}

Status ProfileFile::check() const {
    bool missing = false;
    std::string error;
    auto content = readWholeFile(path_, &error, &missing);
    if (missing) return Status::success();
    if (!content) return Status::failure(error);
    if (content->find('\0') != std::string::npos || !isValidUtf8(*content))
        return Status::failure(path_.string() +
                               " holds bytes that are not text; values that cannot be read "
                               "fall back to their defaults");
    return Status::success();
}

}  // namespace pelmar
