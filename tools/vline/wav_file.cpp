/*
 * Reads and writes 16-bit mono PCM WAV files at 8000 samples/s as vectors of int16_t. Reading
 * loads the whole file, checks the RIFF/WAVE header, then walks the chunks. It returns the first
 * data chunk that comes after an accepted fmt chunk, and skips a data chunk that comes earlier.
 * Writing builds a fixed 44-byte header plus the samples in memory, writes them to path + ".tmp"
 * and then renames that file over path.
 */
#include "wav_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vline {

namespace {

uint32_t le32(const uint8_t* p) {
    // The top byte is cast to uint32_t before the 24-bit shift, because shifting an int-promoted
    // byte of 0x80 or more by 24 would overflow a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// error is written through without a check on every failure path, so callers must pass a valid
// pointer.
std::optional<std::vector<int16_t>> readWav16(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is not a WAV file";
        return std::nullopt;
    }
    bool formatOk = false;
    size_t at = 12;
    // Each chunk needs an 8-byte header: a 4-byte id followed by a 4-byte little-endian size.
    while (at + 8 <= file.size()) {
        uint32_t size = le32(file.data() + at + 4);
        const uint8_t* body = file.data() + at + 8;
        // This can be smaller than the declared size when the file is cut short.
        size_t available = file.size() - at - 8;
        // The fields checked are format tag 1 (PCM) at offset 0, one channel at 2, the rate at 4
        // and the bits per sample at 14.
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            formatOk = le16(body) == 1 && le16(body + 2) == 1 && le32(body + 4) == 8000 &&
                       le16(body + 14) == 16;
            if (!formatOk) {
                *error = path + " is not 16-bit PCM mono at 8000 samples/s";
                return std::nullopt;
            }
        } else if (std::memcmp(file.data() + at, "data", 4) == 0 && formatOk) {
            // The size is clamped to what is present, then the low bit is cleared so only whole
            // samples are read: a declared size of 1001 with 901 bytes present reads 900 bytes,
            // which is 450 samples.
            size_t bytes = std::min<size_t>(size, available) & ~size_t{1};
            std::vector<int16_t> samples(bytes / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(le16(body + 2 * i));
            return samples;
        }
        // Chunks are padded to an even length, so a 5-byte chunk moves the position on by 14.
        at += 8 + size + (size & 1);
    }
    *error = path + " has no sound data";
    return std::nullopt;
}

bool writeWav16(const std::string& path, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: 4 for "WAVE", 24 for the fmt chunk and
    // 8 for the data chunk's header.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 8000);
    // The byte rate is 8000 × 2 = 16000, and the block align is 2 bytes per frame.
    put32(out, 16000);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The file is closed even after a short write. Rename then happens only if both the write and
    // the close succeeded, so path is never left half-written.
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace vline
