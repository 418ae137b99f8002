// Saving the serial port's settings before voice mode, setting its speed, and restoring them
// afterwards (`SUPPort`). The speed may be any value the driver takes, standard or not.
#pragma once

#include <termios.h>

#include <optional>

namespace pelmar::voice {

enum PortOperation : int {
    kPortSave = 0,
    kPortSet = 1,
    kPortRestore = 2,
};

class PortSettings {
  public:
    // Keeps the port's current settings.
    bool save(int fd);
    // Sets the speed, keeping every other setting. (The flow-control thresholds of other
    // systems have no termios form; the driver's own apply.)
    bool setSpeed(int fd, int bitsPerSecond);
    // Puts the saved settings back, speed included; false when nothing was saved.
    bool restore(int fd);

  private:
    std::optional<termios> saved_;
    int savedSpeed_ = 0;
};

// The process-wide settings: 1 when the system calls succeeded, 0 when not; any other
// operation returns the operation's value.
int SUPPort(int fd, int bitsPerSecond, int operation);

}  // namespace pelmar::voice
