/*
 * Adaptive delta coding of 8-bit samples at two or three bits per code: the code's top bit is the
 * sign, the rest a magnitude. Encoder and decoder run the same adapt() step, so both track one
 * prediction and step size. Codes are packed most significant bits first, and bits short of a byte
 * wait in the accumulator for the next call until reset().
 */
#include "pelmar/voice/adaptive_delta_codec.h"

#include <array>
#include <cstdlib>

#include "pelmar/voice/sample_format.h"

namespace pelmar::voice {
namespace {

constexpr std::array<double, 2> kMultipliers2 = {0.875, 1.34375};
constexpr std::array<double, 4> kMultipliers3 = {0.9, 0.91595459, 1.2043457, 1.594177246};

}  // namespace

// Any width other than 2 gives the three-bit codec.
AdaptiveDeltaCodec::AdaptiveDeltaCodec(int bitsPerCode)
    : bits_(bitsPerCode == 2 ? 2 : 3), signMask_(bitsPerCode == 2 ? 2 : 4) {
    reset();
}

void AdaptiveDeltaCodec::reset() {
    // As an 8-bit sample this prediction is 0.
    predicted_ = static_cast<int16_t>(-32768);
    step_ = kMinStep;
    accumulator_ = 0;
    pendingBits_ = 0;
}

void AdaptiveDeltaCodec::adapt(int code) {
    int magnitude = code & (signMask_ - 1);
    // trunc(Δ × (m + 0.5)) for a positive Δ.
    int32_t difference = step_ * (2 * magnitude + 1) / 2;
    int32_t next = (code & signMask_) ? predicted_ - difference : predicted_ + difference;
    predicted_ = static_cast<int16_t>(next);  // modulo 65536
    // The step is scaled by the magnitude's multiplier, then held within kMinStep..kMaxStep.
    double multiplier = bits_ == 2 ? kMultipliers2[magnitude] : kMultipliers3[magnitude];
    double grown = static_cast<double>(step_) * multiplier;
    step_ = grown >= kMaxStep ? kMaxStep : static_cast<int32_t>(grown);
    if (step_ < kMinStep) {
        step_ = kMinStep;
    }
}

uint8_t AdaptiveDeltaCodec::decodeCode(int code) {
    adapt(code & ((1 << bits_) - 1));
    // The prediction's high byte with its sign flipped: -32768 gives 0, 0 gives 128.
    return static_cast<uint8_t>(((predicted_ >> 8) ^ 0x80) & 0xFF);
}

int AdaptiveDeltaCodec::encodeSample(uint8_t sample, int gain) {
    int16_t target = applyGain(unsigned8ToSigned16(sample), gain);
    auto error = static_cast<int16_t>(target - predicted_);
    bool negative = error < 0;
    // The magnitude is the smallest m with |error| ≤ step × (m + 1), capped; error 250 at step 100
    // gives 2, reconstructed as 250.
    int32_t left = std::abs(static_cast<int32_t>(error)) - step_;
    int magnitude = 0;
    while (left > 0 && magnitude < signMask_ - 1) {
        ++magnitude;
        left -= step_;
    }
    int code = (negative ? signMask_ : 0) + magnitude;
    adapt(code);
    return code;
}

void AdaptiveDeltaCodec::encode(std::span<const uint8_t> samples, int gain,
                                std::vector<uint8_t>& out) {
    for (uint8_t sample : samples) {
        accumulator_ = (accumulator_ << bits_) | static_cast<uint32_t>(encodeSample(sample, gain));
        pendingBits_ += bits_;
        if (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            out.push_back(static_cast<uint8_t>(accumulator_ >> pendingBits_));
            accumulator_ &= (1u << pendingBits_) - 1;
        }
    }
}

void AdaptiveDeltaCodec::decode(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    for (uint8_t byte : bytes) {
        accumulator_ = (accumulator_ << 8) | byte;
        pendingBits_ += 8;
        while (pendingBits_ >= bits_) {
            pendingBits_ -= bits_;
            out.push_back(decodeCode(static_cast<int>(accumulator_ >> pendingBits_)));
            accumulator_ &= (1u << pendingBits_) - 1;
        }
    }
}

}  // namespace pelmar::voice
