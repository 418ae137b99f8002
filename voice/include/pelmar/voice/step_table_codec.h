// The four-bit step-table codec of voice stream 9: a third-order fixed predictor with a
// 137-entry step table; two codes per byte, first code in the high nibble. One object codes one
// direction; the decoder keeps its state across the blocks of one recording.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmar::voice {

class StepTableCodec {
  public:
    StepTableCodec() { reset(); }
    void reset();

    int16_t decodeCode(int code);
    int encodeSample(int16_t sample);

    // Codes of every sample, high nibble first; an odd last code is flushed in a high nibble.
    void encode(std::span<const int16_t> samples, std::vector<uint8_t>& out);
    void decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out);

  private:
    int predict() const;
    void advance(int code, int prediction);

    int index_ = 0;
    int step_ = 16;
    int value_ = 0;
    int history0_ = 0;
    int history1_ = 0;
    int history2_ = 0;
};

}  // namespace pelmar::voice
