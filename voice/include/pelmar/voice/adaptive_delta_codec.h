// The two- and three-bit adaptive delta codec of voice streams 2 and 3. Codes are packed most
// significant bit first: four 2-bit codes per byte, eight 3-bit codes in three bytes. One object
// codes one direction of one stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmar::voice {

class AdaptiveDeltaCodec {
  public:
    // The step grows without bound on a run of large codes; it stops at this value (decided for
    // this codec: the largest 16-bit step, computed in 32 bits and saturated, never wrapped).
    static constexpr int32_t kMaxStep = 32767;
    static constexpr int32_t kMinStep = 5;

    // bitsPerCode is 2 or 3 (anything else is taken as 3).
    explicit AdaptiveDeltaCodec(int bitsPerCode);

    // Back to the initial state: predicted value 0x8000, step 5, empty bit accumulator.
    void reset();

    // One code to an 8-bit sample.
    uint8_t decodeCode(int code);
    // One 8-bit sample, scaled by the gain, to a code.
    int encodeSample(uint8_t sample, int gain);

    // Packs the codes of every sample; a final part of fewer than 8 bits stays in the
    // accumulator.
    void encode(std::span<const uint8_t> samples, int gain, std::vector<uint8_t>& out);
    // Unpacks every whole code; the remaining bits are kept for the next call.
    void decode(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

    int bitsPerCode() const { return bits_; }
    int32_t step() const { return step_; }
    int16_t predicted() const { return predicted_; }

  private:
    void adapt(int code);

    int bits_;
    int signMask_;
    int16_t predicted_ = 0;
    int32_t step_ = kMinStep;
    uint32_t accumulator_ = 0;
    int pendingBits_ = 0;
};

}  // namespace pelmar::voice
