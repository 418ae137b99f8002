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
    explicit BitWriter(CodedStream& stream) : stream_(&stream) {
        byte_ = stream.bitPosition / 8;
        pending_ = static_cast<int>(stream.bitPosition % 8);
        if (byte_ < stream.bytes.size())
            accumulator_ = stream.bytes[byte_] & ((1u << pending_) - 1);
        stream.bytes.resize(std::max(stream.bytes.size(), byte_ + 16));
        out_ = stream.bytes.data();
    }

    // Makes room for at least `bytes` more bytes before the next flush. The capacity grows
    // geometrically, the size only to what is needed: a stream trimmed at the end of a page
    // is neither copied nor zero-filled again for the next one.
    void reserve(size_t bytes) {
        size_t needed = byte_ + bytes + 8;
        std::vector<uint8_t>& out = stream_->bytes;
        if (needed > out.size()) {
            if (needed > out.capacity())
                out.reserve(std::max(needed, out.capacity() * 2));
            out.resize(needed);
        }
        out_ = out.data();
    }

    // Stores the accumulator after every code (no branch), keeping fewer than 8 bits pending.
    void put(uint32_t pattern, int length) {
        accumulator_ |= static_cast<uint64_t>(pattern) << pending_;
        pending_ += length;
        store();
    }

    void zeros(int count) {
        while (count > 0) {
            int step = std::min(count, 16);
            pending_ += step;
            count -= step;
            store();
        }
    }

    size_t position() const { return byte_ * 8 + static_cast<size_t>(pending_); }
    void alignTo(int bits) {
        int rest = static_cast<int>(position() % static_cast<size_t>(bits));
        if (rest)
            zeros(bits - rest);
    }

    // Trims the stream to whole 16-bit words; the pending bits are already stored.
    void finish() {
        size_t end = position();
        stream_->bitPosition = end;
        stream_->bytes.resize((end + 15) / 16 * 2);
    }

  private:
    void store() {
        uint64_t value = accumulator_;
        if constexpr (std::endian::native == std::endian::big)
            value = __builtin_bswap64(value);
        std::memcpy(out_ + byte_, &value, 8);
        const int whole = pending_ >> 3;
        byte_ += static_cast<size_t>(whole);
        accumulator_ >>= whole * 8;
        pending_ &= 7;
    }

    CodedStream* stream_;
    uint8_t* out_ = nullptr;  // the stream's bytes; kept here so stores cannot alias the vector
    size_t byte_ = 0;
    int pending_ = 0;
    uint64_t accumulator_ = 0;
};

inline void putCode(BitWriter& writer, bool white, int run) {
    const Code& code = codeFor(white, run);
    writer.put(code.pattern, code.length);
}

inline void putRun(BitWriter& writer, bool white, int run) {
    if (run < 64) {
        putCode(writer, white, run);
        return;
    }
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

// 64 pixels from pixel `first` on, the first in the most significant bit; bytes past the
// row's stride read as 0.
inline uint64_t loadPixels(const uint8_t* row, size_t stride, int first) {
    const size_t byte = static_cast<size_t>(first) >> 3;
    if (byte + 8 <= stride)
        return loadBigEndian64(row + byte);
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i)
        word = (word << 8) | (byte + i < stride ? row[byte + i] : 0);
    return word;
}

// Codes a row run by run. The colour changes are found 64 pixels at a time (each set bit of
// word ^ (word >> 1) is a pixel that differs from its left neighbour), so finding the next run
// costs a count of leading zeros, not a scan.
void encodeRow(BitWriter& shared, const uint8_t* row, size_t stride, int width) {
    if (width <= 0)
        return;
    BitWriter writer = shared;  // a local copy stays in registers: row stores cannot alias it
    bool white = true;          // runs start white: a black first pixel gives white run 0
    int runStart = 0;
    uint64_t previous = 1;  // the pixel left of the row counts as white
    for (int first = 0; first < width; first += 64) {
        // Long runs: step over 256 pixels of the current colour at a time.
        const uint64_t same = 0 - previous;
        while (first + 256 <= width && (static_cast<size_t>(first) >> 3) + 32 <= stride) {
            uint64_t block[4];
            std::memcpy(block, row + (first >> 3), 32);
            if (((block[0] ^ same) | (block[1] ^ same) | (block[2] ^ same) | (block[3] ^ same)) !=
                0)
                break;
            first += 256;
        }
        if (first >= width)
            break;
        const size_t byte = static_cast<size_t>(first) >> 3;
        uint64_t word;
        if (byte + 8 <= stride && first + 64 <= width) {
            std::memcpy(&word, row + byte, 8);
            if (word == 0 - previous)
                continue;  // 64 pixels of the current colour
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
        } else {
            word = loadPixels(row, stride, first);
        }
        uint64_t changes = word ^ ((word >> 1) | (previous << 63));
        if (width - first < 64)
            changes &= ~(~uint64_t{0} >> (width - first));
        previous = word & 1;
        while (changes) {
            const int offset = std::countl_zero(changes);
            const int position = first + offset;
            putRun(writer, white, position - runStart);
            white = !white;
            runStart = position;
            changes &= ~(uint64_t{1} << (63 - offset));
        }
    }
    putRun(writer, white, width - runStart);
    shared = writer;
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
