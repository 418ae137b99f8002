// Busy and dial tone recognition in 8-bit voice samples: the distances between rising crossings
// of the midpoint (128) over a window of 505 samples, counted in a band of periods per tone.
// Shared by the recorder and the line monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelmar::voice {

// One analysis window: the samples of one IMA ADPCM block.
inline constexpr size_t kAnalysisWindow = 505;

// Tone results: a tone near 450 Hz (busy) and near 425 Hz (dial tone) of the line.
inline constexpr int kTone450 = 450;
inline constexpr int kTone425 = 425;

// A window holds a tone when more than this many of its periods fall in the tone's band.
inline constexpr int kMinPeriodsForTone = 14;

// Periods in samples, both ends included.
struct PeriodBand {
    int shortest;
    int longest;
    bool contains(int period) const { return period >= shortest && period <= longest; }
};

struct ToneBands {
    PeriodBand tone450;
    PeriodBand tone425;
};

// The bands for a modem sample rate: 7200, 9600, and any other rate as 8000.
ToneBands toneBandsForRate(int sampleRate);

// 450, 425 or 0 for one window of 8-bit samples.
int analyseToneWindow(std::span<const uint8_t, kAnalysisWindow> window, int sampleRate);

}  // namespace pelmar::voice
