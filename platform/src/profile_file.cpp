#include "pelmar/platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar {

namespace fs = std::filesystem;

namespace {

// What tells one version of the file from another without reading it. Writers replace the file
// through a rename (a new inode, a fresh change time); a hand edit changes the times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const {
        auto key = [](const FileIdentity& f) {
            return std::tie(f.device, f.inode, f.size, f.modified.tv_sec, f.modified.tv_nsec,
                            f.changed.tv_sec, f.changed.tv_nsec);
        };
        return key(*this) == key(o);
    }
};

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// File times tick coarsely (a few milliseconds), so two writes close together can leave the
// same times and size. A version is trusted as unchanged only once its times are this far
// behind the file system's clock: any later write then carries later times.
constexpr time_t kSettledSeconds = 2;

bool settled(const FileIdentity& id) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);  // the clock the file system stamps with
    auto old = [&](const timespec& t) { return now.tv_sec - t.tv_sec >= kSettledSeconds; };
    return old(id.modified) && old(id.changed);
}

// The last parsed version of each file this process reads, shared by every ProfileFile of it.
class ReadCache {
  public:
    static ReadCache& instance() {
        static ReadCache cache;
        return cache;
    }

    std::shared_ptr<const ProfileText> current(const fs::path& path, std::string* error) {
        std::optional<FileIdentity> before = identityOf(path);
        if (before) {
            std::lock_guard guard(mutex_);
            auto found = kept_.find(path.native());
            if (found != kept_.end() && found->second.identity == *before)
                return found->second.text;
        }
        bool missing = false;
        std::string reason;
        auto content = readWholeFile(path, &reason, &missing);
        if (!content) {
            if (!missing && error) *error = reason;
            return std::make_shared<const ProfileText>();
        }
        auto text = std::make_shared<const ProfileText>(*content);
        // Kept only when the file did not change while it was read and has settled.
        if (before && settled(*before) && identityOf(path) == before) {
            std::lock_guard guard(mutex_);
            kept_[path.native()] = Kept{*before, text};
        }
        return text;
    }

    void forget(const fs::path& path) {
        std::lock_guard guard(mutex_);
        kept_.erase(path.native());
    }

  private:
    struct Kept {
        FileIdentity identity;
        std::shared_ptr<const ProfileText> text;
    };
    std::mutex mutex_;
    std::map<std::string, Kept> kept_;
};

}  // namespace

ProfileFile::ProfileFile(fs::path path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

ProfileText ProfileFile::read(std::string* error) const {
    return *ReadCache::instance().current(path_, error);
}

std::optional<std::string> ProfileFile::value(std::string_view section,
                                              std::string_view key) const {
    return ReadCache::instance().current(path_, nullptr)->value(section, key);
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
    ReadCache::instance().forget(path_);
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
