/*
 * Two measures of a block of line audio, with no state kept between calls: an RMS level in dBm0,
 * with 15850 rms as 0 dBm0, and a Goertzel filter's share of the block's energy at one frequency.
 */
#include "block_measure.h"

#include <cmath>

#include "endpoint.h"

namespace vline {

float levelDbm0(std::span<const int16_t> in) {
    double energy = 0;
    for (int16_t s : in)
        energy += static_cast<double>(s) * s;
    double rms = std::sqrt(energy / static_cast<double>(in.size()));
    // An rms of 1585 gives -20 dBm0; an rms below 1 counts as -100.
    return rms < 1 ? -100.0f : static_cast<float>(20 * std::log10(rms / 15850.0));
}

double toneShare(std::span<const int16_t> in, int hz) {
    double coeff = 2 * std::cos(2 * M_PI * hz / kSampleRate);
    double q1 = 0, q2 = 0, energy = 0;
    for (int16_t s : in) {
        double q0 = s + coeff * q1 - q2;
        q2 = q1;
        q1 = q0;
        energy += static_cast<double>(s) * s;
    }
    double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    // For a pure tone of amplitude A over N samples, power ≈ (A·N/2)² and energy ≈ N·A²/2, so
    // 2·power/(N·energy) ≈ 1.
    return energy <= 0 ? 0 : 2 * power / (static_cast<double>(in.size()) * energy);
}

}  // namespace vline
