// Decoding a wave file's data to 16-bit samples and encoding 16-bit samples to the data of the
// one-byte-per-sample formats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelmar::voice {

// Tags 1, 6, 7, 17 and 49; nothing for any other tag.
std::optional<std::vector<int16_t>> decodeWaveData(int formatTag, std::span<const uint8_t> data);

// Tags 1, 6 and 7 (one byte a sample) and 17 (whole IMA blocks); nothing for any other tag.
std::optional<std::vector<uint8_t>> encodeWaveData(int formatTag, std::span<const int16_t> samples);

// One 8-bit sample to 16 bits, and back, by tag 1, 6 or 7.
int16_t decodeByteSample(int formatTag, uint8_t sample);
uint8_t encodeByteSample(int formatTag, int16_t sample);

}  // namespace pelmar::voice
