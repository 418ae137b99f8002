// A converter's source wave file, loaded and checked against what the converter accepts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <vector>

#include "pelmar/voice/wave_file.h"

namespace pelmar::voice {

// Holds the bytes that info.data points into: movable, not copyable.
struct SourceFile {
    SourceFile() = default;
    SourceFile(SourceFile&&) = default;
    SourceFile& operator=(SourceFile&&) = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int result = 0;  // ConvertResult; kDone when the source may be converted
    std::vector<uint8_t> bytes;
    WaveInfo info;
};

// Loads a wave file and checks the tag against `tags`, the rate, and the bits per sample and
// block layout each tag needs.
SourceFile loadSource(const std::filesystem::path& path, std::initializer_list<int> tags);

bool hasExpectedLayout(const WaveInfo& info);

// Writes a wave file with the library's header for the tag: kDone or kFailed.
int writeWaveResult(const std::filesystem::path& target, int tag, std::span<const uint8_t> data);
// Writes a DLE-shielded modem stream: kDone or kFailed.
int writeStreamResult(const std::filesystem::path& target, std::span<const uint8_t> stream);

}  // namespace pelmar::voice
