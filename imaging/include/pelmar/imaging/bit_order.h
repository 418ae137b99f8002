// Bit order within a byte: the T.4 coder keeps a byte's first bit in its least significant
// position, TIFF's default fill order in its most significant one.
#pragma once

#include <cstdint>

namespace pelmar::imaging {

inline uint8_t reversedBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
}

}  // namespace pelmar::imaging
