// Coded streams written as transmitted bit strings ("0011 0101 ..."), packed first bit in the
// least significant bit of the first byte: expected data typed straight from the T.4 tables.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelmar::imaging::fixtures {

inline std::vector<uint8_t> packBits(std::string_view bits, size_t padToBytes = 2) {
    std::vector<uint8_t> bytes;
    size_t n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            bytes.push_back(0);
        if (c == '1')
            bytes.back() |= static_cast<uint8_t>(1u << (n % 8));
        ++n;
    }
    while (bytes.size() % padToBytes)
        bytes.push_back(0);
    return bytes;
}

inline constexpr std::string_view kEol = "000000000001";
inline constexpr std::string_view kRtc =
    "000000000001 000000000001 000000000001 000000000001 000000000001 000000000001";

}  // namespace pelmar::imaging::fixtures
