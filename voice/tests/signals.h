// Deterministic test signals at 8000 samples per second: speech-like (voiced harmonics under a
// syllable envelope, with noise bursts), pure tones, white noise and full-scale squares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmar::voice::testing {

std::vector<int16_t> speechLike(size_t samples, uint32_t seed = 1);
std::vector<int16_t> tone(size_t samples, double frequency, double amplitude);
std::vector<int16_t> whiteNoise(size_t samples, int amplitude, uint32_t seed = 7);
std::vector<int16_t> squareWave(size_t samples, size_t period, int16_t amplitude);

// The three kinds together, for codec comparisons.
std::vector<int16_t> mixedSignal(size_t samplesPerKind);

// 8-bit PCM from 16-bit samples (high byte in offset binary).
std::vector<uint8_t> toPcm8(const std::vector<int16_t>& samples);

}  // namespace pelmar::voice::testing
