// Which device the tool may speak to: the one the user named (--device, "pmfax setup --port",
// the port table), never a default nobody chose, and only when it is there and free.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelmar {
class Settings;
}

namespace pmfax {

// True when the user has named the modem's port: the "ComPort" setting or the port table's
// entry for it.
bool portConfigured(const pelmar::Settings& settings);

// The device to open: `device` when given, else the configured port's device. Nothing, after
// printing why (no modem configured, port error with the system's reason, in use by process N),
// when there is none or it cannot be the modem.
std::optional<std::filesystem::path> modemDevice(const pelmar::Settings& settings,
                                                 const std::string& device);

// What to say when the engine could not use the modem: its reason, naming the device it used
// ("the modem does not answer on /dev/ttyACM0"); `fallback` when it gave none.
std::string modemFailure(const std::string& engineError, const std::filesystem::path& device,
                         const std::string& fallback);

}  // namespace pmfax
