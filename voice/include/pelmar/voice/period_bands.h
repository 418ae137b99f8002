// Busy and dial tone recognition: the distances between rising zero crossings over a window of
// 505 samples, counted in a band of periods per tone. Shared by the recorder and the line
// monitor, which give it their decoded 16-bit samples.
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

// Periods in samples, both ends included. A period may fall in both bands and then counts in
// each.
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

// 450, 425 or 0 for one window. A rising crossing goes from a negative sample to one at or
// above zero (in 8-bit terms: from below 128 to 128 or more).
int analyseToneWindow(std::span<const int16_t, kAnalysisWindow> window, int sampleRate);

}  // namespace pelmar::voice
