#include "pelmar/voice/period_bands.h"

namespace pelmar::voice {
namespace {

constexpr uint8_t kMidpoint = 128;

// A rising crossing ends at `later`: the sample before it at or below the midpoint, this one at
// or above it, not both on it.
bool risesAt(std::span<const uint8_t, kAnalysisWindow> window, size_t later) {
    uint8_t before = window[later - 1];
    uint8_t after = window[later];
    return before <= kMidpoint && after >= kMidpoint &&
           !(before == kMidpoint && after == kMidpoint);
}

}  // namespace

ToneBands toneBandsForRate(int sampleRate) {
    switch (sampleRate) {
        case 7200:
            return {{15, 16}, {17, 18}};
        case 9600:
            return {{21, 22}, {23, 24}};
        default:
            return {{17, 18}, {19, 20}};
    }
}

int analyseToneWindow(std::span<const uint8_t, kAnalysisWindow> window, int sampleRate) {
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
            if (bands.tone450.contains(period))
                ++count450;
            else if (bands.tone425.contains(period))
                ++count425;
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
