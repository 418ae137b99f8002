/*
 * Exposes a flat call set that returns plain integers over one process-wide LineAccess object,
 * which is built lazily from the user's configured line devices on first use or replaced outright
 * by configure(). Each call forwards to that object, turning bool results into 1 or 0 and sizes
 * into ints clamped to the int range. Port names of the form "COMn" are mapped to device paths
 * through the user configuration; any other string is used as a path. A separate atomic flag
 * records a break request, and location queries read the current user's dialing settings.
 */
#include "pelmar/line/portix.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

#include "pelmar/line/country_table.h"
#include "pelmar/line/telephony_services.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/user_config.h"

namespace pelmar::portix {
namespace {

// Guards only the creation and replacement of instance; calls made through the returned reference
// run without holding it.
std::mutex instanceMutex;
std::unique_ptr<line::LineAccess> instance;
std::atomic<bool> breakFlag{false};

// "COM3" (any case) is a port number; anything else is a device path.
std::string devicePathOf(std::string_view port) {
    // Requires at least one character after "COM", so "COM" alone is treated as a path. Any
    // non-digit sends the whole string back as a path, so "COM12" becomes portDevicePath(..., 12)
    // but "COM1x" stays "COM1x". The check for more than 1000 runs before each new digit is added,
    // which keeps number far from int overflow.
    if (port.size() > 3 && std::toupper(static_cast<unsigned char>(port[0])) == 'C' &&
        std::toupper(static_cast<unsigned char>(port[1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(port[2])) == 'M') {
        int number = 0;
        for (char c : port.substr(3)) {
            if (c < '0' || c > '9' || number > 1000)
                return std::string(port);
            number = number * 10 + (c - '0');
        }
        return portDevicePath(UserConfig(), number);
    }
    return std::string(port);
}

// A size above 2147483647 is reported as 2147483647 instead of wrapping to a negative int.
int count(size_t value) {
    return static_cast<int>(std::min<size_t>(value, 0x7fffffff));
}

}  // namespace

// The device list built here is the one SelectDevice later indexes through config().lineDevices.
line::LineAccess& processLine() {
    std::lock_guard lock(instanceMutex);
    if (!instance) {
        line::LineAccessConfig config;
        config.lineDevices = line::configuredLineDevices(UserConfig());
        instance = std::make_unique<line::LineAccess>(std::move(config));
    }
    return *instance;
}

// Destroys any existing LineAccess and installs a new one built from the given config.
void configure(line::LineAccessConfig config) {
    std::lock_guard lock(instanceMutex);
    instance = std::make_unique<line::LineAccess>(std::move(config));
}

int OpenCommL(std::string_view port) {
    return processLine().openComm(devicePathOf(port)).ok() ? 1 : 0;
}
int SetPState(int bitsPerSecond) {
    return processLine().setSpeed(bitsPerSecond) ? 1 : 0;
}
int GetBR() {
    return processLine().speed();
}
int ReadCommL(std::span<std::byte> buffer) {
    return count(processLine().readComm(buffer));
}
int WriteCommL(std::span<const std::byte> bytes) {
    return count(processLine().writeComm(bytes));
}
int GetInQue() {
    return count(processLine().inputQueued());
}
int GetOutQue() {
    return count(processLine().outputQueued());
}
int CommAction(int purgeFlags) {
    return processLine().commAction(purgeFlags) ? 1 : 0;
}
int OpenLineL(int device) {
    return processLine().openLine(device).ok() ? 1 : 0;
}
int OpenLineL() {
    // Uses the device index stored in the current user's settings, which SelectDevice writes
    // through storeSelectedDevice.
    return OpenLineL(Settings::forCurrentUser().get(setting::TAPIDevice));
}
// Does not touch the process line; it returns 0 whenever the country list has at least one entry.
int OpenLineA() {
    // The location services stand on the shipped country table; without it there is nothing
    // to dial by.
    return line::countryList().empty() ? kLocationServicesUnavailable : 0;
}
int IsLineOpen() {
    return processLine().isLineOpen() ? 1 : 0;
}
int MConnectL() {
    return processLine().connect() ? 1 : 0;
}
int CloseLineL() {
    return processLine().closeLine() ? 1 : 0;
}

int HandleAcceptL(bool accept) {
    // The result is the accept state read back after setting it, not the value that was requested.
    processLine().setAcceptCalls(accept);
    return processLine().acceptCalls() ? 1 : 0;
}

void GetWnd(std::function<void(int)> notify) {
    processLine().setNotify(std::move(notify));
}

// Always reports 1, whatever the simulated ring does.
int PU() {
    processLine().simulateRing();
    return 1;
}

int GetCID(std::span<char> buffer) {
    return count(processLine().copyCallerIdentity(buffer));
}
std::vector<std::string> GetCList() {
    return line::countryList();
}
std::optional<std::string> GetCCInfo(int item, std::string_view canonicalNumber) {
    // Rejects numbers outside 0 to countryEntry before the cast, so only values in that range
    // reach locationInfo.
    if (item < 0 || item > static_cast<int>(line::LocationItem::countryEntry))
        return std::nullopt;
    line::DialingLocation location = line::readDialingLocation(Settings::forCurrentUser());
    return line::locationInfo(static_cast<line::LocationItem>(item), location, canonicalNumber);
}

int SelectDevice(int index) {
    const std::vector<line::LineDevice>& devices = processLine().config().lineDevices;
    // The index is checked against the live line's device list, and both the index and that
    // device's name are stored.
    if (index < 0 || static_cast<size_t>(index) >= devices.size())
        return 0;
    return line::storeSelectedDevice(Settings::forCurrentUser(), index, devices[index].name).ok()
               ? 1
               : 0;
}

void SetBreak() {
    // Nothing in this code clears the flag, so breakRequested keeps returning true once SetBreak
    // has been called.
    breakFlag = true;
}
bool breakRequested() {
    return breakFlag;
}

}  // namespace pelmar::portix
