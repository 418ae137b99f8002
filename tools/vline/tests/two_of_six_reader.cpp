/*
 * Slides over 8 kHz samples in 320-sample (40 ms) windows starting at `from`, measures each
 * window's power at six frequencies with a fresh SpanDSP Goertzel filter, and appends the table's
 * symbol for the two strongest frequencies when both clearly stand above the other four.
 */
#include "two_of_six_reader.h"

#include <algorithm>

#include "spandsp_api.h"

namespace vline::testing {

std::string readTwoOfSix(const std::vector<int16_t>& samples, size_t from) {
    static const int kHz[] = {700, 900, 1100, 1300, 1500, 1700};
    // Indexed by the lower frequency index first and the higher one second: 700 with 900 Hz reads
    // "1", 1100 with 1700 Hz reads "S".
    static const std::string kNames[6][6] = {
        {"", "1", "2", "4", "7", ""}, {"", "", "3", "5", "8", ""}, {"", "", "", "6", "9", "S"},
        {"", "", "", "", "0", "P"},   {"", "", "", "", "", ""},    {"", "", "", "", "", ""}};
    std::string symbols;
    // A trailing window shorter than 320 samples is dropped.
    for (size_t at = from; at + 320 <= samples.size(); at += 320) {
        float power[6];
        for (int f = 0; f < 6; ++f) {
            goertzel_descriptor_t desc;
            make_goertzel_descriptor(&desc, static_cast<float>(kHz[f]), 320);
            goertzel_state_t* g = goertzel_init(nullptr, &desc);
            goertzel_update(g, samples.data() + at, 320);
            power[f] = goertzel_result(g);
            goertzel_free(g);
        }
        int a = 0, b = 1;
        for (int f = 0; f < 6; ++f) {
            if (power[f] > power[a]) {
                b = a;
                a = f;
            } else if (f != a && power[f] > power[b]) {
                b = f;
            }
        }
        if (a == b)
            continue;
        float third = 0;
        for (int f = 0; f < 6; ++f)
            if (f != a && f != b)
                third = std::max(third, power[f]);
        // The weaker of the pair must exceed ten times the strongest other frequency: with 500
        // against 40 the symbol counts, with 500 against 60 the window is skipped.
        if (power[b] > 10 * third)
            symbols += kNames[std::min(a, b)][std::max(a, b)];
    }
    return symbols;
}

}  // namespace vline::testing
