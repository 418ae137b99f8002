// Modem voice stream type codes; where a wave format tag exists the number is the same.
#pragma once

namespace pelmar::voice {

enum class StreamType : int {
    Pcm8 = 1,            // 8-bit linear, unsigned, one sample per byte
    AdaptiveDelta2 = 2,  // two-bit adaptive delta codec, four codes per byte
    AdaptiveDelta3 = 3,  // three-bit adaptive delta codec, eight codes in three bytes
    ALaw = 6,            // G.711 A-law
    MuLaw = 7,           // G.711 µ-law
    G721 = 8,            // G.721 32 kbit/s ADPCM, first code in the low nibble
    StepTable4 = 9,      // four-bit step-table codec, first code in the high nibble
    ImaAdpcm = 17,       // IMA ADPCM
    Gsm610 = 49,         // GSM 06.10 full rate
};

// Wave file format tags the library reads and writes.
inline constexpr int kTagPcm = 1;
inline constexpr int kTagALaw = 6;
inline constexpr int kTagMuLaw = 7;
inline constexpr int kTagIma = 17;
inline constexpr int kTagGsm = 49;

}  // namespace pelmar::voice
