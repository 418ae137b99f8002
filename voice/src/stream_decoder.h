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

    // For type 17: the raw 256-byte block whose samples the last decode() returned; empty
    // otherwise.
    std::span<const uint8_t> completedImaBlock() const { return completedBlock_; }

  private:
    std::span<const int16_t> decodeAdaptiveDelta(uint8_t byte);
    // Adds a byte to the block; the whole block once it holds blockSize bytes.
    std::span<const uint8_t> collect(uint8_t byte, size_t blockSize);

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
    std::span<const uint8_t> completedBlock_;
    std::array<int16_t, kMaxSamplesPerByte> samples_{};
    std::vector<int16_t> imaSamples_;  // one block's samples; reserved once, never grows
};

}  // namespace pelmar::voice::detail
