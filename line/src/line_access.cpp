/*
 * Drives one modem channel over a single SerialPort. openComm opens the port directly. openLine
 * also opens it and starts a watcher thread that reads modem output line by line, notes RING and
 * NMBR/NAME lines and reports rings, until connect or closeLine raises stopWatch_ and joins the
 * thread. While watching_ is set, readComm, writeComm and inputQueued give 0, so the engine cannot
 * take bytes the watcher is parsing. The notify target, caller identity and error totals are
 * shared with the watcher under mutex_, and notifications are called outside the lock.
 */
#include "pelmar/line/line_access.h"

#include <algorithm>

namespace pelmar::line {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Longest modem line the watcher keeps; longer noise is dropped.
constexpr size_t kWatchLineLimit = 256;

// Ten bits per byte for 8-N-1. For 1000 bytes at 19200 bit/s the wire time is 520 ms, giving a
// limit of 2000 + 1040 = 3040 ms; a speed of 0 gives 2000 ms.
milliseconds writeTimeLimit(size_t bytes, int speed) {
    // Twice the time the bytes take on the wire, plus two seconds for the modem to take them.
    long long wire = speed > 0 ? static_cast<long long>(bytes) * 10 * 1000 / speed : 0;
    return milliseconds(2000 + 2 * wire);
}

}  // namespace

LineAccess::LineAccess(LineAccessConfig config) : config_(std::move(config)) {}

LineAccess::~LineAccess() {
    closeLine();
}

void LineAccess::setNotify(Notify notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

void LineAccess::notify(int code) {
    Notify target;
    {
        std::lock_guard lock(mutex_);
        target = notify_;
    }
    if (target)
        target(code);
}

// A watched line also holds the port, so this refuses while a line is open. The error totals
// restart so that lineErrors counts from this open.
Status LineAccess::openComm(const std::filesystem::path& device) {
    if (port_.isOpen())
        return Status::failure("a port is already open");
    Status opened = port_.open(device, config_.lockFolders);
    if (opened) {
        std::lock_guard lock(mutex_);
        errors_ = {};
    }
    return opened;
}

// The caller identity is cleared before the watcher starts, so an identity from an earlier line is
// never reported for this one.
Status LineAccess::openLine(int index) {
    if (lineOpen_ || port_.isOpen())
        return Status::failure("a line is already open");
    if (index < 0 || static_cast<size_t>(index) >= config_.lineDevices.size())
        return Status::failure("no line device " + std::to_string(index));
    if (Status opened = openComm(config_.lineDevices[index].device); !opened)
        return opened;
    {
        std::lock_guard lock(mutex_);
        callerIdentity_.clear();
    }
    lineOpen_ = true;
    callOffered_ = false;
    // stopWatching leaves the signal raised, so it must be cleared here or the new watcher would
    // end at once. watching_ is set before the thread starts, so reads return 0 from the start.
    stopWatch_.clear();
    watching_ = true;
    watcher_ = std::thread([this] { watchLine(); });
    return Status::success();
}

// Without a ring (an outgoing call) this always succeeds; a refused offered call leaves the
// watcher running.
bool LineAccess::connect() {
    if (!lineOpen_ || !port_.isOpen())
        return false;
    if (callOffered_ && !acceptCalls_)
        return false;  // the line keeps watching; the call is not ours to take
    stopWatching();
    return true;
}

// The watcher is stopped before the port closes, so it never polls a closed descriptor.
bool LineAccess::closeLine() {
    bool wasOpen = lineOpen_ || port_.isOpen();
    stopWatching();
    port_.close();
    lineOpen_ = false;
    callOffered_ = false;
    return wasOpen;
}

// The watcher sees the raised signal as woken and returns, and join waits for that; watching_ is
// cleared even when no thread ran.
void LineAccess::stopWatching() {
    if (watcher_.joinable()) {
        stopWatch_.raise();
        watcher_.join();
    }
    watching_ = false;
}

// The wait has no deadline, so any result other than ready or woken is a failure; it sends the
// line-lost notification and ends the thread.
void LineAccess::watchLine() {
    std::string line;
    std::string number;
    std::string name;
    std::optional<steady_clock::time_point> lastRing;
    std::byte chunk[512];
    for (;;) {
        WaitResult waited = port_.waitReadable(std::nullopt, stopWatch_.fd());
        if (waited == WaitResult::woken)
            return;  // stopped
        if (waited != WaitResult::ready) {
            // The modem went away (unplugged, hung up): the host closes and opens the line again.
            notify(kLineLostNotification);
            return;
        }
        size_t got = port_.read(chunk);
        for (size_t i = 0; i < got; ++i) {
            char c = static_cast<char>(chunk[i]);
            // Either CR or LF ends a line, and the empty line between a CR LF pair is skipped.
            // Text beyond 256 characters is dropped, but the line is still matched.
            if (c != '\r' && c != '\n') {
                if (line.size() < kWatchLineLimit)
                    line += c;
                continue;
            }
            if (line.empty())
                continue;
            auto now = steady_clock::now();
            if (line == "RING") {
                // With the default 8000 ms gap, rings 5 s apart are one call and keep the
                // identity, while a ring 10 s after the last one starts a new caller.
                if (!lastRing || now - *lastRing > config_.ringSequenceGap) {
                    // A new call: whatever identity the last one had is not this caller's.
                    number.clear();
                    name.clear();
                    std::lock_guard lock(mutex_);
                    callerIdentity_.clear();
                }
                lastRing = now;
                // The flag stays set until closeLine or the next openLine, so connect needs
                // acceptCalls from now on.
                callOffered_ = true;
                notify(kRingNotification);
            } else if (auto value = findModemLineValue(line + "\r\n", "NMBR")) {
                number = cleanCallerNumber(*value);
            } else if (auto value = findModemLineValue(line + "\r\n", "NAME")) {
                name = cleanCallerName(*value);
            }
            // The identity is rebuilt after every line once either part is known. A RING that
            // starts a new call has just emptied both, so its cleared identity is not overwritten.
            if (!number.empty() || !name.empty()) {
                std::lock_guard lock(mutex_);
                callerIdentity_ = composeCallerIdentity(number, name);
            }
            line.clear();
        }
    }
}

size_t LineAccess::readComm(std::span<std::byte> buffer) {
    if (watching_)
        return 0;
    return port_.read(buffer);
}

size_t LineAccess::writeComm(std::span<const std::byte> bytes) {
    if (watching_ || !port_.isOpen())
        return 0;
    // The hook's count is capped at the span size, and the deadline is worked out from the
    // shortened length.
    if (writeHook_)
        bytes = bytes.first(std::min(writeHook_(bytes), bytes.size()));
    auto deadline = steady_clock::now() + writeTimeLimit(bytes.size(), port_.speed());
    return port_.write(bytes, deadline);
}

size_t LineAccess::writeComm(std::string_view text) {
    return writeComm(std::as_bytes(std::span(text.data(), text.size())));
}

// The totals are updated under the lock because lineErrors may read them from another thread.
void LineAccess::noteLineErrors() {
    LineErrorCounts fresh = port_.takeLineErrors();
    std::lock_guard lock(mutex_);
    errors_.overruns += fresh.overruns;
    errors_.framing += fresh.framing;
    errors_.parity += fresh.parity;
    errors_.breaks += fresh.breaks;
}

LineErrorCounts LineAccess::lineErrors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

size_t LineAccess::inputQueued() {
    noteLineErrors();
    // Error counters are taken even while watching, but queued input is hidden then.
    return watching_ ? 0 : port_.inputQueued();
}

size_t LineAccess::outputQueued() {
    noteLineErrors();
    size_t queued = port_.outputQueued();
    // The hook receives the driver's count and its result replaces it.
    return queueHook_ ? queueHook_(queued) : queued;
}

// The abort flags are ignored. Both purges are attempted even when the first fails, and either
// failure gives false.
bool LineAccess::commAction(int flags) {
    if (!port_.isOpen())
        return false;
    bool ok = true;
    // Writes complete before writeComm returns and reads never wait, so there is nothing
    // pending to abort; only the queues are cleared.
    if (flags & kClearOutput)
        ok = port_.purgeOutput() && ok;
    if (flags & kClearInput)
        ok = port_.purgeInput() && ok;
    return ok;
}

bool LineAccess::setSpeed(int bitsPerSecond) {
    return port_.setSpeed(bitsPerSecond).ok();
}

// callOffered_ is not set, so a simulated ring never makes connect refuse.
void LineAccess::simulateRing() {
    notify(kRingNotification);
}

std::string LineAccess::callerIdentity() const {
    std::lock_guard lock(mutex_);
    return callerIdentity_;
}

// The identity is copied under the lock first, so the buffer copy runs without holding it.
size_t LineAccess::copyCallerIdentity(std::span<char> buffer) const {
    return copyTerminated(callerIdentity(), buffer);
}

}  // namespace pelmar::line
