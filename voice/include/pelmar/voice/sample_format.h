// Sample conventions shared by every codec: 8-bit samples are unsigned with 128 as silence,
// 16-bit samples are signed, and the gain scales a 16-bit sample by g/31.
#pragma once

#include <cstdint>

namespace pelmar::voice {

// Gains above this leave the 16-bit range; larger values are clamped to it.
inline constexpr int kMaxGain = 31;
// The gain at which the modem output paths copy data unchanged.
inline constexpr int kNeutralGain = 12;

inline int16_t unsigned8ToSigned16(uint8_t u8) {
    return static_cast<int16_t>((u8 - 128) * 256);
}

// High byte moved to offset binary (arithmetic shift, modulo 256).
inline uint8_t signed16ToUnsigned8(int16_t x16) {
    return static_cast<uint8_t>(((x16 >> 8) + 128) & 0xFF);
}

inline int clampGain(int gain) {
    return gain < 0 ? 0 : (gain > kMaxGain ? kMaxGain : gain);
}

// x16 × g / 31 with the division truncating toward zero; g is clamped to 0..31 so the result
// always fits in 16 bits.
inline int16_t applyGain(int16_t x16, int gain) {
    return static_cast<int16_t>(x16 * clampGain(gain) / kMaxGain);
}

// An 8-bit sample scaled by the gain around silence (128).
inline uint8_t applyGain8(uint8_t u8, int gain) {
    return signed16ToUnsigned8(applyGain(unsigned8ToSigned16(u8), gain));
}

}  // namespace pelmar::voice
