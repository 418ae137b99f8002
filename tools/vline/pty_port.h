// A pseudo-terminal standing in for a modem's serial port, reachable through a stable symlink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vline {

class PtyPort {
  public:
    // Creates the pty (raw, no echo) and the symlink at linkPath; an existing symlink there is
    // replaced, any other file is left alone and the port reports an error.
    explicit PtyPort(std::string linkPath);
    ~PtyPort();  // removes the symlink (only if it still points at our pty) and closes the pty
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    bool ok() const { return masterFd_ >= 0 && linked_; }
    const std::string& error() const { return error_; }
    const std::string& linkPath() const { return linkPath_; }
    const std::string& devicePath() const { return devicePath_; }
    int fd() const { return masterFd_; }

    enum class ReadResult { data, nothing, closed };
    // Reads what the program on the port has written. closed means no program holds the port.
    ReadResult read(std::vector<uint8_t>& into, size_t maxBytes);
    // Queues bytes for the program; written as the program drains its input.
    void write(std::span<const uint8_t> bytes);
    // Moves queued output into the pty as far as it accepts it.
    void flush();
    bool hasPendingOutput() const { return !pending_.empty(); }
    size_t pendingOutput() const { return pending_.size(); }
    void discardOutput() { pending_.clear(); }

  private:
    std::string linkPath_;
    std::string devicePath_;
    std::string error_;
    int masterFd_ = -1;
    bool linked_ = false;
    std::vector<uint8_t> pending_;
};

}  // namespace vline
