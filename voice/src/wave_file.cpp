/*
 * Parses and builds RIFF wave headers for the voice formats. readWaveHeader needs a RIFF id, then
 * walks the chunk list for the first fmt and data chunks. If that walk fails, scanForData reads
 * the format fields from fixed offsets, searches byte by byte for a data id, and marks
 * chunkWalkFailed. makeWaveHeader writes a one-channel, 8000 Hz header with the format's block
 * fields, plus a fact chunk for every known tag except PCM. All multi-byte fields are
 * little-endian.
 */
#include "pelmar/voice/wave_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/stream_type.h"

namespace pelmar::voice {
namespace {

constexpr uint32_t kSampleRate = 8000;
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kMinFormatBytes = 16;

// Fallback offsets of the fixed-layout header.
constexpr size_t kTagOffset = 20;
constexpr size_t kRateOffset = 24;
constexpr size_t kBitsOffset = 34;

// Little-endian; the caller keeps offset + 1 inside bytes.
uint16_t read16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint32_t read32(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Bounds-checked, so an id that would run past the end gives false instead of a read beyond the
// buffer.
bool hasId(std::span<const uint8_t> bytes, size_t offset, std::string_view id) {
    return offset + id.size() <= bytes.size() &&
           std::memcmp(bytes.data() + offset, id.data(), id.size()) == 0;
}

// Offsets are within the fmt chunk body. walkChunks guarantees at least 16 bytes, which covers the
// last field at 14.
void readFormat(std::span<const uint8_t> format, WaveInfo& info) {
    info.formatTag = read16(format, 0);
    info.channels = read16(format, 2);
    info.sampleRate = read32(format, 4);
    info.blockAlign = read16(format, 12);
    info.bitsPerSample = read16(format, 14);
}

// The data from `start`, honouring a length when it fits in the file.
std::span<const uint8_t> dataFrom(std::span<const uint8_t> file, size_t start, uint64_t length) {
    // For example, a 100-byte file with start 44 and a claimed length of 1000 gives the 56 bytes
    // that exist.
    if (start >= file.size()) {
        return {};
    }
    size_t available = file.size() - start;
    return file.subspan(start, static_cast<size_t>(std::min<uint64_t>(length, available)));
}

bool walkChunks(std::span<const uint8_t> file, WaveInfo& info) {
    if (!hasId(file, 8, "WAVE")) {
        return false;
    }
    bool haveFormat = false;
    bool haveData = false;
    uint64_t offset = kRiffHeaderBytes;
    // The walk stops once both chunks are found. A second fmt or data chunk met earlier is skipped
    // by the haveFormat and haveData checks.
    while (offset + kChunkHeaderBytes <= file.size() && !(haveFormat && haveData)) {
        uint64_t length = read32(file, offset + 4);
        uint64_t body = offset + kChunkHeaderBytes;
        if (!haveFormat && hasId(file, offset, "fmt ")) {
            // A fmt chunk shorter than 16 bytes, or one running past the end, fails the walk,
            // which leads to the fallback scan.
            if (length < kMinFormatBytes || body + length > file.size()) {
                return false;
            }
            readFormat(file.subspan(body, length), info);
            haveFormat = true;
        } else if (!haveData && hasId(file, offset, "data")) {
            info.data = dataFrom(file, body, length);
            haveData = true;
        }
        // For example, a 17-byte chunk at 12 moves the walk to 12 + 8 + 17 + 1 = 38. Offsets are
        // 64-bit, so a huge length cannot wrap.
        offset = body + length + (length & 1);  // chunks are padded to even lengths
    }
    return haveFormat && haveData;
}

// Starts from an empty WaveInfo and reads the format fields only when the file has at least 36
// bytes. It takes everything after the first data id at or after byte 12 as data, ignoring that
// chunk's length field.
void scanForData(std::span<const uint8_t> file, WaveInfo& info) {
    info = WaveInfo{};
    info.chunkWalkFailed = true;
    if (file.size() >= kBitsOffset + 2) {
        info.formatTag = read16(file, kTagOffset);
        info.channels = read16(file, kTagOffset + 2);
        info.sampleRate = read32(file, kRateOffset);
        info.blockAlign = read16(file, kBitsOffset - 2);
        info.bitsPerSample = read16(file, kBitsOffset);
    }
    for (size_t offset = kRiffHeaderBytes; offset + kChunkHeaderBytes <= file.size(); ++offset) {
        if (hasId(file, offset, "data")) {
            info.data = file.subspan(offset + kChunkHeaderBytes);
            return;
        }
    }
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putId(std::vector<uint8_t>& out, std::string_view id) {
    out.insert(out.end(), id.begin(), id.end());
}

struct Layout {
    uint32_t bytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t samplesPerBlock;  // 0 when the format has no extra field
    bool hasFact;
};

}  // namespace

std::optional<WaveInfo> readWaveHeader(std::span<const uint8_t> file) {
    if (!hasId(file, 0, "RIFF")) {
        return std::nullopt;
    }
    WaveInfo info;
    if (!walkChunks(file, info)) {
        scanForData(file, info);
    }
    return info;
}

uint32_t imaFactSampleCount(uint32_t dataLength) {
    // The product is truncated toward zero, not rounded.
    return static_cast<uint32_t>(static_cast<double>(dataLength) * 1.972879464286);
}

// An unknown tag returns an empty vector. Header length example: IMA has a 20-byte fmt body and a
// fact chunk, so 12 + 8 + 20 + 12 + 8 = 60; PCM has an 18-byte body and no fact chunk, giving 46.
std::vector<uint8_t> makeWaveHeader(int formatTag, uint32_t dataLength) {
    Layout layout{};
    uint32_t factCount = 0;
    switch (formatTag) {
        case kTagPcm:
            layout = {kSampleRate, 1, 8, 0, false};
            break;
        case kTagALaw:
        case kTagMuLaw:
            layout = {kSampleRate, 1, 8, 0, true};
            factCount = dataLength;
            break;
        case kTagIma:
            layout = {4055, kImaBlockBytes, 4, kImaSamplesPerBlock, true};
            factCount = imaFactSampleCount(dataLength);
            break;
        case kTagGsm:
            layout = {1625, kGsmBlockBytes, 0, kGsmBlockSamples, true};
            // Only whole GSM blocks are counted.
            factCount = dataLength / kGsmBlockBytes * kGsmBlockSamples;
            break;
        default:
            return {};
    }
    // 18 is the 16-byte format body plus a zero extra-size field. 20 adds the extra size 2 and the
    // samples per block.
    uint32_t formatLength = layout.samplesPerBlock ? 20 : 18;
    uint32_t factLength = layout.hasFact ? 12 : 0;
    uint32_t headerLength = 12 + 8 + formatLength + factLength + 8;

    std::vector<uint8_t> header;
    header.reserve(headerLength);
    putId(header, "RIFF");
    // The RIFF size leaves out its own 8-byte id and length.
    put32(header, dataLength + headerLength - 8);
    putId(header, "WAVE");
    putId(header, "fmt ");
    put32(header, formatLength);
    put16(header, static_cast<uint32_t>(formatTag));
    put16(header, 1);
    put32(header, kSampleRate);
    put32(header, layout.bytesPerSecond);
    put16(header, layout.blockAlign);
    put16(header, layout.bitsPerSample);
    if (layout.samplesPerBlock) {
        put16(header, 2);
        put16(header, layout.samplesPerBlock);
    } else {
        put16(header, 0);
    }
    if (layout.hasFact) {
        putId(header, "fact");
        put32(header, 4);
        put32(header, factCount);
    }
    putId(header, "data");
    put32(header, dataLength);
    return header;
}

}  // namespace pelmar::voice
