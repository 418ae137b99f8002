/*
 * Reads and writes whole voice files in memory. readVoiceFile refuses files over
 * kMaxVoiceFileBytes. Writes go through replaceFileContent, so the target is replaced as a whole.
 * writeShieldedStream passes the bytes through shieldDle and writes them with no header.
 */
#include "pelmar/voice/voice_file.h"

#include <string>
#include <system_error>

#include "pelmar/platform/dle_reader.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::voice {

std::optional<std::vector<uint8_t>> readVoiceFile(const std::filesystem::path& path) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxVoiceFileBytes) {
        return std::nullopt;
    }
    std::string message;
    std::optional<std::string> content = readWholeFile(path, &message);
    // The size is checked again after reading, because the file can grow between the size query
    // and the read.
    if (!content || content->size() > kMaxVoiceFileBytes) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(content->begin(), content->end());
}

bool writeVoiceFile(const std::filesystem::path& path, std::span<const uint8_t> header,
                    std::span<const uint8_t> data) {
    // Header and data are joined into one buffer so that a single replace writes both.
    std::string content;
    content.reserve(header.size() + data.size());
    content.append(header.begin(), header.end());
    content.append(data.begin(), data.end());
    return replaceFileContent(path, content, 0644).ok();
}

bool writeShieldedStream(const std::filesystem::path& path, std::span<const uint8_t> stream) {
    std::string shielded = pelmar::shieldDle(
        std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()), false);
    return writeVoiceFile(path, {},
                          std::span(reinterpret_cast<const uint8_t*>(shielded.data()),
                                    shielded.size()));
}

}  // namespace pelmar::voice
