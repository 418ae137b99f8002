// T.4 one-dimensional decoding: one line, a page of a fax document, a TIFF strip.
#pragma once

#include <cstdint>
#include <span>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/t4_bit_reader.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging::t4 {

enum class LineEnd {
    NoCode,     // the next bits form no code (EOL, fill, corrupt data or the data's end)
    Overflow,   // the next run would take the line past its width; it was not applied
    BadMakeUp,  // a make-up code followed a make-up code other than 2560
    Complete,   // the total reached the width exactly (when asked to stop there)
};

struct LineResult {
    int pixels = 0;  // pixel total of the line
    int codes = 0;   // nonzero when at least one code was consumed
    LineEnd end = LineEnd::NoCode;
};

// Decodes runs from the reader's position into one row (pre-filled white; black runs are
// cleared). Never writes at or beyond `width` pixels. With stopAtWidth the line ends as soon
// as its total equals the width.
LineResult decodeLine(BitReader& reader, uint8_t* row, int width, bool stopAtWidth);

struct DocumentPageResult {
    int rows = 0;         // rows stored in the page
    int droppedRows = 0;  // decoded beyond the page's room and not stored
    int badLines = 0;     // lines that were not exactly the page width
    bool sawRtc = false;  // false when the data ended first
};

// Decodes one page of a fax document: an EOL search before every line; a line with at least one
// pixel is the next row (an over-long line keeps the pixels up to the width); six consecutive
// EOLs without a code between them end the page. `page` is 1728 wide, pre-filled white, and
// its height is the room for rows; on return its height is the number of rows stored.
DocumentPageResult decodeDocumentPage(BitReader& reader, PageImage& page);

// Decodes the rows [firstRow, firstRow + rows) of a TIFF page from one strip: compression 3
// (an EOL search at the strip's start and after every row) or 2 (rows start on bytes). Bits
// that form no code, or a run past the width, fail the page.
Status decodeTiffStrip(std::span<const uint8_t> strip, int compression, PageImage& page,
                       int firstRow, int rows);

}  // namespace pelmar::imaging::t4
