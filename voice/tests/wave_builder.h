// Test wave files written with the library's own headers, or with a chosen format block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// Runs a program with an argument list and returns what it printed to `outputFile`, without the
// final newline; nothing when it could not run or failed.
std::optional<std::string> runAndRead(const std::vector<std::string>& argv,
                                      const std::filesystem::path& outputFile);

// sox's decoding of a sound file as signed 16-bit host-order samples (work files in `folder`);
// empty when sox fails.
std::vector<int16_t> soxDecode(const std::filesystem::path& sound,
                               const std::filesystem::path& folder);

}  // namespace pelmar::voice::testing
