// Test wave files written with the library's own headers, or with a chosen format block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmar::voice::testing {

void writeWave(const std::filesystem::path& path, int tag, const std::vector<uint8_t>& data);

// A wave file with every format field chosen by the caller.
void writeCustomWave(const std::filesystem::path& path, int tag, uint32_t rate, int bits,
                     int blockAlign, const std::vector<uint8_t>& data);

std::vector<uint8_t> readBytes(const std::filesystem::path& path);

// Undoes DLE doubling of a stream written for the modem.
std::vector<uint8_t> unshield(const std::vector<uint8_t>& stream);

}  // namespace pelmar::voice::testing
