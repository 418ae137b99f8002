/*
 * Builds repeatable 8 kHz test signals from seeded mt19937 generators, so a given seed gives the
 * same samples on each run of one build. Every generator except whiteNoise passes its doubles
 * through clip. speechLike sums up to 12 harmonics of a gliding pitch, weights them by two
 * Gaussian bumps near 700 and 1800 Hz, and shapes them with a sin² syllable envelope. For part of
 * each 1.3 s cycle it switches to Gaussian noise bursts. mixedSignal chains its generators into
 * one buffer for codec comparisons, and toPcm8 turns 16-bit samples into 8-bit offset binary.
 */
#include "signals.h"

#include <cmath>
#include <numbers>
#include <random>

namespace pelmar::voice::testing {
namespace {

// Clamps to the int16 range before rounding, so the cast always fits: 40000.0 gives 32767 and
// -32768.4 gives -32768.
int16_t clip(double value) {
    return static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
}

}  // namespace

std::vector<int16_t> speechLike(size_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> out(samples);
    double phase = 0.0;
    for (size_t n = 0; n < samples; ++n) {
        double t = static_cast<double>(n) / 8000.0;
        // Pitch glides between 110 and 230 Hz; syllables of about 200 ms.
        double pitch = 170.0 + 60.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
        // Accumulating the phase, rather than computing pitch × t, keeps the waveform continuous
        // while the pitch glides.
        phase += 2 * std::numbers::pi * pitch / 8000.0;
        // sin²(π·frac(5t)) rises from 0 to 1 and back every 0.2 s: at t = 0.1 s it is 1, and at t
        // = 0.2 s it is 0 again.
        double syllable = std::pow(std::sin(std::numbers::pi * std::fmod(t * 5.0, 1.0)), 2.0);
        double voiced = 0.0;
        for (int harmonic = 1; harmonic <= 12; ++harmonic) {
            double formant = std::exp(-std::pow((harmonic * pitch - 700.0) / 500.0, 2.0)) +
                             0.5 * std::exp(-std::pow((harmonic * pitch - 1800.0) / 400.0, 2.0));
            voiced += formant * std::sin(harmonic * phase) / harmonic;
        }
        // Noise replaces the voice while t mod 1.3 lies above 1.15, which is 150 ms of every 1.3
        // s; at t = 1.2 s the sample is a noise burst.
        bool fricative = std::fmod(t, 1.3) > 1.15;
        double value = fricative ? 2500.0 * noise(random) : 14000.0 * syllable * voiced;
        // A noise floor with σ 40 is added everywhere, so even the gaps between syllables are not
        // exact zeros.
        out[n] = clip(value + 40.0 * noise(random));
    }
    return out;
}

std::vector<int16_t> tone(size_t samples, double frequency, double amplitude) {
    std::vector<int16_t> out(samples);
    for (size_t n = 0; n < samples; ++n) {
        out[n] = clip(amplitude * std::sin(2 * std::numbers::pi * frequency * n / 8000.0));
    }
    return out;
}

std::vector<int16_t> whiteNoise(size_t samples, int amplitude, uint32_t seed) {
    std::mt19937 random(seed);
    // Both bounds are inclusive, so amplitude 32767 gives values from -32767 to 32767, which all
    // fit int16.
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    std::vector<int16_t> out(samples);
    for (auto& sample : out) {
        sample = static_cast<int16_t>(value(random));
    }
    return out;
}

std::vector<int16_t> squareWave(size_t samples, size_t period, int16_t amplitude) {
    std::vector<int16_t> out(samples);
    for (size_t n = 0; n < samples; ++n) {
        // The low half uses -amplitude - 1, so amplitude 32767 swings between full-scale 32767 and
        // -32768.
        out[n] = (n % period) < period / 2 ? amplitude : static_cast<int16_t>(-amplitude - 1);
    }
    return out;
}

// Returns six segments of samplesPerKind each: speech, a 1004 Hz tone, a near-full-scale 2100 Hz
// tone, full-scale noise, quiet noise with seed 11, and a 200 Hz full-scale square (period 40).
// mixedSignal(2000) gives 12000 samples.
std::vector<int16_t> mixedSignal(size_t samplesPerKind) {
    std::vector<int16_t> out = speechLike(samplesPerKind);
    for (const auto& part :
         {tone(samplesPerKind, 1004.0, 20000.0), tone(samplesPerKind, 2100.0, 32000.0),
          whiteNoise(samplesPerKind, 32767), whiteNoise(samplesPerKind, 300, 11),
          squareWave(samplesPerKind, 40, 32767)}) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<uint8_t> toPcm8(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size());
    for (int16_t sample : samples) {
        // The arithmetic shift gives -128 to 127 and the +128 lifts that to 0–255: -32768 → 0, -1
        // → 127, 32767 → 255.
        out.push_back(static_cast<uint8_t>(((sample >> 8) + 128) & 0xFF));
    }
    return out;
}

}  // namespace pelmar::voice::testing
