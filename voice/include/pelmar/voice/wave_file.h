// Reading and writing the mono 8000 Hz wave files of the voice library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelmar::voice {

struct WaveInfo {
    int formatTag = 0;  // 0 when no format was found
    int channels = 0;
    uint32_t sampleRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    std::span<const uint8_t> data;  // the sample data, inside the file's bytes
    bool chunkWalkFailed = false;   // true when the fallback scan found the data
};

// Reads the header of a wave file. Nothing when the file does not start with "RIFF".
// The chunks are walked with every length checked against the file; the "fmt " chunk gives the
// format and the "data" chunk the samples, cut to the file when its length runs past the end.
// Only when the walk finds no "fmt " and "data" chunks are the format fields taken from their
// usual offsets (when the file is long enough) and the data from a byte scan for "data" to the
// end of the file.
std::optional<WaveInfo> readWaveHeader(std::span<const uint8_t> file);

// The header the library writes for a format tag (1, 6, 7, 17 or 49) and a data length; empty for
// any other tag.
std::vector<uint8_t> makeWaveHeader(int formatTag, uint32_t dataLength);

// The sample count an IMA file's "fact" chunk gives for a data length.
uint32_t imaFactSampleCount(uint32_t dataLength);

}  // namespace pelmar::voice
