/*
 * Gives a program a device that behaves like a serial port. The constructor opens a pty master,
 * makes the slave raw and points the symlink at it; any failure is stored in error_ instead of
 * being thrown. Output goes through pending_: write appends to it, and flush drains it as far as
 * the non-blocking master accepts. write is the only caller of flush here, so a caller must call
 * flush again after the program has read. read returns what the program wrote, and tells a closed
 * slave apart from simply no data.
 */
#include "pty_port.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace vline {

namespace {

// Output a program never reads is dropped past this, so a stuck program cannot grow us.
constexpr size_t kMaxPendingOutput = 1 << 20;

}  // namespace

PtyPort::PtyPort(std::string linkPath) : linkPath_(std::move(linkPath)) {
    // Non-blocking, so read and write return at once instead of waiting on the program.
    masterFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (masterFd_ < 0 || grantpt(masterFd_) != 0 || unlockpt(masterFd_) != 0) {
        error_ = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
        return;
    }
    char name[128];
    if (ptsname_r(masterFd_, name, sizeof name) != 0) {
        error_ = std::string("cannot name the pseudo-terminal: ") + strerror(errno);
        return;
    }
    devicePath_ = name;
    // A fresh pty is cooked with echo: the modem's own replies would come back as commands.
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error_ = std::string("cannot open ") + name + ": " + strerror(errno);
        return;
    }
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(slave, TCSANOW, &tio);
    }
    close(slave);

    struct stat st {};
    // lstat examines the link itself, not its target, so a dangling symlink is still found and
    // replaced.
    if (lstat(linkPath_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error_ = linkPath_ + " exists and is not a symlink";
            return;
        }
        unlink(linkPath_.c_str());
    }
    // After any earlier error, linked_ stays false and ok() fails, even though masterFd_ may stay
    // open until destruction.
    if (symlink(name, linkPath_.c_str()) != 0) {
        error_ = "cannot create " + linkPath_ + ": " + strerror(errno);
        return;
    }
    linked_ = true;
}

PtyPort::~PtyPort() {
    if (linked_) {
        char target[256];
        // readlink does not add a terminating NUL, hence the byte held back in the buffer and the
        // explicit terminator below.
        ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n >= 0) {
            target[n] = '\0';
            if (devicePath_ == target)
                unlink(linkPath_.c_str());
        }
    }
    if (masterFd_ >= 0)
        close(masterFd_);
}

PtyPort::ReadResult PtyPort::read(std::vector<uint8_t>& into, size_t maxBytes) {
    // The buffer is grown to maxBytes, then cut to the number of bytes read; when nothing was read
    // it ends up empty.
    into.resize(maxBytes);
    ssize_t n = ::read(masterFd_, into.data(), maxBytes);
    if (n > 0) {
        into.resize(static_cast<size_t>(n));
        return ReadResult::data;
    }
    into.clear();
    // EIO: the last program holding the slave side closed it.
    if (n < 0 && errno == EIO)
        return ReadResult::closed;
    // EAGAIN, a zero read and errors other than EIO all count as nothing.
    return ReadResult::nothing;
}

void PtyPort::write(std::span<const uint8_t> bytes) {
    // A block that would pass the limit is dropped whole, so no part of it is ever queued.
    if (pending_.size() + bytes.size() > kMaxPendingOutput) {
        std::fprintf(stderr, "vline: %s: program is not reading, output dropped\n",
                     linkPath_.c_str());
        return;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    flush();
}

void PtyPort::flush() {
    while (!pending_.empty()) {
        ssize_t n = ::write(masterFd_, pending_.data(), pending_.size());
        // A zero return or any error other than EIO leaves the rest queued for a later flush.
        if (n <= 0) {
            if (n < 0 && errno == EIO)
                pending_.clear();  // nobody on the port
            return;
        }
        // Only the bytes actually written are removed, which keeps order across partial writes.
        pending_.erase(pending_.begin(), pending_.begin() + n);
    }
}

}  // namespace vline
