// The delivery server's own words, in English and Russian: the interval list of the set-up and
// why the server cannot be switched on.
#pragma once

#include <array>
#include <string_view>

namespace pelmar::delivery {

// "CheckConnectionTime" 0..8 as the set-up lists them.
std::string_view intervalText(int index, bool russian);
inline constexpr int kIntervalCount = 9;

// Shown (two lines, the first above) when the server is switched on while answering is off.
struct TwoLines {
    std::string_view first;
    std::string_view second;
};
TwoLines needsAnsweringText(bool russian);

}  // namespace pelmar::delivery
