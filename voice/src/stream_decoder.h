// Decodes the data bytes of a recorded modem voice stream (after DLE unshielding) to 16-bit
// samples, one byte at a time, so that a caller can act on every full analysis window however
// the bytes were split into reads. State is carried from byte to byte and nothing is allocated
// after construction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pelmar/voice/adaptive_delta_codec.h"
#include "pelmar/voice/g721_codec.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/step_table_codec.h"

namespace pelmar::voice::detail {

class StreamDecoder {
  public:
    // The most samples one byte can complete: an IMA block of 256 bytes gives 505.
    static constexpr size_t kMaxSamplesPerByte = kImaSamplesPerBlock;

    // GSM frames are decoded only when asked (the line monitor does not listen to them).
    explicit StreamDecoder(bool decodeGsm);

    // Back to the initial state of every codec, for a stream of this type.
    void start(int streamType);
    int streamType() const { return type_; }

    // The samples this data byte completes (often none for block types). The span stays valid
    // until the next call.
    std::span<const int16_t> decode(uint8_t byte);

    // For the types with one sample per byte (8-bit, A-law, mu-law): writes one sample per byte
    // to `out` and returns true. False, with nothing written, for the other types.
    bool decodeEachByte(std::span<const uint8_t> bytes, int16_t* out) const;

    // The samples the first bytes of `bytes` complete, taking those bytes off its front: a
    // block type takes the whole rest of its block at once, the others one byte.
    std::span<const int16_t> decodeSome(std::span<const uint8_t>& bytes);

  private:
    std::span<const int16_t> decodeAdaptiveDelta(uint8_t byte);
    // Adds bytes to the block (as many as it still lacks, taken off `bytes`); the whole block
    // once it holds blockSize bytes.
    std::span<const uint8_t> collect(std::span<const uint8_t>& bytes, size_t blockSize);
    std::span<const int16_t> decodeBlock(std::span<const uint8_t>& bytes);

    int type_ = 0;
    bool decodeGsm_;
    AdaptiveDeltaCodec delta_{3};
    uint32_t bitAccumulator_ = 0;
    int pendingBits_ = 0;
    G721Decoder g721_;
    StepTableCodec stepTable_;
    std::unique_ptr<GsmCodec> gsm_;
    std::array<uint8_t, kImaBlockBytes> block_{};
    size_t blockFill_ = 0;
    std::array<int16_t, kMaxSamplesPerByte> samples_{};
    std::vector<int16_t> imaSamples_;  // one block's samples; reserved once, never grows
};

}  // namespace pelmar::voice::detail
