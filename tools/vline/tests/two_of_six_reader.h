// Reads two-of-six symbols (the caller's number code) from line audio with SpanDSP's Goertzel
// filters, one 40 ms window after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vline::testing {

// Symbols ("0"-"9", "P", "S") in the windows starting at `from`: the two strongest of the six
// frequencies, where they stand well above the rest; windows without a clear pair are skipped.
std::string readTwoOfSix(const std::vector<int16_t>& samples, size_t from);

}  // namespace vline::testing
