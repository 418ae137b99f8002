// A serial port (any tty: a UART, a USB modem, a pseudo-terminal) opened exclusively and driven
// without blocking: reads return what is queued, waits are poll() with a deadline and a wake-up
// descriptor, writes give up at their deadline instead of hanging on a modem that holds CTS low.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "pelmar/line/port_lock.h"
#include "pelmar/platform/status.h"

namespace pelmar::line {

using Deadline = std::chrono::steady_clock::time_point;

// Line errors the driver counted since the last query (overruns, framing, parity, breaks).
struct LineErrorCounts {
    long overruns = 0;
    long framing = 0;
    long parity = 0;
    long breaks = 0;
    long total() const { return overruns + framing + parity + breaks; }
};

enum class WaitResult { ready, timedOut, woken, failed };

class SerialPort {
  public:
    static constexpr int kOpenSpeed = 19200;

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for exclusive use: refuses a device that does not exist, is not a tty or
    // is held by another program (lock file or TIOCEXCL), then sets 19200 bit/s, 8-N-1,
    // hardware flow control, raw mode, and raises DTR and RTS.
    Status open(const std::filesystem::path& device, const PortLockFolders& folders = {});
    // Safe when nothing is open; closing twice does nothing.
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& device() const { return device_; }

    // Reads at most buffer.size() bytes of what is queued now; 0 when nothing is.
    size_t read(std::span<std::byte> buffer);
    // Writes every byte or fails at the deadline; returns how many bytes went out.
    size_t write(std::span<const std::byte> bytes, Deadline deadline);
    size_t write(std::string_view text, Deadline deadline);

    // Waits until input is queued, the deadline passes or wakeFd (when >= 0) becomes readable.
    WaitResult waitReadable(std::optional<Deadline> deadline, int wakeFd) const;

    size_t inputQueued() const;   // FIONREAD
    size_t outputQueued() const;  // TIOCOUTQ; USB adapters may not count bytes they still hold
    bool purgeInput();
    bool purgeOutput();
    // Waits until the output queue is empty; false at the deadline.
    bool drain(Deadline deadline) const;

    // Sets the speed, standard or not (BOTHER), and reads back what the driver really set.
    // Fails when the driver set anything else.
    Status setSpeed(int bitsPerSecond);
    // The speed the driver reports; 0 when nothing is open.
    int speed() const;

    // What the driver counted since the last call; the counts are then taken as seen.
    LineErrorCounts takeLineErrors();

  private:
    int fd_ = -1;
    std::filesystem::path device_;
    std::optional<PortLock> lock_;
    std::optional<LineErrorCounts> lastCounts_;
};

}  // namespace pelmar::line
