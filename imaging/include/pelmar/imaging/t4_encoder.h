// T.4 one-dimensional encoder: codes the rows of a page image into a growing bit stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging::t4 {

enum class Framing {
    FaxLines,  // EOL before every row, rows filled to 16-bit words (at least MinLineWords), RTC
    TiffRows,  // no EOL, rows filled to bytes, the page's data ends on a 16-bit word boundary
};

// A coded stream and the position where the next page continues it. The byte count is always
// even (whole 16-bit words) and covers the position.
struct CodedStream {
    std::vector<uint8_t> bytes;
    size_t bitPosition = 0;

    size_t word() const { return bitPosition / 16; }
    int bitInWord() const { return static_cast<int>(bitPosition % 16); }
};

// Appends the page's rows to the stream. minLineWords (FaxLines only): the least number of
// 16-bit words a coded row occupies, counted from the word that holds its EOL; 0 for none.
// Runs of any length are coded (extended make-up codes, 2560 repeated for longer runs).
void encodeRows(const PageImage& page, Framing framing, int minLineWords, CodedStream& stream);

}  // namespace pelmar::imaging::t4
