// One byte channel to the modem, reached either directly through a serial port or through the
// telephony shim. The shim's line devices are configured modems: opening a line opens the modem
// and watches it for RING and caller identification, reporting rings to the host; connecting
// hands the tty over to the engine as the call's data channel.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pelmar/line/caller_identity.h"
#include "pelmar/line/serial_port.h"
#include "pelmar/line/wake_signal.h"
#include "pelmar/platform/status.h"

namespace pelmar::line {

// Notification codes sent to the host: a ring on the watched line, and the loss of the line's
// modem while it was watched (the host closes the line and opens it again).
inline constexpr int kRingNotification = 600;
inline constexpr int kLineLostNotification = 777;

// Purge flags of CommAction.
inline constexpr int kAbortWrites = 1;
inline constexpr int kAbortReads = 2;
inline constexpr int kClearOutput = 4;
inline constexpr int kClearInput = 8;

// A line device of the telephony shim: a modem and the name it is known by.
struct LineDevice {
    std::filesystem::path device;
    std::string name;
};

struct LineAccessConfig {
    PortLockFolders lockFolders;
    std::vector<LineDevice> lineDevices;
    // Rings further apart than this start a new call: the previous caller's identity is dropped.
    std::chrono::milliseconds ringSequenceGap{8000};
};

class LineAccess {
  public:
    using Notify = std::function<void(int code)>;

    explicit LineAccess(LineAccessConfig config = {});
    ~LineAccess();
    LineAccess(const LineAccess&) = delete;
    LineAccess& operator=(const LineAccess&) = delete;

    // Where notifications go. Rings arrive on the line watcher's thread.
    void setNotify(Notify notify);

    // Serial way.
    Status openComm(const std::filesystem::path& device);
    bool commOpen() const { return port_.isOpen() && !watching_; }

    // Telephony way: opens line device `index` of the configuration and watches it for rings.
    Status openLine(int index);
    bool isLineOpen() const { return lineOpen_; }
    // Stops watching and hands the tty over as the data channel. False when no line is open,
    // and when a call is being offered (the line rang) that the host does not accept
    // (setAcceptCalls): an offered call is taken over only when accepted.
    bool connect();
    // Closes whatever is open; safe in any state. Returns whether anything was open.
    bool closeLine();

    // The data channel (valid once openComm or connect succeeded).
    size_t readComm(std::span<std::byte> buffer);
    // Writes with a time limit that grows with the data (a modem holding CTS low makes this
    // fail instead of hanging); returns the bytes written.
    size_t writeComm(std::span<const std::byte> bytes);
    size_t writeComm(std::string_view text);
    size_t inputQueued();
    size_t outputQueued();
    bool commAction(int flags);
    bool setSpeed(int bitsPerSecond);
    int speed() const { return port_.speed(); }
    SerialPort& port() { return port_; }

    // Fault injection for tests. The write hook says how many bytes of each write reach the
    // port (fewer: a short write, as a driver gives when the modem stops taking data). The
    // queue hook gives what outputQueued() reports from the driver's count (a pseudo-terminal
    // never counts its queue, a modem holding CTS low never drains it).
    using WriteHook = std::function<size_t(std::span<const std::byte> bytes)>;
    using QueueHook = std::function<size_t(size_t driverCount)>;
    void setWriteHook(WriteHook hook) { writeHook_ = std::move(hook); }
    void setOutputQueueHook(QueueHook hook) { queueHook_ = std::move(hook); }

    // Line errors counted since the port opened (the driver's counters are read, and taken as
    // seen, on every queue query).
    LineErrorCounts lineErrors() const;

    // Whether an offered call may be taken over by connect().
    void setAcceptCalls(bool accept) { acceptCalls_ = accept; }
    bool acceptCalls() const { return acceptCalls_; }
    // Sends the ring notification as if the line had rung.
    void simulateRing();
    std::string callerIdentity() const;
    // The identity into a fixed buffer, always terminated; returns its length.
    size_t copyCallerIdentity(std::span<char> buffer) const;

    const LineAccessConfig& config() const { return config_; }

  private:
    void watchLine();
    void stopWatching();
    void noteLineErrors();
    void notify(int code);

    LineAccessConfig config_;
    SerialPort port_;
    WakeSignal stopWatch_;
    std::thread watcher_;
    std::atomic<bool> watching_{false};
    bool lineOpen_ = false;
    std::atomic<bool> acceptCalls_{false};
    std::atomic<bool> callOffered_{false};  // the open line rang
    WriteHook writeHook_;
    QueueHook queueHook_;

    mutable std::mutex mutex_;  // guards the fields below, shared with the watcher
    Notify notify_;
    std::string callerIdentity_;
    LineErrorCounts errors_;
};

}  // namespace pelmar::line
