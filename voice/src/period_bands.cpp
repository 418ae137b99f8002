#include "pelmar/voice/period_bands.h"

namespace pelmar::voice {
namespace {

// A rising crossing ends at `later`. Only a step from below zero counts: with "at or below"
// a quiet tone that rests on zero for a sample (127, 128, 128, 129 in 8 bits) crossed twice a
// period, the distances came out short, and a 425 Hz dial tone at -30 dBm0 read as busy.
bool risesAt(std::span<const int16_t, kAnalysisWindow> window, size_t later) {
    return window[later - 1] < 0 && window[later] >= 0;
}

}  // namespace

ToneBands toneBandsForRate(int sampleRate) {
    switch (sampleRate) {
        case 7200:
            return {{15, 16}, {17, 18}};
        case 9600:
            // 425 Hz is 22.6 samples here: four periods in ten are 22, so a band of 23-24 alone
            // never held more than 14 of a window's 22 periods. The 450 band is checked first.
            return {{21, 22}, {22, 24}};
        default:
            return {{17, 18}, {19, 20}};
    }
}

int analyseToneWindow(std::span<const int16_t, kAnalysisWindow> window, int sampleRate) {
    const ToneBands bands = toneBandsForRate(sampleRate);
    // The later sample of a crossing must lie before the window's last index.
    constexpr size_t kEnd = kAnalysisWindow - 1;
    int count450 = 0;
    int count425 = 0;
    size_t previous = 0;  // 0: no crossing seen yet (a crossing ends at index 1 or later)
    for (size_t i = 1; i < kEnd; ++i) {
        if (!risesAt(window, i))
            continue;
        if (previous != 0) {
            int period = static_cast<int>(i - previous);
            count450 += bands.tone450.contains(period);
            count425 += bands.tone425.contains(period);
        }
        previous = i;
    }
    if (count450 > kMinPeriodsForTone)
        return kTone450;
    if (count425 > kMinPeriodsForTone)
        return kTone425;
    return 0;
}

}  // namespace pelmar::voice
