// IMA/DVI ADPCM (89-entry step table) and the mono wave block layout: 256 bytes, a 4-byte
// header (first sample, signed 16-bit little-endian; step index; a zero byte), then 252 bytes of
// codes, low nibble first, 505 samples in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmar::voice {

inline constexpr size_t kImaBlockBytes = 256;
inline constexpr size_t kImaHeaderBytes = 4;
inline constexpr size_t kImaSamplesPerBlock = 505;
inline constexpr int kImaMaxStepIndex = 88;

class ImaAdpcmCodec {
  public:
    ImaAdpcmCodec() = default;
    // Step indexes come from files: they are clamped to 0..88.
    ImaAdpcmCodec(int16_t predicted, int stepIndex);

    uint8_t encode(int16_t sample);
    int16_t decode(uint8_t code);

    int16_t predicted() const { return predicted_; }
    int stepIndex() const { return stepIndex_; }

  private:
    int16_t predicted_ = 0;
    int stepIndex_ = 0;
};

// Decodes one block; a block shorter than the header gives nothing, a short block gives the
// samples its bytes hold.
void decodeImaBlock(std::span<const uint8_t> block, std::vector<int16_t>& out);

// Encodes 505 samples into one 256-byte block. The step index carries over from block to block
// through the codec.
void encodeImaBlock(std::span<const int16_t, kImaSamplesPerBlock> samples, ImaAdpcmCodec& codec,
                    std::vector<uint8_t>& out);

// Decodes every whole block of a wave file's data; a trailing partial block is decoded as far
// as it goes.
std::vector<int16_t> decodeImaBlocks(std::span<const uint8_t> data);
// The same into a buffer the caller reuses (its content is replaced).
void decodeImaBlocks(std::span<const uint8_t> data, std::vector<int16_t>& out);
// Encodes samples in whole blocks of 505; a final part of fewer than 505 samples is dropped.
std::vector<uint8_t> encodeImaBlocks(std::span<const int16_t> samples);
void encodeImaBlocks(std::span<const int16_t> samples, std::vector<uint8_t>& out);

}  // namespace pelmar::voice
