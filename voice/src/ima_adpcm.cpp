/*
 * Implements IMA ADPCM coding. Each 16-bit sample becomes a 4-bit code relative to a predicted
 * value: bit 8 is the sign and three magnitude bits scale the step. After every code the step
 * index moves by kIndexAdjustments. encodeSample and decodeSample work on a plain State.
 * ImaAdpcmCodec wraps them one sample at a time. The block functions run them over blocks made of
 * a header (first sample little-endian, step index, a zero byte) and then codes two to a byte, low
 * nibble first.
 */
#include "pelmar/voice/ima_adpcm.h"

#include <algorithm>
#include <array>

namespace pelmar::voice {
namespace {

// Step size for each step index. Every path clamps the index to 0..kImaMaxStepIndex before reading
// this table.
constexpr std::array<int, kImaMaxStepIndex + 1> kSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the three magnitude bits. Magnitudes 0 to 3 lower the step index by one, and 4 to 7
// raise it by 2, 4, 6 or 8.
constexpr std::array<int, 8> kIndexAdjustments = {-1, -1, -1, -1, 2, 4, 6, 8};

int clampIndex(int index) { return std::clamp(index, 0, kImaMaxStepIndex); }

// The coder's state in plain integers, so that the block loops keep it in registers.
struct State {
    int predicted;
    int index;
};

// Clamps the prediction to the int16 range and the index to the table. kDecodeSteps must clamp the
// index the same way so that encoder and decoder stay in step.
inline void advance(State& state, int code, int difference) {
    int next = state.predicted + difference;
    state.predicted = next > 32767 ? 32767 : (next < -32768 ? -32768 : next);
    int index = state.index + kIndexAdjustments[code & 7];
    state.index = index < 0 ? 0 : (index > kImaMaxStepIndex ? kImaMaxStepIndex : index);
}

// The quantised difference for a code: (code magnitude + 0.5) × step / 4, built from shifts.
constexpr int quantisedDifference(int step, int code) {
    // Shifts truncate. For example, step 16 with code 5 gives 2 + 16 + 4 = 22, which is (5 + 0.5)
    // × 16 / 4. Code 13 gives −22.
    int difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    return (code & 8) ? -difference : difference;
}

// For every step index and code: the signed difference and the next step index, so that a
// decoded sample costs one table read on the step index's chain instead of three.
struct DecodeStep {
    int32_t difference;
    int32_t nextIndex;
};
// Entry index × 16 + code holds the difference and the clamped next index, computed as advance
// does.
constexpr auto kDecodeSteps = [] {
    std::array<DecodeStep, (kImaMaxStepIndex + 1) * 16> table{};
    for (int index = 0; index <= kImaMaxStepIndex; ++index)
        for (int code = 0; code < 16; ++code) {
            int next = std::clamp(index + kIndexAdjustments[code & 7], 0, kImaMaxStepIndex);
            table[static_cast<size_t>(index * 16 + code)] = {
                quantisedDifference(kSteps[static_cast<size_t>(index)], code), next};
        }
    return table;
}();

// code must lie in 0..15. Callers pass a masked or shifted nibble.
inline int16_t decodeSample(State& state, int code) {
    const DecodeStep& step = kDecodeSteps[static_cast<size_t>(state.index * 16 + code)];
    int next = state.predicted + step.difference;
    state.predicted = next > 32767 ? 32767 : (next < -32768 ? -32768 : next);
    state.index = step.nextIndex;
    return static_cast<int16_t>(state.predicted);
}

// Chooses the code bit by bit and sums the same quantised difference the decoder will.
// Written with masks instead of branches: speech makes these comparisons unpredictable.
inline uint8_t encodeSample(State& state, int sample) {
    // The trial parts are step, step/2 and step/4. For example, step 16, predicted 0 and sample
    // −23 give code 8, then 12 (left 7), then 13 (left 3). The difference is 2 + 16 + 4 = 22, so
    // the prediction becomes −22.
    const int step = kSteps[state.index];
    int delta = sample - state.predicted;
    const int negative = delta < 0;
    int left = negative ? -delta : delta;
    int difference = step >> 3;
    int code = negative << 3;
    for (int bit = 2; bit >= 0; --bit) {
        int part = step >> (2 - bit);
        // Negating the comparison yields −1, which is all ones, or 0.
        int take = -static_cast<int>(left >= part);  // all ones or zero
        code |= (1 << bit) & take;
        left -= part & take;
        difference += part & take;
    }
    // The difference is built from the same truncated parts as quantisedDifference, so the decoder
    // reaches exactly the same prediction.
    advance(state, code, negative ? -difference : difference);
    return static_cast<uint8_t>(code);
}

}  // namespace

// Only the step index is clamped. The predicted value is taken as given.
ImaAdpcmCodec::ImaAdpcmCodec(int16_t predicted, int stepIndex)
    : predicted_(predicted), stepIndex_(clampIndex(stepIndex)) {}

uint8_t ImaAdpcmCodec::encode(int16_t sample) {
    State state{predicted_, stepIndex_};
    uint8_t code = encodeSample(state, sample);
    predicted_ = static_cast<int16_t>(state.predicted);
    stepIndex_ = state.index;
    return code;
}

int16_t ImaAdpcmCodec::decode(uint8_t code) {
    State state{predicted_, stepIndex_};
    // The mask lets any byte through and uses only its low nibble.
    predicted_ = decodeSample(state, code & 0x0F);
    stepIndex_ = state.index;
    return predicted_;
}

void decodeImaBlock(std::span<const uint8_t> block, std::vector<int16_t>& out) {
    // A block too short for its header yields no samples.
    if (block.size() < kImaHeaderBytes) {
        return;
    }
    // Bytes past kImaBlockBytes are ignored. A short last block yields 1 + 2 × codeBytes samples,
    // for example 21 samples from 10 code bytes.
    size_t codeBytes = std::min(block.size(), kImaBlockBytes) - kImaHeaderBytes;
    size_t start = out.size();
    out.resize(start + 1 + 2 * codeBytes);
    int16_t* samples = out.data() + start;
    // The header holds the first sample in little-endian order, then the step index, which is
    // clamped in case it is out of range.
    auto first = static_cast<int16_t>(block[0] | (block[1] << 8));
    State state{first, clampIndex(block[2])};
    *samples++ = first;
    for (size_t i = 0; i < codeBytes; ++i) {
        uint8_t byte = block[kImaHeaderBytes + i];
        *samples++ = decodeSample(state, byte & 0x0F);
        *samples++ = decodeSample(state, byte >> 4);
    }
}

// The first sample is stored as is and becomes the prediction, so only the codec's step index
// carries over from the previous block. The loop reads samples[i + 1], so kImaSamplesPerBlock must
// be odd: one header sample plus pairs.
void encodeImaBlock(std::span<const int16_t, kImaSamplesPerBlock> samples, ImaAdpcmCodec& codec,
                    std::vector<uint8_t>& out) {
    // A local state: the byte stores below could otherwise alias the caller's codec and force
    // its state through memory on every sample.
    State state{samples[0], codec.stepIndex()};
    size_t start = out.size();
    out.resize(start + kImaBlockBytes);
    uint8_t* block = out.data() + start;
    auto first = static_cast<uint16_t>(samples[0]);
    block[0] = static_cast<uint8_t>(first & 0xFF);
    block[1] = static_cast<uint8_t>(first >> 8);
    block[2] = static_cast<uint8_t>(state.index);
    block[3] = 0;
    uint8_t* codes = block + kImaHeaderBytes;
    for (size_t i = 1; i < kImaSamplesPerBlock; i += 2) {
        uint8_t low = encodeSample(state, samples[i]);
        uint8_t high = encodeSample(state, samples[i + 1]);
        *codes++ = static_cast<uint8_t>(low | (high << 4));
    }
    // Hands back the final state so that the next block's header continues with this step index.
    codec = ImaAdpcmCodec(static_cast<int16_t>(state.predicted), state.index);
}

void decodeImaBlocks(std::span<const uint8_t> data, std::vector<int16_t>& out) {
    out.clear();
    // The extra block's worth of room covers a short last block.
    out.reserve(data.size() / kImaBlockBytes * kImaSamplesPerBlock + kImaSamplesPerBlock);
    for (size_t offset = 0; offset < data.size(); offset += kImaBlockBytes) {
        decodeImaBlock(data.subspan(offset, std::min(kImaBlockBytes, data.size() - offset)), out);
    }
}

std::vector<int16_t> decodeImaBlocks(std::span<const uint8_t> data) {
    std::vector<int16_t> out;
    decodeImaBlocks(data, out);
    return out;
}

// Samples short of a whole block are dropped.
void encodeImaBlocks(std::span<const int16_t> samples, std::vector<uint8_t>& out) {
    out.clear();
    size_t blocks = samples.size() / kImaSamplesPerBlock;
    out.reserve(blocks * kImaBlockBytes);
    ImaAdpcmCodec codec;
    for (size_t n = 0; n < blocks; ++n) {
        encodeImaBlock(samples.subspan(n * kImaSamplesPerBlock).first<kImaSamplesPerBlock>(), codec,
                       out);
    }
}

std::vector<uint8_t> encodeImaBlocks(std::span<const int16_t> samples) {
    std::vector<uint8_t> out;
    encodeImaBlocks(samples, out);
    return out;
}

}  // namespace pelmar::voice
