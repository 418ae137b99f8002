// Measures of one block of line audio: its level and how much of it is one tone.
#pragma once

#include <cstdint>
#include <span>

namespace vline {

// Level of a block in dBm0 (0 dBm0 is a sine of amplitude 32768 / 1.41 * 0.7 ≈ 22000 peak).
float levelDbm0(std::span<const int16_t> in);
// The share of a block's energy at hz (1 for a pure tone there).
double toneShare(std::span<const int16_t> in, int hz);

}  // namespace vline
