// DLE shielding of streams sent to a voice modem: every data byte 0x10 is doubled. The closing
// DLE ETX is the sender's business, not part of the stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pelmar::voice {

inline constexpr uint8_t kDle = 0x10;

std::vector<uint8_t> shieldDle(std::span<const uint8_t> data);

}  // namespace pelmar::voice
