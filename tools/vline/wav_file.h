// The sound files of scripted parties: 16-bit PCM, mono, 8000 samples/s.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vline {

// The samples of a WAV file in that format; nothing, with the reason, for anything else.
std::optional<std::vector<int16_t>> readWav16(const std::string& path, std::string* error);
bool writeWav16(const std::string& path, const std::vector<int16_t>& samples);

}  // namespace vline
