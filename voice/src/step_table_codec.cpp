/*
 * Implements a 4-bit adaptive codec. Each code adds a step-scaled difference to, or subtracts it
 * from, a prediction built from the current value and three older values, then moves an index
 * through kSteps. The encoder and decoder share advance(), so both sides keep the same state.
 * Values are held at half scale: input samples are halved, decoded values are doubled, and
 * everything is clamped to -16384..16383. Each byte carries two codes, high nibble first.
 */
#include "pelmar/voice/step_table_codec.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace pelmar::voice {
namespace {

constexpr std::array<int, 137> kSteps = {
    16,    17,    18,    19,    20,    22,    23,    24,    25,    27,    28,    30,    32,
    33,    35,    37,    39,    41,    44,    46,    49,    51,    54,    57,    61,    64,
    67,    71,    75,    79,    84,    88,    93,    98,    104,   109,   116,   122,   129,
    136,   143,   151,   159,   168,   178,   187,   198,   209,   220,   232,   245,   258,
    273,   288,   304,   320,   338,   357,   376,   397,   419,   442,   466,   492,   519,
    548,   578,   609,   643,   678,   716,   755,   797,   841,   887,   936,   987,   1041,
    1099,  1159,  1223,  1290,  1361,  1436,  1515,  1598,  1686,  1779,  1877,  1980,  2089,
    2204,  2325,  2453,  2588,  2731,  2881,  3039,  3207,  3383,  3569,  3765,  3973,  4191,
    4422,  4665,  4921,  5192,  5478,  5779,  6097,  6432,  6786,  7159,  7553,  7968,  8407,
    8869,  9357,  9872,  10415, 10987, 11592, 12229, 12902, 13612, 14360, 15150, 15983, 16863,
    17790, 18769, 19801, 20890, 22039, 23251, 24530};

// The change to the step index depends only on the three magnitude bits (code & 7). Codes 0 to 3
// step down by 2, and codes 4 to 7 step up by 3 to 16.
constexpr std::array<int, 8> kIndexAdjustments = {-2, -2, -2, -2, 3, 9, 13, 16};
constexpr int kLowest = -16384;
constexpr int kHighest = 16383;

}  // namespace

void StepTableCodec::reset() {
    // reset() must run before the first code, because the step follows from the index only inside
    // advance().
    index_ = 0;
    step_ = kSteps[0];
    value_ = history0_ = history1_ = history2_ = 0;
}

int StepTableCodec::predict() const {
    int p = value_ + (value_ >> 3) + (value_ >> 4) + (history1_ >> 6) - (history0_ >> 3) -
            (history0_ >> 6) - (history1_ >> 1) + (history2_ >> 2);
    return std::clamp(p, kLowest, kHighest);
}

// Bit 3 is the sign, and bits 2..0 add the step, half the step and a quarter of the step to a base
// of step/8. For example, with step 16 and code 5, e = 2 + 16 + 4 = 22 added to the prediction,
// and the index rises by 9.
void StepTableCodec::advance(int code, int prediction) {
    int e = (step_ >> 3) + ((code & 4) ? step_ : 0) + ((code & 2) ? step_ >> 1 : 0) +
            ((code & 1) ? step_ >> 2 : 0);
    int next = std::clamp((code & 8) ? prediction - e : prediction + e, kLowest, kHighest);
    history2_ = history1_;
    history1_ = history0_;
    history0_ = value_;
    value_ = next;
    index_ =
        std::clamp(index_ + kIndexAdjustments[code & 7], 0, static_cast<int>(kSteps.size()) - 1);
    step_ = kSteps[index_];
}

int16_t StepTableCodec::decodeCode(int code) {
    advance(code & 0x0F, predict());
    return static_cast<int16_t>(value_ * 2);
}

// Example: with sample 100, prediction 0 and step 16, the difference is 50. 50 >= 16 sets bit 4
// and leaves 34; 34 >= 8 sets bit 2 and leaves 26; 26 >= 4 sets bit 1. The code is 7, which
// advance turns into value 30, decoded as 60.
int StepTableCodec::encodeSample(int16_t sample) {
    int prediction = predict();
    int difference = (sample >> 1) - prediction;
    int code = difference < 0 ? 8 : 0;
    int left = std::abs(difference);
    if (left >= step_) {
        code |= 4;
        left -= step_;
    }
    if (left >= step_ >> 1) {
        code |= 2;
        left -= step_ >> 1;
    }
    if (left >= step_ >> 2) {
        code |= 1;
    }
    advance(code, prediction);
    return code;
}

// With an odd sample count, the last byte's low nibble is 0.
void StepTableCodec::encode(std::span<const int16_t> samples, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < samples.size(); i += 2) {
        int high = encodeSample(samples[i]);
        int low = i + 1 < samples.size() ? encodeSample(samples[i + 1]) : 0;
        out.push_back(static_cast<uint8_t>((high << 4) | low));
    }
}

// Every byte gives two samples, so decoding an odd-length encoding returns one extra sample.
void StepTableCodec::decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out) {
    for (uint8_t byte : bytes) {
        out.push_back(decodeCode(byte >> 4));
        out.push_back(decodeCode(byte & 0x0F));
    }
}

}  // namespace pelmar::voice
