// The one-dimensional (Modified Huffman) code tables of ITU-T T.4 and their lookup tables.
// Bit patterns are held with the first transmitted bit in the least significant position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelmar::imaging::t4 {

struct Code {
    uint16_t pattern;  // first transmitted bit in bit 0
    uint8_t length;    // 2 … 13 bits
    uint16_t run;      // 0 … 63, then 64 … 2560 in steps of 64
};

// Per colour: runs 0–63, make-up 64–1728, then the shared extended make-up 1792–2560.
inline constexpr int kCodesPerColour = 104;
inline constexpr int kTerminatingCodes = 64;
inline constexpr int kLongestMakeUp = 2560;

extern const std::array<Code, kCodesPerColour> kWhiteCodes;
extern const std::array<Code, kCodesPerColour> kBlackCodes;
inline const std::array<Code, kCodesPerColour>& whiteCodes() {
    return kWhiteCodes;
}
inline const std::array<Code, kCodesPerColour>& blackCodes() {
    return kBlackCodes;
}

// The code for a terminating run (0–63) or a make-up run (a multiple of 64 up to 2560).
inline const Code& codeFor(bool white, int run) {
    const auto& table = white ? kWhiteCodes : kBlackCodes;
    return run < kTerminatingCodes ? table[run] : table[kTerminatingCodes - 1 + run / 64];
}

// EOL: eleven 0 bits and a 1 bit.
inline constexpr uint16_t kEolPattern = 0x800;
inline constexpr int kEolLength = 12;

// The lookup window: every code is recognised from the next 13 stream bits.
inline constexpr int kWindowBits = 13;
inline constexpr uint32_t kWindowMask = (1u << kWindowBits) - 1;

// One entry per 13-bit window value: the code whose pattern is a prefix of the window (the
// low bits), or length 0 when no code stands there (EOL, fill bits, corrupt data).
struct LookupEntry {
    uint16_t run;
    uint8_t length;
};

using LookupTable = std::array<LookupEntry, std::size_t{1} << kWindowBits>;
extern const LookupTable kWhiteLookup;
extern const LookupTable kBlackLookup;
inline const LookupEntry* whiteLookup() {
    return kWhiteLookup.data();
}
inline const LookupEntry* blackLookup() {
    return kBlackLookup.data();
}

}  // namespace pelmar::imaging::t4
