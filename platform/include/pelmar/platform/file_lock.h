// Exclusive advisory locks (flock) on shared files, and whole-file replacement that leaves
// either the old or the new content after a crash.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/status.h"

namespace pelmar {

// Holds an exclusive flock on a file for its lifetime. Since writers replace files by
// rename, the lock is taken on the file the path names once the lock is held: a lock won on a
// file that was renamed over in the meantime is dropped and taken again.
class ExclusiveFileLock {
public:
    // Creates the file (empty, with the given mode) when it is missing.
    static std::optional<ExclusiveFileLock> acquire(const std::filesystem::path& path,
                                                    mode_t createMode, std::string* error);
    // Locks an existing file only; a missing one gives nothing with *missing set.
    static std::optional<ExclusiveFileLock> acquireExisting(const std::filesystem::path& path,
                                                            std::string* error, bool* missing);

    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock();

    // The locked file, open for reading and writing.
    int fd() const { return fd_; }

private:
    static std::optional<ExclusiveFileLock> lock(const std::filesystem::path& path, bool create,
                                                 mode_t createMode, std::string* error,
                                                 bool* missing);
    explicit ExclusiveFileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Whether a replaced file is flushed to disk before the rename. User data always is (a crash
// leaves the old or the new content); a work file that its reader takes at once and that is
// made anew after a crash may be left to the system (the rename still shows it whole or not
// at all), which spares a wait for the disk.
enum class Flush { toDisk, bySystem };

// Replaces a file's whole content: writes a temporary file in the same folder, checks every
// write, flushes it to disk, gives it the mode, and renames it over the target.
Status replaceFileContent(const std::filesystem::path& path, std::string_view content, mode_t mode,
                          Flush flush = Flush::toDisk);

// The same for content made while it is written: `write` writes the temporary file's descriptor
// from offset 0 (writeAllAt) and says whether every write succeeded.
Status replaceFileByWriting(const std::filesystem::path& path, mode_t mode,
                            const std::function<Status(int fd)>& write,
                            Flush flush = Flush::toDisk);

// Reads a whole file. Returns nothing, with the reason in *error (in English) and errno set,
// when it cannot be read; a missing file is reported through *missing when that pointer is given.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error,
                                         bool* missing = nullptr);

// Reads the rest of an open descriptor from offset 0.
std::optional<std::string> readWholeDescriptor(int fd, std::string* error);

// Writes all bytes at the given offset, retrying short writes.
Status writeAllAt(int fd, std::string_view bytes, off_t offset);

}  // namespace pelmar
