// The station identity sent in CSI and TSI frames and shown in the trace, and the remote
// station's identity read back from its frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelmar::engine {

inline constexpr size_t kIdentityOctets = 20;

// The three settings of section "COMMON" the identity is made of.
struct StationIdentitySettings {
    std::string countryCode;
    std::string cityCode;
    std::string faxNumber;
};

// Keeps the characters an identity may carry (digits, "+", "-" and blank); anything else,
// Cyrillic or a control byte, is dropped, so the frame never needs DLE shielding.
std::string identityCharacters(std::string_view text);

// CountryCode + "-" + CityCode + "-" + FaxNumber, each cleaned.
std::string stationIdentityText(const StationIdentitySettings& settings);

// The 20 identity octets as sent: blanks, then the identity from last character to first.
// A longer identity keeps its last 20 characters (the country code end is dropped).
std::array<uint8_t, kIdentityOctets> identityField(const StationIdentitySettings& settings);

// The remote station's identity from a received identity field, in reading order (the field
// reversed), at most 20 characters, every byte that is not printable ASCII shown as ".",
// without the blanks that pad it on either side.
std::string remoteIdentityText(std::string_view fieldAsReceived);

}  // namespace pelmar::engine
