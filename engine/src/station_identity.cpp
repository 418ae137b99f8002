#include "pelmar/engine/station_identity.h"

#include <algorithm>

namespace pelmar::engine {

std::string identityCharacters(std::string_view text) {
    std::string kept;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ')
            kept += c;
    return kept;
}

std::string stationIdentityText(const StationIdentitySettings& settings) {
    return identityCharacters(settings.countryCode) + "-" + identityCharacters(settings.cityCode) +
           "-" + identityCharacters(settings.faxNumber);
}

std::array<uint8_t, kIdentityOctets> identityField(const StationIdentitySettings& settings) {
    std::string text = stationIdentityText(settings);
    if (text.size() > kIdentityOctets)
        text.erase(0, text.size() - kIdentityOctets);
    // Blanks first, then the identity back to front: read from the end, the field shows the
    // identity left-aligned.
    std::array<uint8_t, kIdentityOctets> field;
    field.fill(' ');
    std::copy(text.rbegin(), text.rend(), field.end() - static_cast<long>(text.size()));
    return field;
}

std::string remoteIdentityText(std::string_view fieldAsReceived) {
    std::string text;
    for (auto it = fieldAsReceived.rbegin();
         it != fieldAsReceived.rend() && text.size() < kIdentityOctets; ++it) {
        unsigned char c = static_cast<unsigned char>(*it);
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    // Stations pad on either side (left-aligned here, right-aligned by others): the blanks
    // are not part of the identity.
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace pelmar::engine
