// Fixed-point G.721 following the recommendation's block diagram; the block names (FMULT,
// ACCUM, QUAN, ...) are given where each computation happens.
#include "pelmar/voice/g721_codec.h"

#include <bit>
#include <cstdlib>

#include "pelmar/voice/g711.h"

namespace pelmar::voice {
namespace {

// Quantiser decision levels in the log domain (QUAN).
constexpr std::array<int, 7> kDecisionLevels = {-124, 80, 178, 246, 300, 349, 400};
// Reconstruction levels in the log domain (RECONST), by code.
constexpr std::array<int, 16> kLogLevels = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                            425,   373, 323, 273, 213, 135, 4,   -2048};
// Scale factor multipliers W(I) (FUNCTW), times 32.
constexpr std::array<int, 16> kScaleMultipliers = {-384,  576,   1312,  2048,  3584, 6336,
                                                   11360, 35904, 35904, 11360, 6336, 3584,
                                                   2048,  1312,  576,   -384};
// F(I) of the speed control (FUNCTF), times 512.
constexpr std::array<int, 16> kSpeedWeights = {
    0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};
constexpr int kSignBit = 8;  // sign of a 4-bit code
constexpr int kFloatSign = 0x400;
constexpr int kFloatZero = 0x20;  // mantissa 32, exponent 0

int wrap16(int value) {
    return static_cast<int16_t>(value);
}
// Companding of a value that may lie past the 16-bit range saturates to the largest code.
int16_t saturate16(int value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}
int bitLength(int value) {
    return std::bit_width(static_cast<unsigned>(value));
}

// FLOATA / FLOATB: sign, 4-bit exponent and 6-bit mantissa.
int toFloat(bool negative, int magnitude) {
    int sign = negative ? kFloatSign : 0;
    if (magnitude == 0) {
        return sign | kFloatZero;
    }
    int exponent = bitLength(magnitude);
    return sign | (exponent << 6) | ((magnitude << 6) >> exponent);
}

bool floatNegative(int value) {
    return (value & kFloatSign) != 0;
}

// FMULT: a predictor coefficient times a value in float form.
int floatMultiply(int coefficient, int value) {
    int scaled = coefficient >> 2;
    int magnitude = scaled > 0 ? scaled : (-scaled) & 0x1FFF;
    int exponent = bitLength(magnitude);
    int mantissa = magnitude == 0 ? 32 : (magnitude << 6) >> exponent;
    int productExponent = exponent + ((value >> 6) & 0x0F);
    int productMantissa = (mantissa * (value & 0x3F) + 48) >> 4;
    int product = productExponent <= 19 ? productMantissa >> (19 - productExponent)
                                        : (productMantissa << (productExponent - 19)) & 0x7FFF;
    bool negative = (coefficient < 0) != floatNegative(value);
    return negative ? -product : product;
}

}  // namespace

G721State::Prediction G721State::predict() const {
    // ACCUM: six zeros, then two poles, in 16-bit arithmetic.
    int zeros = 0;
    for (size_t n = 0; n < b_.size(); ++n) {
        zeros += floatMultiply(b_[n], dq_[n]);
    }
    zeros = wrap16(zeros);
    int poles = wrap16(floatMultiply(a_[1], sr_[1]) + floatMultiply(a_[0], sr_[0]));
    int all = wrap16(zeros + poles);
    return {all >> 1, zeros >> 1};
}

int G721State::scaleFactor() const {
    // MIX of the fast and slow scale factors by the speed control (LIMA); the product is
    // truncated toward zero.
    if (ap_ >= 256) {
        return yu_;
    }
    int slow = yl_ >> 6;
    int mixed = (yu_ - slow) * (ap_ >> 2);
    return slow + (mixed >= 0 ? mixed >> 6 : -((-mixed) >> 6));
}

int G721State::quantize(int difference, int scale) {
    // LOG, SUBTB, QUAN.
    int magnitude = wrap16(std::abs(difference));
    int exponent = magnitude > 1 ? bitLength(magnitude) - 1 : 0;
    int logMagnitude = (exponent << 7) + (((magnitude << 7) >> exponent) & 0x7F);
    int normalized = wrap16(logMagnitude - (scale >> 2));
    int level = 0;
    while (level < static_cast<int>(kDecisionLevels.size()) &&
           normalized >= kDecisionLevels[level]) {
        ++level;
    }
    if (difference < 0) {
        return 15 - level;
    }
    return level == 0 ? 15 : level;  // the all-zero code word is not used
}

G721State::Difference G721State::reconstruct(int code, int scale) {
    // ADDA, ANTILOG.
    bool negative = (code & kSignBit) != 0;
    int logValue = kLogLevels[code] + (scale >> 2);
    if (logValue < 0) {
        return {negative, 0};
    }
    int exponent = (logValue >> 7) & 0x0F;
    int mantissa = 128 + (logValue & 0x7F);
    return {negative, (mantissa << 7) >> (14 - exponent)};
}

int G721State::adapt(int code, int scale, const Prediction& prediction) {
    Difference dq = reconstruct(code, scale);
    // ADDB, ADDC.
    int signal = wrap16(dq.negative ? prediction.signalEstimate - dq.magnitude
                                    : prediction.signalEstimate + dq.magnitude);
    int poleDifference = wrap16(signal + prediction.zeroEstimate - prediction.signalEstimate);

    // TRANS: a large difference while a tone is detected marks a transition.
    int slowInteger = yl_ >> 15;
    int slowFraction = (yl_ >> 10) & 0x1F;
    int threshold = slowInteger > 9 ? 31 << 10 : (32 + slowFraction) << slowInteger;
    int differenceThreshold = (threshold + (threshold >> 1)) >> 1;
    bool transition = toneDetected_ && dq.magnitude > differenceThreshold;

    // FILTD, LIMB: fast scale factor; FILTE: slow scale factor.
    yu_ = scale + ((kScaleMultipliers[code] - scale) >> 5);
    yu_ = yu_ < 544 ? 544 : (yu_ > 5120 ? 5120 : yu_);
    yl_ += yu_ + ((-yl_) >> 6);

    updateCoefficients(dq, poleDifference, transition);

    // FLOATA, FLOATB and the delay lines.
    for (size_t n = dq_.size() - 1; n > 0; --n) {
        dq_[n] = dq_[n - 1];
    }
    dq_[0] = toFloat(dq.negative, dq.magnitude);
    sr_[1] = sr_[0];
    sr_[0] = signal == -32768 ? (kFloatSign | kFloatZero) : toFloat(signal < 0, std::abs(signal));
    pk_[1] = pk_[0];
    pk_[0] = poleDifference < 0 ? 1 : 0;

    // TONE: a strongly negative second pole coefficient suggests a modem tone.
    toneDetected_ = !transition && a_[1] < -11776;
    updateSpeedControl(code, scale, transition);
    return signal;
}

void G721State::updateCoefficients(const Difference& dq, int poleDifference, bool transition) {
    if (transition) {  // TRIGB
        a_ = {};
        b_ = {};
        return;
    }
    int sign = poleDifference < 0 ? 1 : 0;
    bool significant = poleDifference != 0;
    int signChange = sign ^ pk_[0];

    // UPA2, LIMC.
    int a2 = a_[1] - (a_[1] >> 7);
    if (significant) {
        int fa1 = signChange ? a_[0] : -a_[0];
        if (fa1 < -8191) {
            a2 -= 0x100;
        } else if (fa1 > 8191) {
            a2 += 0xFF;
        } else {
            a2 += fa1 >> 5;
        }
        a2 += (sign ^ pk_[1]) ? -0x80 : 0x80;
        a2 = a2 < -12288 ? -12288 : (a2 > 12288 ? 12288 : a2);
    }
    a_[1] = a2;

    // UPA1, LIMD.
    a_[0] -= a_[0] >> 8;
    if (significant) {
        a_[0] += signChange ? -192 : 192;
    }
    int a1Limit = 15360 - a2;
    a_[0] = a_[0] < -a1Limit ? -a1Limit : (a_[0] > a1Limit ? a1Limit : a_[0]);

    // UPB: zeros move toward agreement of the current and past difference signs.
    for (size_t n = 0; n < b_.size(); ++n) {
        b_[n] -= b_[n] >> 8;
        if (dq.magnitude != 0) {
            b_[n] += dq.negative == floatNegative(dq_[n]) ? 128 : -128;
        }
    }
}

void G721State::updateSpeedControl(int code, int scale, bool transition) {
    // FILTA, FILTB, SUBTC, FILTC, TRIGA.
    int weight = kSpeedWeights[code];
    dms_ += (weight - dms_) >> 5;
    dml_ += ((weight << 2) - dml_) >> 7;
    if (transition) {
        ap_ = 256;
    } else if (scale < 1536 || toneDetected_ || std::abs((dms_ << 2) - dml_) >= (dml_ >> 3)) {
        ap_ += (0x200 - ap_) >> 4;
    } else {
        ap_ += (-ap_) >> 4;
    }
}

uint8_t G721Encoder::encode14(int sample14) {
    G721State::Prediction prediction = state_.predict();
    int scale = state_.scaleFactor();
    int code = G721State::quantize(wrap16(sample14 - prediction.signalEstimate), scale);
    state_.adapt(code, scale, prediction);
    return static_cast<uint8_t>(code);
}

// EXPAND: companded input to 14-bit uniform PCM.
uint8_t G721Encoder::encodeLinear(int16_t sample) {
    return encode14(sample >> 2);
}
uint8_t G721Encoder::encodeALaw(uint8_t code) {
    return encode14(aLawToLinear(code) >> 2);
}
uint8_t G721Encoder::encodeMuLaw(uint8_t code) {
    return encode14(muLawToLinear(code) >> 2);
}

G721Decoder::Output G721Decoder::decode(uint8_t code) {
    int masked = code & 0x0F;
    G721State::Prediction prediction = state_.predict();
    int scale = state_.scaleFactor();
    int signal = state_.adapt(masked, scale, prediction);
    return {signal, scale, prediction};
}

int16_t G721Decoder::decodeLinear(uint8_t code) {
    return static_cast<int16_t>(decode(code).signal * 4);
}

namespace {

// SYNC: requantises the companded output; when the code differs from the received one, the
// output moves one companding step toward it. Codes are ordered 8..15, 0..7 (offset binary).
// Returns 0 when no step is needed, -1 for a step down, +1 for a step up.
int synchronousStep(int linear, const G721State::Prediction& prediction, int scale, int code) {
    int again = G721State::quantize(wrap16((linear >> 2) - prediction.signalEstimate), scale);
    if (again == code) {
        return 0;
    }
    return (again ^ kSignBit) > (code ^ kSignBit) ? -1 : 1;
}

}  // namespace

uint8_t G721Decoder::decodeALaw(uint8_t code) {
    Output out = decode(code);
    int signal = out.signal <= -32768 ? -1 : out.signal;
    uint8_t companded = linearToALaw(saturate16((signal >> 1) * 8));
    int step = synchronousStep(aLawToLinear(companded), out.prediction, out.scale, code & 0x0F);
    if (step == 0) {
        return companded;
    }
    // A-law codes step through the magnitude order with the even bits inverted.
    bool lower = step < 0;
    int plain = companded ^ 0x55;
    if (companded & 0x80) {  // positive
        if (lower) {
            return companded == 0xD5 ? 0x55 : static_cast<uint8_t>((plain - 1) ^ 0x55);
        }
        return companded == 0xAA ? 0xAA : static_cast<uint8_t>((plain + 1) ^ 0x55);
    }
    if (lower) {
        return companded == 0x2A ? 0x2A : static_cast<uint8_t>((plain + 1) ^ 0x55);
    }
    return companded == 0x55 ? 0xD5 : static_cast<uint8_t>((plain - 1) ^ 0x55);
}

uint8_t G721Decoder::decodeMuLaw(uint8_t code) {
    Output out = decode(code);
    int signal = out.signal <= -32768 ? 0 : out.signal;
    uint8_t companded = linearToMuLaw(saturate16(signal * 4));
    int step = synchronousStep(muLawToLinear(companded), out.prediction, out.scale, code & 0x0F);
    if (step == 0) {
        return companded;
    }
    bool lower = step < 0;
    if (companded & 0x80) {  // positive: larger codes are smaller values
        if (lower) {
            return companded == 0xFF ? 0x7E : static_cast<uint8_t>(companded + 1);
        }
        return companded == 0x80 ? 0x80 : static_cast<uint8_t>(companded - 1);
    }
    if (lower) {
        return companded == 0x00 ? 0x00 : static_cast<uint8_t>(companded - 1);
    }
    return companded == 0x7F ? 0xFE : static_cast<uint8_t>(companded + 1);
}

}  // namespace pelmar::voice
