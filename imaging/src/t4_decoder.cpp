/*
 * Decodes one-dimensional T.4 run-length codes into 1-bit rows. BitBuffer holds the next stream
 * bits in a register, lowest bit first; readRun turns make-up and terminating codes into a run
 * length through the lookup tables; decodeOneLine alternates white and black runs across a row.
 * decodeDocumentPage walks EOL-framed lines until six EOLs in a row, and decodeTiffStrip decodes
 * TIFF compression 2 or 3 strips into a range of page rows. Each decoder moves the caller's
 * BitReader forward, so the next call continues where the last one stopped.
 */
#include "pelmar/imaging/t4_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "pelmar/imaging/t4_codes.h"

namespace pelmar::imaging::t4 {

namespace {

// The next stream bits in a register, refilled from the data 57 or more bits at a time. Near
// the data's end it holds only the bits that exist, so no code is taken from beyond it.
class BitBuffer {
  public:
    BitBuffer(const uint8_t* data, size_t size, size_t position)
        : data_(data), size_(size), position_(position) {
        refill();
    }

    size_t position() const { return position_; }
    uint32_t window() const { return static_cast<uint32_t>(bits_) & kWindowMask; }
    int count() const { return count_; }
    void consume(int length) {
        bits_ >>= length;
        count_ -= length;
        position_ += static_cast<size_t>(length);
        // Refills from position_, so consumed bits never need to be shifted out of memory.
        if (count_ < kWindowBits)
            refill();
    }

  private:
    void refill() {
        const size_t byte = position_ >> 3;
        const int shift = static_cast<int>(position_ & 7);
        // Eight bytes are read little-endian, so the first stream byte is in the low bits; after
        // the shift at least 57 valid bits remain.
        if (byte + 8 <= size_) {
            uint64_t value;
            std::memcpy(&value, data_ + byte, 8);
            if constexpr (std::endian::native == std::endian::big)
                value = __builtin_bswap64(value);
            bits_ = value >> shift;
            count_ = 64 - shift;
            return;
        }
        uint64_t value = 0;
        for (size_t i = 0; byte + i < size_; ++i)
            value |= static_cast<uint64_t>(data_[byte + i]) << (8 * i);
        bits_ = value >> shift;
        const size_t total = size_ * 8;
        // Near the end, the count is the exact number of bits left, so readRun rejects any code
        // that would run past the data.
        count_ = position_ < total ? static_cast<int>(total - position_) : 0;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_;
    uint64_t bits_ = 0;
    int count_ = 0;
};

// Reads the codes of one run (make-up codes and their terminating code). Returns the run, or
// a negative LineEnd value when the line ends before the run is complete.
template <bool kWhite>
inline int readRun(BitBuffer& bits, int room) {
    const LookupEntry* lookup = kWhite ? kWhiteLookup.data() : kBlackLookup.data();
    LookupEntry entry = lookup[bits.window()];
    if (entry.length == 0 || entry.length > bits.count())
        return -1 - static_cast<int>(LineEnd::NoCode);
    // room is the number of pixels still open in the line; a run wider than that is reported as
    // overflow.
    if (entry.run > room)
        return -1 - static_cast<int>(LineEnd::Overflow);
    bits.consume(entry.length);
    if (entry.run < 64)
        return entry.run;  // the usual case: one terminating code
    int run = entry.run;
    for (;;) {
        const int makeUp = entry.run;
        entry = lookup[bits.window()];
        if (entry.length == 0 || entry.length > bits.count())
            return -1 - static_cast<int>(LineEnd::NoCode);
        // A further make-up code is allowed only directly after the longest make-up code.
        if (entry.run >= 64 && makeUp != kLongestMakeUp)
            return -1 - static_cast<int>(LineEnd::BadMakeUp);
        if (run + entry.run > room)
            return -1 - static_cast<int>(LineEnd::Overflow);
        bits.consume(entry.length);
        run += entry.run;
        if (entry.run < 64)
            return run;
    }
}

// The line decoder, inlined into the page decoders below (a call per line returning the
// result through memory costs more than the line on blank pages).
[[gnu::always_inline]] inline LineResult decodeOneLine(BitReader& reader, uint8_t* row, int width,
                                                       bool stopAtWidth) {
    BitBuffer bits(reader.data(), reader.size(), reader.position());
    const size_t start = bits.position();
    int pixels = 0;
    int run;
    LineEnd end = LineEnd::Complete;
    for (;;) {
        run = readRun<true>(bits, width - pixels);
        if (run < 0)
            break;
        pixels += run;
        // With stopAtWidth a line ends at exactly width pixels and reads no further codes, because
        // TIFF compression 2 rows have no EOL after them.
        if (stopAtWidth && pixels == width)
            break;
        run = readRun<false>(bits, width - pixels);
        if (run < 0)
            break;
        paintBlackRun(row, pixels, run);
        pixels += run;
        if (stopAtWidth && pixels == width)
            break;
    }
    if (run < 0)
        end = static_cast<LineEnd>(-1 - run);
    reader.setPosition(bits.position());
    return LineResult{pixels, bits.position() != start ? 1 : 0, end};
}

}  // namespace

LineResult decodeLine(BitReader& reader, uint8_t* row, int width, bool stopAtWidth) {
    return decodeOneLine(reader, row, width, stopAtWidth);
}

DocumentPageResult decodeDocumentPage(BitReader& reader, PageImage& page) {
    DocumentPageResult result;
    const int room = page.height;
    std::vector<uint8_t> spare;  // where lines beyond the room are decoded and dropped
    int consecutiveEols = 0;
    while (reader.findEol()) {
        // The count resets after every line that has codes, so this is the sixth EOL with no line
        // between them, which ends the page.
        if (++consecutiveEols == 6) {
            result.sawRtc = true;
            break;
        }
        uint8_t* row;
        if (result.rows < room) {
            row = page.row(result.rows);
        } else {
            spare.assign(page.stride(), 0xFF);
            row = spare.data();
        }
        LineResult line = decodeOneLine(reader, row, page.width, false);
        if (line.codes > 0)
            consecutiveEols = 0;
        // An EOL straight after an EOL, or fill, makes no row.
        if (line.pixels == 0)
            continue;
        // A fax line should stop at the next EOL (NoCode) with exactly page.width pixels; any
        // other line is counted as bad but still kept.
        if (line.end != LineEnd::NoCode || line.pixels != page.width)
            ++result.badLines;
        if (result.rows < room)
            ++result.rows;
        else
            ++result.droppedRows;
    }
    page.height = result.rows;
    page.bytes.resize(page.stride() * static_cast<size_t>(result.rows));
    return result;
}

Status decodeTiffStrip(std::span<const uint8_t> strip, int compression, PageImage& page,
                       int firstRow, int rows) {
    // Compression 2 has no EOLs and aligns rows to bytes; compression 3 puts an EOL before each
    // row.
    if (compression != 2 && compression != 3)
        return Status::failure("Unsupported compression " + std::to_string(compression));
    if (page.width <= 0 || firstRow < 0 || rows < 0 || firstRow > page.height ||
        rows > page.height - firstRow)
        return Status::failure("Strip rows outside the page");
    BitReader reader(strip);
    if (compression == 3 && !reader.findEol())
        return Status::failure("No EOL in the strip");
    for (int r = 0; r < rows; ++r) {
        LineResult line = decodeOneLine(reader, page.row(firstRow + r), page.width, true);
        // stopAtWidth means a Complete line has exactly page.width pixels.
        if (line.end != LineEnd::Complete)
            return Status::failure("Corrupt coded data in row " + std::to_string(firstRow + r));
        if (compression == 3)
            reader.findEol();
        else
            reader.alignTo(8);
    }
    return Status::success();
}

}  // namespace pelmar::imaging::t4
