// Whole-file reading and writing for the converters, with the size limit that keeps a hostile
// or mistaken file from exhausting memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace pelmar::voice {

// Greetings and messages are at most a few megabytes; anything larger is refused.
inline constexpr uintmax_t kMaxVoiceFileBytes = 64u * 1024 * 1024;

// Nothing when the file is missing, unreadable or larger than the limit.
std::optional<std::vector<uint8_t>> readVoiceFile(const std::filesystem::path& path);

// Writes the whole file (header, then data) so that a crash leaves the old or the new content.
bool writeVoiceFile(const std::filesystem::path& path, std::span<const uint8_t> header,
                    std::span<const uint8_t> data);

// Writes a stream for the modem to play, every 0x10 doubled (the platform's shielding); the
// closing DLE ETX is the sender's business.
bool writeShieldedStream(const std::filesystem::path& path, std::span<const uint8_t> stream);

}  // namespace pelmar::voice
