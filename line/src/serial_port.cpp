/*
 * Owns one open serial tty descriptor together with the port lock that covers it. open() checks
 * for a character device, takes the lock file, opens without blocking, claims exclusive tty
 * access, sets raw 8N1 with RTS/CTS flow control at 19200 bit/s, and flushes; close() undoes these
 * steps. Reads return only what is already queued, so callers wait with waitReadable, which a
 * second descriptor can interrupt. Writes retry until finished or the deadline passes, and line
 * error counters are reported as differences since the previous takeLineErrors call.
 */
#include "pelmar/line/serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "pelmar/platform/custom_speed.h"

namespace pelmar::line {
namespace {

int millisecondsUntil(Deadline deadline) {
    // Example: with 3.4 ms left, the cast truncates to 3 and the +1 gives 4. A deadline already
    // passed comes out negative and is clamped to 0, so poll returns at once. The 24-hour ceiling
    // keeps the value inside int.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Round up so a wait never returns just before its deadline and spins.
    return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 24LL * 3600 * 1000));
}

Status configure(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return Status::failure({FailureKind::portSetup, std::string(), errno});
    ::cfmakeraw(&settings);
    // Clearing CSIZE, PARENB and CSTOPB, then setting CS8, gives 8 data bits, no parity and one
    // stop bit. CREAD enables the receiver, CLOCAL ignores the modem status lines, and CRTSCTS
    // turns on hardware flow control.
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
    // Keep DTR up when the port closes only as the driver default says (HUPCL): closing a
    // port ends its call, which is what a session's end wants.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    // With VMIN and VTIME both zero, read returns at once with whatever is queued and never waits
    // for a byte count or a timer.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B19200);
    ::cfsetospeed(&settings, B19200);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return Status::failure({FailureKind::portSetup, std::string(), errno});
    // Raises DTR and RTS; the ioctl result is deliberately ignored.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines; not an error
    return Status::success();
}

}  // namespace

SerialPort::~SerialPort() {
    close();
}

// The order matters. stat runs before the lock, so a missing or non-character device fails without
// touching lock files. The lock lives only in a local optional until every step succeeds, so each
// early return releases it through its destructor, and each return after the open also closes fd.
Status SerialPort::open(const std::filesystem::path& device, const PortLockFolders& folders) {
    if (isOpen())
        return Status::failure({FailureKind::portAlreadyOpen, device_.string()});
    struct stat info {};
    // stat follows symbolic links, so a link that points at a character device passes this check.
    if (::stat(device.c_str(), &info) != 0)
        return Status::failure({FailureKind::cannotOpen, device.string(), errno});
    if (!S_ISCHR(info.st_mode))
        return Status::failure({FailureKind::notSerialDevice, device.string()});

    Status error = Status::success();
    std::optional<PortLock> lock = PortLock::acquire(device, folders, &error);
    if (!lock)
        return error;

    // O_NONBLOCK keeps open from waiting for carrier and makes later reads and writes return
    // EAGAIN instead of blocking. O_NOCTTY stops the tty from becoming the process's controlling
    // terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Status::failure({FailureKind::cannotOpen, device.string(), errno});
    if (!::isatty(fd)) {
        ::close(fd);
        return Status::failure({FailureKind::notSerialDevice, device.string()});
    }
    // TIOCEXCL keeps out later openers that ignore lock files; a tty already held this way
    // refuses our open above with EBUSY.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        int error = errno;
        ::close(fd);
        return Status::failure({FailureKind::portSetup, device.string(), error});
    }
    if (Status configured = configure(fd); !configured) {
        ::close(fd);
        return Status::failure(
            {FailureKind::portSetup, device.string(), configured.detail().errorNumber});
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    device_ = device;
    lock_ = std::move(lock);
    // With lastCounts_ empty, value_or(now) makes the next call return all zeros while it stores
    // the current counters as the baseline.
    lastCounts_.reset();
    takeLineErrors();  // start counting from now
    return Status::success();
}

// Can be called on a closed port. Exclusive access is dropped before the descriptor is closed, and
// the lock file is released only after that.
void SerialPort::close() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    lock_.reset();
    device_.clear();
}

// Returns 0 both when nothing is queued and on errors, so callers use waitReadable to tell whether
// data is expected.
size_t SerialPort::read(std::span<std::byte> buffer) {
    if (fd_ < 0 || buffer.empty())
        return 0;
    for (;;) {
        ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got > 0)
            return static_cast<size_t>(got);
        if (got < 0 && errno == EINTR)
            continue;
        return 0;  // nothing queued (EAGAIN), or the far end went away (EIO on a pty)
    }
}

// Returns the number of bytes written, which is less than bytes.size() when the deadline passes,
// the port reports an error or hangs up, or the port is closed. When the driver takes nothing
// (EAGAIN or a zero result), the loop waits for POLLOUT until the deadline.
size_t SerialPort::write(std::span<const std::byte> bytes, Deadline deadline) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN)
            break;
        pollfd entry{fd_, POLLOUT, 0};
        int timeout = millisecondsUntil(deadline);
        // A timeout of 0 means the deadline has already passed, so the loop stops without polling.
        if (timeout == 0 || ::poll(&entry, 1, timeout) <= 0)
            break;
        if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
    }
    return done;
}

size_t SerialPort::write(std::string_view text, Deadline deadline) {
    return write(std::as_bytes(std::span(text.data(), text.size())), deadline);
}

// A negative wakeFd means only the port is polled. With no deadline the timeout is -1 and poll
// waits indefinitely. A wake-up is checked before port data, so it wins when both arrive together.
WaitResult SerialPort::waitReadable(std::optional<Deadline> deadline, int wakeFd) const {
    if (fd_ < 0)
        return WaitResult::failed;
    for (;;) {
        pollfd entries[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int count = wakeFd >= 0 ? 2 : 1;
        int timeout = deadline ? millisecondsUntil(*deadline) : -1;
        int ready = ::poll(entries, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::failed;
        }
        if (count == 2 && (entries[1].revents & POLLIN))
            return WaitResult::woken;
        short events = entries[0].revents;
        if (events & POLLNVAL)
            return WaitResult::failed;
        // A hang-up with bytes still queued skips this branch and is reported as ready, so the
        // remaining input can still be read.
        if ((events & POLLHUP) && inputQueued() == 0) {
            // The far end hung up (a closed pseudo-terminal): nothing will come, and poll would
            // report it again at once; wait for the deadline or the wake-up instead of spinning.
            if (!deadline)
                return WaitResult::failed;
            pollfd wake{wakeFd, POLLIN, 0};
            if (wakeFd >= 0 && ::poll(&wake, 1, millisecondsUntil(*deadline)) > 0)
                return WaitResult::woken;
            if (wakeFd < 0)
                std::this_thread::sleep_until(*deadline);
            return WaitResult::timedOut;
        }
        if (events & (POLLIN | POLLHUP))
            return WaitResult::ready;
        if (events & POLLERR)
            return WaitResult::failed;
        // When poll reports only events that none of the checks above handle, the loop polls
        // again.
        if (ready == 0)
            return WaitResult::timedOut;
    }
}

size_t SerialPort::inputQueued() const {
    int count = 0;
    // A closed port, a failed ioctl or a negative count are all reported as 0.
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<size_t>(count);
}

size_t SerialPort::outputQueued() const {
    int count = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &count) != 0 || count < 0)
        return 0;
    return static_cast<size_t>(count);
}

bool SerialPort::purgeInput() {
    return fd_ >= 0 && ::tcflush(fd_, TCIFLUSH) == 0;
}
bool SerialPort::purgeOutput() {
    return fd_ >= 0 && ::tcflush(fd_, TCOFLUSH) == 0;
}

// Checks the output queue every 5 ms instead of blocking in tcdrain, so it can give up at the
// deadline. It returns false when the deadline passes or the port is closed.
bool SerialPort::drain(Deadline deadline) const {
    while (fd_ >= 0 && outputQueued() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fd_ >= 0;
}

Status SerialPort::setSpeed(int bitsPerSecond) {
    if (fd_ < 0)
        return Status::failure("the port is not open");
    if (bitsPerSecond <= 0)
        return Status::failure("invalid speed");
    if (!pelmar::setAnySpeed(fd_, bitsPerSecond))
        return Status::failure({FailureKind::portSetup, device_.string(), errno});
    // Reads the speed back, so a driver that picks a different rate than requested produces a
    // failure message naming both numbers.
    int actual = pelmar::readSpeed(fd_);
    if (actual != bitsPerSecond)
        return Status::failure(device_.string() + ": the driver set " + std::to_string(actual) +
                               " bit/s instead of " + std::to_string(bitsPerSecond));
    return Status::success();
}

int SerialPort::speed() const {
    return fd_ < 0 ? 0 : pelmar::readSpeed(fd_);
}

// Driver overruns and buffer overruns are summed into one count. Example: a framing baseline of 5
// and a current counter of 8 returns 3 and stores 8. A closed port or a failed ioctl returns zeros
// and leaves the baseline unchanged.
LineErrorCounts SerialPort::takeLineErrors() {
    serial_icounter_struct counters{};
    if (fd_ < 0 || ::ioctl(fd_, TIOCGICOUNT, &counters) != 0)
        return {};
    LineErrorCounts now{counters.overrun + counters.buf_overrun, counters.frame, counters.parity,
                        counters.brk};
    LineErrorCounts seen = lastCounts_.value_or(now);
    lastCounts_ = now;
    return {now.overruns - seen.overruns, now.framing - seen.framing, now.parity - seen.parity,
            now.breaks - seen.breaks};
}

}  // namespace pelmar::line
