/*
 * Marks a running component with an exclusive flock on a per-component file in the private runtime
 * folder, so a second copy can refuse to start and others can see it is running. The lock lasts as
 * long as the PresenceMark holding the descriptor. SetIdent keeps up to three marks for callers
 * that pass plain integers.
 */
#include "pelmar/platform/presence_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/runtime_folder.h"
#include "pelmar/platform/status.h"

namespace pelmar {
namespace {

std::filesystem::path markPath(const std::filesystem::path& folder, Component component) {
    return folder / (std::string(componentName(component)) + ".lock");
}

}  // namespace

std::string_view componentName(Component component) {
    switch (component) {
        case Component::Fax:
            return "Fax";
        case Component::Viewer:
            return "Viewer";
        case Component::Phonebook:
            return "Phonebook";
        case Component::Scheduler:
            // The scheduler's mark file and messages use the name Chronel.
            return "Chronel";
    }
    return "Unknown";
}

std::optional<PresenceMark> PresenceMark::take(const std::filesystem::path& installFolder,
                                               Component component, std::string* error) {
    std::string ignored;
    // A local string stands in so the calls below can always write the reason.
    if (!error)
        error = &ignored;
    std::optional<std::filesystem::path> folder = privateRuntimeFolder(installFolder, error);
    if (!folder)
        return std::nullopt;
    const std::filesystem::path path = markPath(*folder, component);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = errnoMessage("Cannot open " + path.string(), errno);
        return std::nullopt;
    }
    // Non-blocking: a held lock fails at once instead of waiting for the other process to exit.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = std::string(componentName(component)) + " is already running";
        ::close(fd);
        return std::nullopt;
    }
    return PresenceMark(fd);
}

PresenceMark::PresenceMark(PresenceMark&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

PresenceMark& PresenceMark::operator=(PresenceMark&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

PresenceMark::~PresenceMark() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the last descriptor drops the lock
}

bool isComponentRunning(const std::filesystem::path& installFolder, Component component) {
    std::string error;
    std::optional<std::filesystem::path> folder = privateRuntimeFolder(installFolder, &error);
    if (!folder)
        return false;
    const std::filesystem::path path = markPath(*folder, component);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Opened read-only and never created, so checking leaves no file behind.
    if (fd < 0)
        return false;  // never marked
    // A shared lock is refused exactly while some process holds the exclusive one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int SetIdent(int component, int running) {
    static std::mutex guard;
    // Static, so each mark stays held until it is reset here or the process ends.
    static std::array<std::optional<PresenceMark>, 3> marks;
    // Indices outside 0..2 return 0; otherwise 1 means the request was carried out and 0 that the
    // mark could not be taken.
    if (component < 0 || component > 2)
        return 0;
    std::lock_guard lock(guard);
    std::optional<PresenceMark>& mark = marks[static_cast<size_t>(component)];
    if (!running) {
        mark.reset();
        return 1;
    }
    // Marking twice is harmless: an existing mark answers 1 without locking again.
    if (mark)
        return 1;
    mark = PresenceMark::take(locateInstallFolder(), static_cast<Component>(component), nullptr);
    return mark ? 1 : 0;
}

}  // namespace pelmar
