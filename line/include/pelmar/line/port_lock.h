// The UUCP lock file of a serial device ("LCK..ttyS0" holding the owner's process id), which
// every fax, voice and dial-up program on the machine checks before it touches a port. When
// the system lock folder cannot be written, a private folder stands in; lock files in the
// system folder are still honoured.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pelmar/platform/status.h"

namespace pelmar::line {

struct PortLockFolders {
    std::filesystem::path system = "/var/lock";
    // Used when `system` is not writable: $XDG_RUNTIME_DIR/pelmar-lock, else
    // /tmp/pelmar-lock-<uid>.
    std::filesystem::path fallback = defaultFallback();

    static std::filesystem::path defaultFallback();
};

// "LCK.." + the device's name below /dev with "/" turned into "_" ("/dev/pts/3" -> "LCK..pts_3"),
// after following symbolic links; a device outside /dev is named by its whole path.
std::string lockFileName(const std::filesystem::path& device);

class PortLock {
  public:
    // Takes the lock for this process. A lock file whose process no longer runs is stale and
    // is replaced. Fails (portInUse with the holder's process id) when another process holds it.
    static std::optional<PortLock> acquire(const std::filesystem::path& device,
                                           const PortLockFolders& folders, Status* error);

    PortLock(PortLock&& other) noexcept;
    PortLock& operator=(PortLock&& other) noexcept;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    ~PortLock();

    const std::filesystem::path& file() const { return file_; }

  private:
    explicit PortLock(std::filesystem::path file) : file_(std::move(file)) {}
    void release();
    std::filesystem::path file_;
};

// The process that holds a live lock on the device (this process included), if any. Looks only
// at the lock files, never opens the device, so probing cannot hang up another program's call.
std::optional<long> portLockHolder(const std::filesystem::path& device,
                                   const PortLockFolders& folders);

}  // namespace pelmar::line
