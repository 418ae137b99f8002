// Which scanner a scan uses: the stored one by name, else (a USB name changes with the port
// and on replugging) the one device of the stored vendor and model, else the only device.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::scanner {

struct DeviceInfo {
    std::string name;  // the driver's name, e.g. "test:0"
    std::string vendor;
    std::string model;
    std::string type;

    // What "DeviceModel" stores: vendor and model.
    std::string vendorAndModel() const;
};

std::optional<DeviceInfo> chooseDevice(std::string_view storedName, std::string_view storedModel,
                                       const std::vector<DeviceInfo>& devices);

// A text from a driver made safe to show and store: control characters become blanks, and it
// is cut to `limit` bytes at a character boundary.
std::string cleanDriverText(std::string_view text, size_t limit = 255);

}  // namespace pelmar::scanner
