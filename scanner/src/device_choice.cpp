/*
 * Picks which listed device a stored scanner choice stands for and tidies driver text for display:
 * chooseDevice tries the exact stored name, then a vendor-and-model match found only once, then a
 * lone device.
 */
#include "pelmar/scanner/device_choice.h"

namespace pelmar::scanner {

std::string DeviceInfo::vendorAndModel() const {
    if (vendor.empty())
        return model;
    if (model.empty())
        return vendor;
    return vendor + " " + model;
}

std::optional<DeviceInfo> chooseDevice(std::string_view storedName, std::string_view storedModel,
                                       const std::vector<DeviceInfo>& devices) {
    if (!storedName.empty())
        for (const DeviceInfo& d : devices)
            if (d.name == storedName)
                return d;
    if (!storedModel.empty()) {
        const DeviceInfo* same = nullptr;
        int count = 0;
        for (const DeviceInfo& d : devices)
            if (d.vendorAndModel() == storedModel) {
                same = &d;
                ++count;
            }
        // Two of the same model: which one was meant cannot be told, unless it is the only device.
        if (count == 1)
            return *same;
    }
    // Example: the stored name is gone and the list holds two devices of the stored model and
    // nothing else; count is 2 and size is 2, so nothing is chosen.
    if (devices.size() == 1)
        return devices.front();
    return std::nullopt;
}

std::string cleanDriverText(std::string_view text, size_t limit) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    if (out.size() > limit) {
        size_t cut = limit;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never splits a
        // multi-byte character; out[cut] is the first byte dropped.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace pelmar::scanner
