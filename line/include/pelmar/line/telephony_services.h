// The dialling-location services of the telephony shim, from the suite's own settings: the
// own country and area, the dialling prefixes, and the calling card with its three rules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/line/line_access.h"
#include "pelmar/platform/status.h"

namespace pelmar {
class Settings;
class UserConfig;
}  // namespace pelmar

namespace pelmar::line {

struct DialingLocation {
    std::string countryEntry = "USA (1)";  // "Name (code)"
    std::string cityCode;
    std::string nationalPrefix;       // dialled before an area code of the own country
    std::string internationalPrefix;  // dialled before a foreign country code
    bool useCard = false;
    std::string cardName;
    std::string cardSameAreaRule;
    std::string cardLongDistanceRule;
    std::string cardInternationalRule;
};

DialingLocation readDialingLocation(const Settings& settings);

// Items of the location services.
enum class LocationItem {
    cardName = 0,
    locationDialog = 1,
    dialableNumber = 2,
    cardInternationalRule = 3,
    countryCode = 4,
    cityCode = 5,
    cardLongDistanceRule = 6,
    cardSameAreaRule = 7,
    countryEntry = 8,
};

// The text of an item; nothing when the item writes nothing (card items without a card, the
// dialog item). `canonical` is the number for dialableNumber.
std::optional<std::string> locationInfo(LocationItem item, const DialingLocation& location,
                                        std::string_view canonical = {});

// "+C (A) N" made dialable from the location: the local number in the own area, the national
// prefix and area elsewhere in the own country, the international prefix and country code
// abroad. Text that is not in canonical form is returned as it is.
std::string dialableNumber(std::string_view canonical, const DialingLocation& location);

// The line devices: the modems of the port table ([Ports] COM1..COM10 of registry.ini),
// device n being COM(n+1), each named by its /dev/serial/by-id name when it has one.
std::vector<LineDevice> configuredLineDevices(
    const UserConfig& config, const std::filesystem::path& byIdFolder = "/dev/serial/by-id");

// Serial devices present on the machine, for the device chooser: /dev/serial/by-id entries
// first, then ttyS*, ttyUSB* and ttyACM* of /dev.
std::vector<std::filesystem::path> availableSerialDevices(
    const std::filesystem::path& devFolder = "/dev");

// A device name made safe for the settings file: control characters become blanks, blanks at
// the ends go, at most 79 characters.
std::string settingsSafeName(std::string_view name);

// Stores the chosen line device as "TAPIDevice" and "TAPIDeviceName".
Status storeSelectedDevice(const Settings& settings, int index, std::string_view name);

}  // namespace pelmar::line
