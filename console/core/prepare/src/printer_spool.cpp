#include "pelmar/console/prepare/printer_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/dated_file_name.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

// Names tried when a spool name is taken (a job printed twice in one second).
constexpr int kMaxSpoolNameTries = 100;
// A temporary file this old in the spool was left by a writer that died; it is removed.
constexpr time_t kStaleTemporarySeconds = 3600;

Status errnoFailure(const std::string& what, int code) {
    return Status::failure(what + ": " + std::strerror(code));
}

bool present(const fs::path& path, struct stat* info = nullptr) {
    struct stat local {};
    return ::lstat(path.c_str(), info ? info : &local) == 0;
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames without replacing anything: false with errno EEXIST when the target is taken.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// The lock every writer and the taker hold; a lock file that is not a regular file is refused.
std::optional<ExclusiveFileLock> lockPrinting(const fs::path& workFolder, Status* error) {
    const fs::path path = workFolder / names::kPrintLockFile;
    struct stat info {};
    if (present(path, &info) && !S_ISREG(info.st_mode)) {
        *error = Status::failure(path.string() + ": not a regular file");
        return std::nullopt;
    }
    std::string reason;
    std::optional<ExclusiveFileLock> lock = ExclusiveFileLock::acquire(path, 0600, &reason);
    if (!lock)
        *error = Status::failure(reason);
    return lock;
}

Status ensureSpoolFolder(const fs::path& spool) {
    if (::mkdir(spool.c_str(), 0700) != 0 && errno != EEXIST)
        return errnoFailure(spool.string(), errno);
    struct stat info {};
    if (!present(spool, &info) || !S_ISDIR(info.st_mode))
        return Status::failure(spool.string() + ": not a folder");
    return Status::success();
}

bool isDocumentName(const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    const std::string extension = fs::path(name).extension().string();
    return extension == ".pmx" || extension == ".tif";
}

// The oldest complete printout in the spool (names sort by moment and job); stale temporary
// files of writers that died are removed on the way.
std::optional<std::string> oldestSpooled(const fs::path& spool) {
    DIR* dir = ::opendir(spool.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> oldest;
    const time_t now = ::time(nullptr);
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (!present(spool / name, &info))
            continue;
        if (name[0] == '.') {
            if (S_ISREG(info.st_mode) && now - info.st_mtime > kStaleTemporarySeconds)
                ::unlink((spool / name).c_str());
            continue;
        }
        if (!S_ISREG(info.st_mode) || !isDocumentName(name))
            continue;  // never follow or hand on anything but our own regular files
        if (!oldest || name < *oldest)
            oldest = name;
    }
    ::closedir(dir);
    return oldest;
}

Status createMarker(const fs::path& workFolder) {
    const fs::path marker = workFolder / names::kPrintDoneMarker;
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errnoFailure(marker.string(), errno);
    ::close(fd);
    syncFolder(workFolder);
    return Status::success();
}

Status promoteLocked(const fs::path& workFolder) {
    if (present(workFolder / names::kPrintDoneMarker))
        return Status::success();
    if (present(workFolder / names::kPrintedDocumentPmx) ||
        present(workFolder / names::kPrintedDocumentTiff)) {
        // Renamed by a writer that died before making the marker: the rename only ever
        // follows a complete file, so the marker may follow now.
        return createMarker(workFolder);
    }
    const fs::path spool = workFolder / names::kPrinterSpoolFolder;
    std::optional<std::string> oldest = oldestSpooled(spool);
    if (!oldest)
        return Status::success();
    const bool tiff = fs::path(*oldest).extension() == ".tif";
    const fs::path handedOn =
        workFolder / (tiff ? names::kPrintedDocumentTiff : names::kPrintedDocumentPmx);
    if (!renameNoReplace(spool / *oldest, handedOn))
        return errnoFailure(handedOn.string(), errno);
    syncFolder(spool);
    syncFolder(workFolder);
    return createMarker(workFolder);
}

TakenPrintout refused(const fs::path& workFolder, const fs::path& path, const std::string& why) {
    // The name only: a planted link is removed, never followed.
    ::unlink(path.c_str());
    ::unlink((workFolder / names::kPrintDoneMarker).c_str());
    promoteLocked(workFolder);
    TakenPrintout result;
    result.status = Status::failure(path.string() + ": " + why);
    return result;
}

}  // namespace

std::string printoutName(const LocalDateTime& m, int job) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d-%08d", m.year % 10000,
                  m.month % 100, m.day % 100, m.hour % 100, m.minute % 100, m.second % 100,
                  job < 0 ? 0 : job % 100000000);
    return text;
}

Status spoolPrintout(const fs::path& workFolder, const std::string& name, bool tiff,
                     const std::function<Status(int fd)>& write, fs::path* spooled) {
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos)
        return Status::failure("unusable printout name: " + name);
    Status status = Status::success();
    std::optional<ExclusiveFileLock> lock = lockPrinting(workFolder, &status);
    if (!lock)
        return status;
    const fs::path spool = workFolder / names::kPrinterSpoolFolder;
    if (Status made = ensureSpoolFolder(spool); !made)
        return made;

    std::string temporary = (spool / ("." + name + ".XXXXXX")).string();
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoFailure(spool.string(), errno);
    status = write(fd);
    if (status.ok() && ::fsync(fd) != 0)
        status = errnoFailure(temporary, errno);
    if (::close(fd) != 0 && status.ok())
        status = errnoFailure(temporary, errno);
    if (!status.ok()) {
        ::unlink(temporary.c_str());
        return status;
    }

    const char* extension = tiff ? ".tif" : ".pmx";
    for (int n = 1; n <= kMaxSpoolNameTries; ++n) {
        const fs::path target =
            spool / (name + (n == 1 ? "" : "_" + std::to_string(n)) + extension);
        if (renameNoReplace(temporary, target)) {
            syncFolder(spool);
            if (spooled)
                *spooled = target;
            // The printout is safe in the spool; a failed hand-on is tried again by the taker.
            promoteLocked(workFolder);
            return Status::success();
        }
        if (errno != EEXIST)
            break;
    }
    const int code = errno;
    ::unlink(temporary.c_str());
    return errnoFailure(spool.string() + "/" + name, code);
}

Status promoteNextPrintout(const fs::path& workFolder) {
    Status status = Status::success();
    std::optional<ExclusiveFileLock> lock = lockPrinting(workFolder, &status);
    if (!lock)
        return status;
    return promoteLocked(workFolder);
}

bool printoutReady(const fs::path& workFolder) {
    if (present(workFolder / names::kPrintDoneMarker))
        return true;
    // A printout still waiting in the spool, or one whose marker a writer could not make.
    return present(workFolder / names::kPrintedDocumentPmx) ||
           present(workFolder / names::kPrintedDocumentTiff) ||
           oldestSpooled(workFolder / names::kPrinterSpoolFolder).has_value();
}

TakenPrintout takeNextPrintout(const fs::path& workFolder, const fs::path& outBox,
                               const LocalDateTime& moment, DateOrder order) {
    TakenPrintout result;
    std::optional<ExclusiveFileLock> lock = lockPrinting(workFolder, &result.status);
    if (!lock)
        return result;
    const fs::path marker = workFolder / names::kPrintDoneMarker;
    struct stat markerInfo {};
    if (present(marker, &markerInfo) && !S_ISREG(markerInfo.st_mode))
        ::unlink(marker.c_str());  // not ours: removed, never followed
    if (!present(marker)) {
        if (Status promoted = promoteLocked(workFolder); !promoted) {
            result.status = promoted;
            return result;
        }
        if (!present(marker))
            return result;  // nothing ready
    }

    // Either form: "FaxDocFormat" may have changed while the printout was made.
    fs::path printed = workFolder / names::kPrintedDocumentPmx;
    bool tiff = false;
    int fd = ::open(printed.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        printed = workFolder / names::kPrintedDocumentTiff;
        tiff = true;
        fd = ::open(printed.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        if (errno == ENOENT) {
            // A marker without a document: stale; the next printout may follow.
            ::unlink(marker.c_str());
            result.status = promoteLocked(workFolder);
            return result;
        }
        return refused(workFolder, printed, std::strerror(errno));
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!statted || !S_ISREG(info.st_mode))
        return refused(workFolder, printed, "not a regular file");
    if (info.st_uid != ::geteuid())
        return refused(workFolder, printed, "not this user's file");

    Status reserveError = Status::success();
    std::optional<fs::path> target = reserveDatedFile(outBox, moment, order, tiff, &reserveError);
    if (!target) {
        result.status = reserveError;
        return result;
    }
    // Replaces only the empty name reserved just now; the marker goes only after the move.
    if (::rename(printed.c_str(), target->c_str()) != 0) {
        result.status = errnoFailure(printed.string(), errno);
        ::unlink(target->c_str());
        return result;
    }
    syncFolder(outBox);
    ::unlink(marker.c_str());
    syncFolder(workFolder);
    promoteLocked(workFolder);
    result.taken = true;
    result.document = *target;
    return result;
}

}  // namespace pelmar::console
