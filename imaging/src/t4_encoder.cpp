#include "pelmar/imaging/t4_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pelmar/imaging/t4_codes.h"

namespace pelmar::imaging::t4 {
namespace {

// Collects codes in a 64-bit accumulator and stores them 32 bits at a time.
class BitWriter {
  public:
    explicit BitWriter(CodedStream& stream) : stream_(stream) {
        byte_ = stream.bitPosition / 8;
        pending_ = static_cast<int>(stream.bitPosition % 8);
        if (byte_ < stream.bytes.size())
            accumulator_ = stream.bytes[byte_] & ((1u << pending_) - 1);
        stream.bytes.resize(std::max(stream.bytes.size(), byte_ + 16));
    }

    // Makes room for at least `bytes` more bytes before the next flush.
    void reserve(size_t bytes) {
        size_t needed = byte_ + bytes + 8;
        if (needed > stream_.bytes.size())
            stream_.bytes.resize(std::max(needed, stream_.bytes.size() * 2));
    }

    void put(uint32_t pattern, int length) {
        accumulator_ |= static_cast<uint64_t>(pattern) << pending_;
        pending_ += length;
        if (pending_ >= 32)
            flush32();
    }

    void zeros(int count) {
        while (count > 0) {
            int step = std::min(count, 16);
            pending_ += step;
            count -= step;
            if (pending_ >= 32)
                flush32();
        }
    }

    size_t position() const { return byte_ * 8 + static_cast<size_t>(pending_); }
    void alignTo(int bits) {
        int rest = static_cast<int>(position() % static_cast<size_t>(bits));
        if (rest)
            zeros(bits - rest);
    }

    // Stores what is pending and trims the stream to whole 16-bit words.
    void finish() {
        size_t end = position();
        for (int done = 0; done < pending_; done += 8) {
            stream_.bytes[byte_++] = static_cast<uint8_t>(accumulator_);
            accumulator_ >>= 8;
        }
        stream_.bitPosition = end;
        stream_.bytes.resize((end + 15) / 16 * 2);
    }

  private:
    void flush32() {
        uint32_t low = static_cast<uint32_t>(accumulator_);
        uint8_t out[4] = {static_cast<uint8_t>(low), static_cast<uint8_t>(low >> 8),
                          static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 24)};
        std::memcpy(stream_.bytes.data() + byte_, out, 4);
        byte_ += 4;
        accumulator_ >>= 32;
        pending_ -= 32;
    }

    CodedStream& stream_;
    size_t byte_ = 0;
    int pending_ = 0;
    uint64_t accumulator_ = 0;
};

void putCode(BitWriter& writer, bool white, int run) {
    const Code& code = codeFor(white, run);
    writer.put(code.pattern, code.length);
}

void putRun(BitWriter& writer, bool white, int run) {
    while (run >= kLongestMakeUp + 64) {
        putCode(writer, white, kLongestMakeUp);
        run -= kLongestMakeUp;
    }
    if (run >= 64) {
        putCode(writer, white, run & ~63);
        run &= 63;
    }
    putCode(writer, white, run);
}

uint64_t loadBigEndian64(const uint8_t* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, 8);
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap64(value);
    return value;
}

// First position at or after x whose pixel differs from the colour, or width.
int runEnd(const uint8_t* row, size_t stride, int x, int width, bool white) {
    while (x < width) {
        size_t byte = static_cast<size_t>(x) >> 3;
        int skip = x & 7;
        if (byte + 8 <= stride) {
            uint64_t other = loadBigEndian64(row + byte);
            if (white)
                other = ~other;
            other &= ~uint64_t{0} >> skip;
            if (other)
                return std::min(width, static_cast<int>(byte * 8) + std::countl_zero(other));
            x = static_cast<int>(byte * 8) + 64;
        } else {
            uint8_t other = white ? static_cast<uint8_t>(~row[byte]) : row[byte];
            other &= static_cast<uint8_t>(0xFF >> skip);
            if (other)
                return std::min(width, static_cast<int>(byte * 8) + std::countl_zero(other));
            x = static_cast<int>(byte * 8) + 8;
        }
    }
    return width;
}

void encodeRow(BitWriter& writer, const uint8_t* row, size_t stride, int width) {
    bool white = true;
    int x = 0;
    while (x < width) {
        int end = runEnd(row, stride, x, width, white);
        putRun(writer, white, end - x);
        x = end;
        white = !white;
    }
}

// Worst case of one coded row: a white and a black run of one pixel cost 9 bits per 2 pixels.
size_t worstRowBytes(int width, int minLineWords) {
    return static_cast<size_t>(width) * 9 / 16 + 32 + 2 * static_cast<size_t>(minLineWords);
}

}  // namespace

void encodeRows(const PageImage& page, Framing framing, int minLineWords, CodedStream& stream) {
    BitWriter writer(stream);
    const size_t stride = page.stride();
    const int width = std::max(page.width, 0);
    minLineWords = std::max(minLineWords, 0);
    for (int y = 0; y < page.height; ++y) {
        writer.reserve(worstRowBytes(width, minLineWords));
        if (framing == Framing::FaxLines) {
            writer.put(kEolPattern, kEolLength);
            size_t firstWord = (writer.position() - 1) / 16;
            encodeRow(writer, page.row(y), stride, width);
            writer.alignTo(16);
            size_t covered = writer.position() / 16 - firstWord;
            if (minLineWords > 0 && covered < static_cast<size_t>(minLineWords))
                writer.zeros(static_cast<int>(static_cast<size_t>(minLineWords) - covered) * 16);
        } else {
            encodeRow(writer, page.row(y), stride, width);
            writer.alignTo(8);
        }
    }
    writer.reserve(16);
    if (framing == Framing::FaxLines) {
        writer.alignTo(16);
        for (int i = 0; i < 6; ++i)
            writer.put(kEolPattern, kEolLength);
    } else {
        writer.alignTo(16);
    }
    writer.finish();
}

}  // namespace pelmar::imaging::t4
