/*
 * File helpers for whole-file reads, complete writes and replacing a file so readers see either
 * the old or the new content. ExclusiveFileLock holds an exclusive flock on a descriptor for its
 * lifetime. Writers take that lock, then replace the file through a temporary and a rename, which
 * is why the lock checks the name again after waiting.
 */
#include "pelmar/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pelmar {

namespace fs = std::filesystem;

std::optional<ExclusiveFileLock> ExclusiveFileLock::acquire(const fs::path& path,
                                                            mode_t createMode,
                                                            std::string* error) {
    return lock(path, true, createMode, error, nullptr);
}

std::optional<ExclusiveFileLock> ExclusiveFileLock::acquireExisting(const fs::path& path,
                                                                    std::string* error,
                                                                    bool* missing) {
    return lock(path, false, 0, error, missing);
}

// Opens, waits for the exclusive lock, then confirms that the path still names the same inode; if
// another holder replaced or removed the file meanwhile, the lock guards a dead file, so the loop
// starts again on what the path names now.
std::optional<ExclusiveFileLock> ExclusiveFileLock::lock(const fs::path& path, bool create,
                                                         mode_t createMode, std::string* error,
                                                         bool* missing) {
    if (missing) *missing = false;
    auto gone = [&] {
        if (missing) *missing = true;
        if (error) *error = path.string() + " is missing";
        return std::nullopt;
    };
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), createMode);
        if (fd < 0) {
            if (errno == ENOENT && !create) return gone();
            if (error) *error = errnoMessage("Cannot open " + path.string(), errno);
            return std::nullopt;
        }
        int rc;
        // flock blocks until the holder lets go; a signal arriving meanwhile interrupts it, so it
        // is retried.
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            if (error) *error = errnoMessage("Cannot lock " + path.string(), errno);
            ::close(fd);
            return std::nullopt;
        }
        struct stat held {};
        struct stat named {};
        bool heldOk = ::fstat(fd, &held) == 0;
        bool namedOk = ::stat(path.c_str(), &named) == 0;
        int namedErrno = errno;
        if (heldOk && namedOk && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return ExclusiveFileLock(fd);
        ::close(fd);
        // Removed while we waited: gone for good unless we may create it.
        if (!namedOk && namedErrno == ENOENT && !create) return gone();
        // Otherwise renamed over while we waited: lock the file that is there now.
    }
}

// An fd_ of -1 marks a lock that owns nothing, so the moved-from object's destructor closes
// nothing.
ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

Status writeAllAt(int fd, std::string_view bytes, off_t offset) {
    size_t done = 0;
    // pwrite may take fewer bytes than asked; the loop writes the rest at the advanced offset and
    // never moves the descriptor's file position.
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                             offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Status::failure({FailureKind::cannotWrite, std::string(), errno});
        }
        // A write that takes nothing is a full disk by another name.
        if (n == 0)
            return Status::failure({FailureKind::cannotWrite, std::string(), ENOSPC});
        done += static_cast<size_t>(n);
    }
    return Status::success();
}

// Writes through a temporary file in the same folder and renames it over path, so the target
// changes in one step and stays as it was on any failure. The caller's function writes through the
// given descriptor and must not close it.
Status replaceFileByWriting(const fs::path& path, mode_t mode,
                            const std::function<Status(int fd)>& write, Flush flush) {
    fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // A short temporary name: a target named up to the system's limit must still have room
    // for it in the same folder.
    std::string stem = path.filename().string().substr(0, 32);
    std::string pattern = (folder / ("." + stem + ".XXXXXX")).string();
    // mkostemp replaces the XXXXXX with a unique suffix inside pattern itself, so pattern is the
    // name later unlinked or renamed.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::failure({FailureKind::cannotCreateIn, folder.string(), errno});
    // Every failure before the rename leaves the target as it was.
    auto fail = [&](const Status& cause) {
        ::close(fd);
        ::unlink(pattern.c_str());
        // A failure that carries only a message keeps it and notes the target is unchanged; any
        // other becomes a write failure on path with its error number.
        if (cause.detail().kind == FailureKind::unspecified)
            return Status::failure(cause.message() + " (" + path.string() + " is unchanged)");
        return Status::failure(
            {FailureKind::cannotWrite, path.string(), cause.detail().errorNumber, 0, true});
    };
    auto systemFailure = [](int errorNumber) {
        return Status::failure({FailureKind::cannotWrite, std::string(), errorNumber});
    };
    if (Status written = write(fd); !written)
        return fail(written);
    // The mode is set before the rename, so the target never appears with the temporary file's
    // mode.
    if (::fchmod(fd, mode) != 0)
        return fail(systemFailure(errno));
    if (flush == Flush::toDisk && ::fsync(fd) != 0)
        return fail(systemFailure(errno));
    // close can report a write error the earlier calls did not, so its failure also abandons the
    // temporary file; fd is not closed again.
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(pattern.c_str());
        return Status::failure({FailureKind::cannotWrite, path.string(), saved, 0, true});
    }
    // rename swaps path in one step because the temporary file sits in the same folder, on the
    // same file system.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(pattern.c_str());
        return Status::failure({FailureKind::cannotReplace, path.string(), saved, 0, true});
    }
    return Status::success();
}

Status replaceFileContent(const fs::path& path, std::string_view content, mode_t mode,
                          Flush flush) {
    return replaceFileByWriting(
        path, mode, [&](int fd) { return writeAllAt(fd, content, 0); }, flush);
}

std::optional<std::string> readWholeDescriptor(int fd, std::string* error) {
    std::string content;
    struct stat info {};
    // The size only presizes the buffer; the loop reads to end of file regardless, so a file that
    // grows or shrinks meanwhile is still read whole, from offset 0 whatever the descriptor's
    // position.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        content.reserve(static_cast<size_t>(info.st_size));  // read once, never copied
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errnoMessage("Read failed", errno);
            return std::nullopt;
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

std::optional<std::string> readWholeFile(const fs::path& path, std::string* error,
                                         bool* missing) {
    if (missing) *missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int saved = errno;
        if (saved == ENOENT && missing)
            *missing = true;
        if (error)
            *error = errnoMessage("Cannot read " + path.string(), saved);
        errno = saved;
        return std::nullopt;
    }
    std::string reason;
    auto content = readWholeDescriptor(fd, &reason);
    // errno is carried across close so the caller sees the read's error, as on the open failure
    // path.
    int saved = errno;
    ::close(fd);
    if (!content && error)
        *error = "Cannot read " + path.string() + ": " + reason;
    errno = saved;
    return content;
}

}  // namespace pelmar
