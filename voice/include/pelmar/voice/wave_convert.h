// One wave file to another in a format named by the user ("alaw", "ulaw", "pcm8", "ima",
// "gsm"), choosing the converter by the source's format: the body of a command-line converter.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelmar::voice {

// The wave format tag for a format name; nothing for an unknown name.
std::optional<int> waveTagForName(std::string_view name);

// A ConvertResult: kDone, or the failure of the converter that was chosen. A source already in
// the target format is copied.
int convertWave(const std::filesystem::path& source, const std::filesystem::path& target,
                int targetTag);

}  // namespace pelmar::voice
