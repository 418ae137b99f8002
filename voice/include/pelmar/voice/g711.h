// ITU-T G.711 A-law and µ-law companding on 16-bit linear values, and the direct A-law ↔ µ-law
// conversion tables of the recommendation (which differ from decoding and re-encoding).
// Everything is inline: the codecs run once per sample in every conversion.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace pelmar::voice {
namespace g711_detail {

// Bits inverted on the line by A-law (every even bit).
inline constexpr int kALawInversion = 0x55;
// µ-law bias, in 14-bit units.
inline constexpr int kMuLawBias = 33;

// The recommendation's conversion tables, written as "magnitude numbers": 0 is the smallest
// magnitude of each law, 127 the largest; the sign is carried over unchanged.
// For A-law the number is (code XOR 0x55) AND 0x7F, for µ-law it is (NOT code) AND 0x7F.
inline constexpr std::array<uint8_t, 128> kMuNumberOfANumber = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  45,  46,  47,  48,  48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,
    59,  60,  61,  62,  63,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  80,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

inline constexpr std::array<uint8_t, 128> kANumberOfMuNumber = {
    0,   0,   1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   9,   10,
    11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  26,  28,  30,  32,  33,
    34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  45,  47,  48,  49,  50,  51,  52,  53,  54,
    55,  56,  57,  58,  59,  60,  61,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,
    75,  76,  77,  78,  79,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

constexpr std::array<int16_t, 256> buildALawDecodeTable() {
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        int number = (code ^ kALawInversion) & 0x7F;
        int segment = number >> 4;
        int value = number & 0x0F;
        if (segment > 0) {
            value += 16;
        }
        value = (value << 4) + 8;  // middle of the quantisation interval
        if (segment > 1) {
            value <<= segment - 1;
        }
        table[code] = static_cast<int16_t>((code & 0x80) ? value : -value);
    }
    return table;
}

constexpr std::array<int16_t, 256> buildMuLawDecodeTable() {
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        int inverted = ~code & 0xFF;
        int segment = (inverted >> 4) & 0x07;
        int step = 8 << segment;  // 4 << (segment + 1)
        int magnitude = (0x80 << segment) + step * (inverted & 0x0F) + step / 2 - 4 * kMuLawBias;
        table[code] = static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
    }
    return table;
}

constexpr std::array<uint8_t, 256> buildALawToMuLawTable() {
    std::array<uint8_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        int muNumber = kMuNumberOfANumber[(code ^ kALawInversion) & 0x7F];
        table[code] = static_cast<uint8_t>((code & 0x80) | (~muNumber & 0x7F));
    }
    return table;
}

constexpr std::array<uint8_t, 256> buildMuLawToALawTable() {
    std::array<uint8_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        int aNumber = kANumberOfMuNumber[~code & 0x7F];
        table[code] = static_cast<uint8_t>((code & 0x80) | ((aNumber ^ kALawInversion) & 0x7F));
    }
    return table;
}

// The A-law code of each 12-bit value x >> 4, indexed by its two's-complement bit pattern.
constexpr std::array<uint8_t, 4096> buildALawEncodeTable() {
    std::array<uint8_t, 4096> table{};
    for (int index = 0; index < 4096; ++index) {
        int shifted = index < 2048 ? index : index - 4096;
        int magnitude = shifted < 0 ? ~shifted : shifted;  // 0..2047
        int code = magnitude;
        if (magnitude > 15) {
            int segment = std::bit_width(static_cast<unsigned>(magnitude)) - 4;
            code = (segment << 4) | ((magnitude >> (segment - 1)) & 0x0F);
        }
        if (shifted >= 0) {
            code |= 0x80;
        }
        table[index] = static_cast<uint8_t>(code ^ kALawInversion);
    }
    return table;
}

inline constexpr auto kALawEncode = buildALawEncodeTable();
inline constexpr auto kALawDecode = buildALawDecodeTable();
inline constexpr auto kMuLawDecode = buildMuLawDecodeTable();
inline constexpr auto kALawToMuLaw = buildALawToMuLawTable();
inline constexpr auto kMuLawToALaw = buildMuLawToALawTable();

}  // namespace g711_detail

// A-law codes depend only on the value shifted right by four (negative values use the one's
// complement, as the recommendation's reference does, and ~x >> 4 equals ~(x >> 4)).
inline uint8_t linearToALaw(int16_t linear) {
    return g711_detail::kALawEncode[static_cast<uint16_t>(linear) >> 4];
}

inline int16_t aLawToLinear(uint8_t code) {
    return g711_detail::kALawDecode[code];
}

inline uint8_t linearToMuLaw(int16_t linear) {
    // Sign and magnitude (the two polarities are symmetric), biased by 33 in 14-bit units.
    int biased = (linear < 0 ? -linear : linear) + (g711_detail::kMuLawBias << 2);
    int segment = std::bit_width(static_cast<unsigned>(biased | 0xFF)) - 8;
    int code = segment >= 8 ? 0x7F : ((segment << 4) | ((biased >> (segment + 3)) & 0x0F));
    code ^= linear < 0 ? 0x7F : 0xFF;  // the code word is sent complemented
    return static_cast<uint8_t>(code);
}

inline int16_t muLawToLinear(uint8_t code) {
    return g711_detail::kMuLawDecode[code];
}

inline uint8_t aLawToMuLaw(uint8_t code) {
    return g711_detail::kALawToMuLaw[code];
}

inline uint8_t muLawToALaw(uint8_t code) {
    return g711_detail::kMuLawToALaw[code];
}

}  // namespace pelmar::voice
