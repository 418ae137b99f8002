/*
 * Advances to just past the next EOL, which is at least kEolLength−1 zero bits followed by a one,
 * scanning up to 56 bits per step; when the data runs out it returns false, having skipped only
 * bits that cannot begin an EOL.
 */
#include "pelmar/imaging/t4_bit_reader.h"

#include <bit>

#include "pelmar/imaging/t4_codes.h"

namespace pelmar::imaging::t4 {

bool BitReader::findEolFrom() {
    constexpr size_t kZeros = kEolLength - 1;
    for (;;) {
        size_t available = remaining();
        if (available < static_cast<size_t>(kEolLength))
            return false;
        if (available > 56)
            available = 56;
        // The lowest bit of the peek is the next stream bit, so the count of trailing zeros is the
        // length of the zero run.
        uint64_t window = peek() & ((uint64_t{1} << available) - 1);
        if (window == 0) {
            // With 56 zero bits and eleven zeros needed, the scan moves on 45 bits and keeps the
            // last eleven, which may begin an EOL.
            position_ += available - kZeros;  // the last zeros may begin an EOL
            continue;
        }
        size_t firstOne = static_cast<size_t>(std::countr_zero(window));
        if (firstOne >= kZeros) {
            position_ += firstOne + 1;
            return true;
        }
        // A zero run too short for an EOL ends in a one that belongs to some code, so scanning
        // resumes after it.
        position_ += firstOne + 1;
    }
}

}  // namespace pelmar::imaging::t4
