/*
 * Saves a serial port's termios settings and its speed, sets any positive speed, and puts both
 * back on restore. Speeds without a B-constant go through setAnySpeed and readSpeed. SUPPort
 * dispatches on an operation code using one static PortSettings, so a restore only succeeds after
 * a successful save in the same process.
 */
#include "pelmar/voice/port_settings.h"

#include "pelmar/platform/custom_speed.h"

namespace pelmar::voice {

bool PortSettings::save(int fd) {
    termios current{};
    if (::tcgetattr(fd, &current) != 0)
        return false;
    saved_ = current;
    // A speed that has no B-constant reads back only through termios2.
    savedSpeed_ = readSpeed(fd);
    return true;
}

bool PortSettings::setSpeed(int fd, int bitsPerSecond) {
    if (bitsPerSecond <= 0)
        return false;
    return setAnySpeed(fd, bitsPerSecond);
}

bool PortSettings::restore(int fd) {
    if (!saved_)
        return false;
    // tcsetattr puts back the saved flags and any B-constant speed.
    if (::tcsetattr(fd, TCSANOW, &*saved_) != 0)
        return false;
    // The saved speed is written again only when a speed was read at save time (above zero) and
    // the port now reads a different one.
    return savedSpeed_ <= 0 || readSpeed(fd) == savedSpeed_ || setAnySpeed(fd, savedSpeed_);
}

int SUPPort(int fd, int bitsPerSecond, int operation) {
    // One instance serves every call and every fd, so a restore applies whatever the last
    // successful save stored, even if it came from another fd.
    static PortSettings settings;
    switch (operation) {
        case kPortSave:
            return settings.save(fd) ? 1 : 0;
        case kPortSet:
            return settings.setSpeed(fd, bitsPerSecond) ? 1 : 0;
        case kPortRestore:
            return settings.restore(fd) ? 1 : 0;
        default:
            return operation;
    }
}

}  // namespace pelmar::voice
