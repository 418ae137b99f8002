/*
 * Wraps an eventfd as a flag that one thread raises and another thread's poll can wake on. raise
 * adds 1 to the counter, clear reads the counter back to zero, and raised polls without waiting.
 * Because the descriptor is non-blocking, clear returns at once when nothing was raised.
 */
#include "pelmar/line/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace pelmar::line {

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without it no wait could be interrupted; running on would hang Stop.
    if (fd_ < 0)
        std::abort();
}

WakeSignal::~WakeSignal() {
    ::close(fd_);
}

void WakeSignal::raise() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeSignal::clear() {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t got = ::read(fd_, &value, sizeof value);
}

bool WakeSignal::raised() const {
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

}  // namespace pelmar::line
