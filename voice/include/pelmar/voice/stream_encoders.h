// Encoders of whole modem streams from 16-bit samples, as the converters and the play-file
// builder produce them (before DLE shielding).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelmar::voice {

// G.721 codes two per byte, first code in the low nibble; an odd last code is flushed.
std::vector<uint8_t> encodeG721Stream(std::span<const int16_t> samples);
std::vector<int16_t> decodeG721Stream(std::span<const uint8_t> bytes);

// Four-bit step-table codes from the codec's initial state, first code in the high nibble.
std::vector<uint8_t> encodeStepTableStream(std::span<const int16_t> samples);

// One IMA block for a modem: the sample count is rounded down to a multiple of 256 (N); a
// 4-byte header with the first sample and step index 0, then the codes of the next N − 8
// samples, low nibble first: N/2 bytes. Nothing when there are fewer than 256 samples.
std::optional<std::vector<uint8_t>> encodeImaPlayBlock(std::span<const int16_t> samples);

// Headerless 8-bit PCM to a play stream of type 1, 3, 6, 7, 8, 9 or 17, every sample scaled by
// gain/31 around silence; nothing for another type or too few samples for an IMA block.
std::optional<std::vector<uint8_t>> encodePcm8Stream(std::span<const uint8_t> pcm, int streamType,
                                                     int gain);

}  // namespace pelmar::voice
