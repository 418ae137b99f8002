#include "pelmar/voice/ima_adpcm.h"

#include <algorithm>
#include <array>

namespace pelmar::voice {
namespace {

constexpr std::array<int, kImaMaxStepIndex + 1> kSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int, 8> kIndexAdjustments = {-1, -1, -1, -1, 2, 4, 6, 8};

int clampIndex(int index) {
    return std::clamp(index, 0, kImaMaxStepIndex);
}

// The quantised difference for a code: (code magnitude + 0.5) × step / 4, built from shifts.
int differenceOf(uint8_t code, int step) {
    int difference = step >> 3;
    if (code & 4) {
        difference += step;
    }
    if (code & 2) {
        difference += step >> 1;
    }
    if (code & 1) {
        difference += step >> 2;
    }
    return (code & 8) ? -difference : difference;
}

}  // namespace

ImaAdpcmCodec::ImaAdpcmCodec(int16_t predicted, int stepIndex)
    : predicted_(predicted), stepIndex_(clampIndex(stepIndex)) {}

void ImaAdpcmCodec::advance(uint8_t code, int difference) {
    int next = predicted_ + difference;
    predicted_ = static_cast<int16_t>(next > 32767 ? 32767 : (next < -32768 ? -32768 : next));
    int index = stepIndex_ + kIndexAdjustments[code & 7];
    stepIndex_ = index < 0 ? 0 : (index > kImaMaxStepIndex ? kImaMaxStepIndex : index);
}

uint8_t ImaAdpcmCodec::encode(int16_t sample) {
    // Chooses the code bit by bit and sums the same quantised difference the decoder will.
    const int step = kSteps[stepIndex_];
    int delta = sample - predicted_;
    uint8_t code = 0;
    if (delta < 0) {
        code = 8;
        delta = -delta;
    }
    int difference = step >> 3;
    if (delta >= step) {
        code |= 4;
        delta -= step;
        difference += step;
    }
    if (delta >= step >> 1) {
        code |= 2;
        delta -= step >> 1;
        difference += step >> 1;
    }
    if (delta >= step >> 2) {
        code |= 1;
        difference += step >> 2;
    }
    advance(code, (code & 8) ? -difference : difference);
    return code;
}

int16_t ImaAdpcmCodec::decode(uint8_t code) {
    code &= 0x0F;
    advance(code, differenceOf(code, kSteps[stepIndex_]));
    return predicted_;
}

void decodeImaBlock(std::span<const uint8_t> block, std::vector<int16_t>& out) {
    if (block.size() < kImaHeaderBytes) {
        return;
    }
    auto first = static_cast<int16_t>(block[0] | (block[1] << 8));
    ImaAdpcmCodec codec(first, block[2]);
    out.push_back(first);
    for (size_t i = kImaHeaderBytes; i < block.size() && i < kImaBlockBytes; ++i) {
        out.push_back(codec.decode(block[i] & 0x0F));
        out.push_back(codec.decode(block[i] >> 4));
    }
}

void encodeImaBlock(std::span<const int16_t, kImaSamplesPerBlock> samples, ImaAdpcmCodec& codec,
                    std::vector<uint8_t>& out) {
    codec = ImaAdpcmCodec(samples[0], codec.stepIndex());
    size_t start = out.size();
    out.resize(start + kImaBlockBytes);
    uint8_t* block = out.data() + start;
    auto first = static_cast<uint16_t>(samples[0]);
    block[0] = static_cast<uint8_t>(first & 0xFF);
    block[1] = static_cast<uint8_t>(first >> 8);
    block[2] = static_cast<uint8_t>(codec.stepIndex());
    block[3] = 0;
    uint8_t* codes = block + kImaHeaderBytes;
    for (size_t i = 1; i < kImaSamplesPerBlock; i += 2) {
        uint8_t low = codec.encode(samples[i]);
        uint8_t high = codec.encode(samples[i + 1]);
        *codes++ = static_cast<uint8_t>(low | (high << 4));
    }
}

std::vector<int16_t> decodeImaBlocks(std::span<const uint8_t> data) {
    std::vector<int16_t> out;
    out.reserve(data.size() / kImaBlockBytes * kImaSamplesPerBlock + kImaSamplesPerBlock);
    for (size_t offset = 0; offset < data.size(); offset += kImaBlockBytes) {
        decodeImaBlock(data.subspan(offset, std::min(kImaBlockBytes, data.size() - offset)), out);
    }
    return out;
}

std::vector<uint8_t> encodeImaBlocks(std::span<const int16_t> samples) {
    std::vector<uint8_t> out;
    size_t blocks = samples.size() / kImaSamplesPerBlock;
    out.reserve(blocks * kImaBlockBytes);
    ImaAdpcmCodec codec;
    for (size_t n = 0; n < blocks; ++n) {
        encodeImaBlock(samples.subspan(n * kImaSamplesPerBlock).first<kImaSamplesPerBlock>(), codec,
                       out);
    }
    return out;
}

}  // namespace pelmar::voice
