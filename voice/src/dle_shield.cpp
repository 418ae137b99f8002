/*
 * Every DLE byte is followed by a second DLE, with room for the copies reserved before the copy
 * starts.
 */
#include "pelmar/voice/dle_shield.h"

#include <algorithm>

namespace pelmar::voice {

std::vector<uint8_t> shieldDle(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + static_cast<size_t>(std::count(data.begin(), data.end(), kDle)));
    for (uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kDle) {
            out.push_back(kDle);
        }
    }
    return out;
}

}  // namespace pelmar::voice
