#include "pelmar/line/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pelmar::line {
namespace {

namespace fs = std::filesystem;

// Reads the process id of a lock file: ASCII (the usual "%10d\n") or the old 4-byte binary form.
std::optional<long> readLockOwner(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    char text[32] = {};
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    if (got == 4 && (text[0] < ' ' || text[3] == 0)) {
        int32_t binary = 0;
        std::memcpy(&binary, text, 4);
        return binary > 0 ? std::optional<long>(binary) : std::nullopt;
    }
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    if (end == text || pid <= 0)
        return std::nullopt;
    return pid;
}

bool processRuns(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<long> liveOwner(const fs::path& file) {
    std::optional<long> pid = readLockOwner(file);
    if (pid && processRuns(*pid))
        return pid;
    return std::nullopt;
}

bool folderWritable(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Creates the lock file whole or not at all: the id is written to a private temporary file,
// which is then hard-linked under the lock name (link fails when the name exists).
bool createLockFile(const fs::path& file, Status* error) {
    fs::path temporary = file.parent_path() / ("LTMP." + std::to_string(::getpid()));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        *error = Status::failure({FailureKind::cannotCreateIn, file.parent_path().string(), errno});
        return false;
    }
    char text[16];
    int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
    bool written = ::write(fd, text, length) == length;
    ::fchmod(fd, 0644);
    ::close(fd);
    bool linked = written && ::link(temporary.c_str(), file.c_str()) == 0;
    int linkError = errno;
    ::unlink(temporary.c_str());
    if (!linked)
        *error = Status::failure(
            {FailureKind::cannotCreateIn, file.parent_path().string(), written ? linkError : EIO});
    return linked;
}

}  // namespace

fs::path PortLockFolders::defaultFallback() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return fs::path(runtime) / "pelmar-lock";
    return fs::path("/tmp") / ("pelmar-lock-" + std::to_string(::getuid()));
}

std::string lockFileName(const fs::path& device) {
    // The lock names the device itself: a link to it ("/dev/modem", a virtual line's port in
    // a test folder) locks the same file as the device's own name, and two devices behind
    // links of the same name do not share one.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(device, error), error);
    if (error || resolved.empty())
        resolved = device;
    std::string name = resolved.lexically_normal().string();
    constexpr std::string_view dev = "/dev/";
    if (name.starts_with(dev))
        name.erase(0, dev.size());
    else if (!name.empty() && name.front() == '/')
        name.erase(0, 1);  // a device outside /dev keeps its whole path
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "LCK.." + name;
}

std::optional<long> portLockHolder(const fs::path& device, const PortLockFolders& folders) {
    std::string name = lockFileName(device);
    if (auto pid = liveOwner(folders.system / name))
        return pid;
    return liveOwner(folders.fallback / name);
}

std::optional<PortLock> PortLock::acquire(const fs::path& device, const PortLockFolders& folders,
                                          Status* error) {
    std::string name = lockFileName(device);
    Status ignored = Status::success();
    if (!error)
        error = &ignored;
    // A holder in either folder makes the port busy, whichever folder this process can use.
    if (auto holder = portLockHolder(device, folders)) {
        *error = Status::failure({FailureKind::portInUse, device.string(), 0, *holder});
        return std::nullopt;
    }
    fs::path folder = folders.system;
    if (!folderWritable(folder)) {
        folder = folders.fallback;
        std::error_code ec;
        fs::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
        if (!folderWritable(folder)) {
            *error = Status::failure({FailureKind::noLockFolder, device.string()});
            return std::nullopt;
        }
    }
    fs::path file = folder / name;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (createLockFile(file, error))
            return PortLock(file);
        if (auto holder = liveOwner(file)) {
            *error = Status::failure({FailureKind::portInUse, device.string(), 0, *holder});
            return std::nullopt;
        }
        ::unlink(file.c_str());  // stale: its process is gone
    }
    return std::nullopt;
}

PortLock::PortLock(PortLock&& other) noexcept : file_(std::move(other.file_)) {
    other.file_.clear();
}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        other.file_.clear();
    }
    return *this;
}

PortLock::~PortLock() {
    release();
}

void PortLock::release() {
    if (file_.empty())
        return;
    // Remove only a file that is still ours.
    if (readLockOwner(file_) == static_cast<long>(::getpid()))
        ::unlink(file_.c_str());
    file_.clear();
}

}  // namespace pelmar::line
