/*
 * Reads the dialing-location settings, answers location queries from them, and turns canonical
 * "+country (area) number" strings into the digits to dial from that location. It also builds the
 * line-device list from the registry's port entries, naming each device after the
 * /dev/serial/by-id link that resolves to the same file, if there is one. It lists candidate
 * serial devices and cleans names before they are written to settings.
 */
#include "pelmar/line/telephony_services.h"

#include <algorithm>

#include "pelmar/platform/profile_text.h"
#include "pelmar/platform/settings.h"

namespace pelmar::line {
namespace {

namespace fs = std::filesystem;

// Keeps only ASCII digits, so spaces, dashes and other separators disappear.
std::string digitsOf(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

}  // namespace

DialingLocation readDialingLocation(const Settings& settings) {
    namespace s = pelmar::setting;
    DialingLocation location;
    location.countryEntry = settings.get(s::CountryCode);
    location.cityCode = settings.get(s::CityCode);
    location.nationalPrefix = settings.get(s::NDD);
    location.internationalPrefix = settings.get(s::IDD);
    location.useCard = settings.get(s::FlagUseCard) > 0;
    location.cardName = settings.get(s::PhoneCardName);
    location.cardSameAreaRule = settings.get(s::CLR);
    location.cardLongDistanceRule = settings.get(s::CLDR);
    location.cardInternationalRule = settings.get(s::CIR);
    return location;
}

// The card items give nothing unless useCard is set, and locationDialog always gives nothing. The
// return after the switch covers values outside the enumerators.
std::optional<std::string> locationInfo(LocationItem item, const DialingLocation& l,
                                        std::string_view canonical) {
    auto card = [&](const std::string& text) -> std::optional<std::string> {
        if (!l.useCard)
            return std::nullopt;
        return text;
    };
    switch (item) {
        case LocationItem::cardName:
            return card(l.cardName);
        case LocationItem::locationDialog:
            return std::nullopt;
        case LocationItem::dialableNumber:
            return dialableNumber(canonical, l);
        case LocationItem::cardInternationalRule:
            return card(l.cardInternationalRule);
        case LocationItem::countryCode:
            return countryCodeOf(l.countryEntry);
        case LocationItem::cityCode:
            return l.cityCode;
        case LocationItem::cardLongDistanceRule:
            return card(l.cardLongDistanceRule);
        case LocationItem::cardSameAreaRule:
            return card(l.cardSameAreaRule);
        case LocationItem::countryEntry:
            return l.countryEntry;
    }
    return std::nullopt;
}

// Example: "+1 (212) 555-0100" with a location whose country code is "1" and city code "212" gives
// "5550100". With city "415" it gives nationalPrefix + "2125550100", and with a country code of
// "49" it gives internationalPrefix + "12125550100". A string without '+', '(' and ')' in that
// order comes back unchanged.
std::string dialableNumber(std::string_view canonical, const DialingLocation& l) {
    size_t plus = canonical.find('+');
    size_t open = canonical.find('(');
    size_t close = canonical.find(')');
    if (plus == std::string_view::npos || open == std::string_view::npos ||
        close == std::string_view::npos || !(plus < open && open < close))
        return std::string(canonical);
    std::string country = digitsOf(canonical.substr(plus + 1, open - plus - 1));
    std::string area = digitsOf(canonical.substr(open + 1, close - open - 1));
    std::string number = digitsOf(canonical.substr(close + 1));
    if (country != countryCodeOf(l.countryEntry))
        return l.internationalPrefix + country + area + number;
    if (area != digitsOf(l.cityCode))
        return l.nationalPrefix + area + number;
    return number;
}

std::vector<LineDevice> configuredLineDevices(const UserConfig& config,
                                              const fs::path& byIdFolder) {
    std::vector<LineDevice> devices;
    ProfileText registry = config.registry().read();
    // Reads COM1 to COM10 in order and stops at the first missing or empty entry. A device is
    // named by its own path unless a by-id entry resolves to the same canonical path, in which
    // case the first such entry's file name is used. A by-id folder that cannot be read leaves the
    // path as the name.
    for (int port = 1; port <= 10; ++port) {
        std::optional<std::string> device =
            registry.value(registry::kPortsSection, "COM" + std::to_string(port));
        if (!device || device->empty())
            break;  // device n must stay COM(n+1)
        LineDevice line{*device, *device};
        std::error_code ec;
        fs::path target = fs::weakly_canonical(*device, ec);
        for (fs::directory_iterator it(byIdFolder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code linkError;
            if (fs::weakly_canonical(it->path(), linkError) == target && !linkError) {
                line.name = it->path().filename().string();
                break;
            }
        }
        line.name = settingsSafeName(line.name);
        devices.push_back(std::move(line));
    }
    return devices;
}

// Lists the sorted by-id links first, then the sorted ttyS, ttyUSB and ttyACM entries, so one
// device can appear both as a link and as a tty. A folder that cannot be read contributes nothing.
std::vector<fs::path> availableSerialDevices(const fs::path& devFolder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(devFolder / "serial" / "by-id", ec), end; !ec && it != end;
         it.increment(ec))
        found.push_back(it->path());
    std::vector<fs::path> ttys;
    for (fs::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with("ttyS") || name.starts_with("ttyUSB") || name.starts_with("ttyACM"))
            ttys.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    std::sort(ttys.begin(), ttys.end());
    found.insert(found.end(), ttys.begin(), ttys.end());
    return found;
}

// Turns control characters and DEL into spaces, trims spaces from both ends and cuts the result to
// 79 characters. Example: "\tUSB modem\n" becomes "USB modem". Empty or all-space input gives "".
std::string settingsSafeName(std::string_view name) {
    std::string safe;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        safe += (byte < 0x20 || byte == 0x7F) ? ' ' : c;
    }
    size_t first = safe.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    safe = safe.substr(first, safe.find_last_not_of(' ') - first + 1);
    return cutToCharacters(safe, 79);
}

Status storeSelectedDevice(const Settings& settings, int index, std::string_view name) {
    // The index is written first. If that fails the name is not written, but if the name write
    // fails the new index is already stored.
    if (Status stored = settings.set(setting::TAPIDevice, index); !stored)
        return stored;
    return settings.set(setting::TAPIDeviceName, settingsSafeName(name));
}

}  // namespace pelmar::line
