// GSM 06.10 full rate (160 samples ↔ one 33-byte frame) through the reference library, and the
// wave format 49 packing of two frames into one 65-byte block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pelmar::voice {

inline constexpr size_t kGsmFrameSamples = 160;
inline constexpr size_t kGsmFrameBytes = 33;
inline constexpr size_t kGsmBlockBytes = 65;  // two frames, wave format 49
inline constexpr size_t kGsmBlockSamples = 2 * kGsmFrameSamples;

using GsmFrame = std::array<uint8_t, kGsmFrameBytes>;

// One direction of one stream: the codec's filters carry state from frame to frame.
class GsmCodec {
  public:
    GsmCodec();
    ~GsmCodec();
    GsmCodec(const GsmCodec&) = delete;
    GsmCodec& operator=(const GsmCodec&) = delete;

    bool valid() const { return handle_ != nullptr; }
    GsmFrame encode(std::span<const int16_t, kGsmFrameSamples> samples);
    // False for a frame without the format's signature; the output is then silence.
    bool decode(const GsmFrame& frame, std::span<int16_t, kGsmFrameSamples> samples);

  private:
    struct Handle;
    Handle* handle_;
};

// Packs two standard frames into one block of wave format 49, and back. Unpacking cannot fail:
// every bit pattern of a block is a valid pair of parameter sets.
std::array<uint8_t, kGsmBlockBytes> packGsmBlock(const GsmFrame& first, const GsmFrame& second);
std::array<GsmFrame, 2> unpackGsmBlock(std::span<const uint8_t, kGsmBlockBytes> block);

// Decodes every whole 65-byte block of a wave file's data; a partial last block is dropped.
std::vector<int16_t> decodeGsmBlocks(std::span<const uint8_t> data);
// Encodes whole blocks of 320 samples; a final part that does not fill a block is dropped.
std::vector<uint8_t> encodeGsmBlocks(std::span<const int16_t> samples);

}  // namespace pelmar::voice
