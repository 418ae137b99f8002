// A descriptor that a waiting thread polls beside its port, so that another thread can end the
// wait at once (Stop, the end of a waiting period, shutting down).
#pragma once

namespace pelmar::line {

class WakeSignal {
  public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Readable while raised; poll it for POLLIN.
    int fd() const { return fd_; }
    // Safe from any thread; raising twice is the same as once.
    void raise();
    // Lowers the signal so that the next wait sleeps again.
    void clear();
    bool raised() const;

  private:
    int fd_ = -1;
};

}  // namespace pelmar::line
