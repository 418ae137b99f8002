#include "pelmar/imaging/t4_decoder.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pelmar/imaging/t4_codes.h"

namespace pelmar::imaging::t4 {

LineResult decodeLine(BitReader& reader, uint8_t* row, int width, bool stopAtWidth) {
    LineResult result;
    const LookupEntry* lookups[2] = {blackLookup(), whiteLookup()};
    bool white = true;
    for (;;) {
        const LookupEntry* lookup = lookups[white];
        int run = 0;
        int makeUp = 0;
        for (;;) {
            const LookupEntry entry = lookup[reader.peek() & kWindowMask];
            if (entry.length == 0 || entry.length > reader.remaining()) {
                result.end = LineEnd::NoCode;
                return result;
            }
            if (makeUp != 0 && makeUp != kLongestMakeUp && entry.run >= 64) {
                result.end = LineEnd::BadMakeUp;
                return result;
            }
            if (result.pixels + run + entry.run > width) {
                result.end = LineEnd::Overflow;
                return result;
            }
            reader.skip(entry.length);
            ++result.codes;
            run += entry.run;
            if (entry.run < 64)
                break;
            makeUp = entry.run;
        }
        if (!white)
            paintBlackRun(row, result.pixels, run);
        result.pixels += run;
        if (stopAtWidth && result.pixels == width) {
            result.end = LineEnd::Complete;
            return result;
        }
        white = !white;
    }
}

DocumentPageResult decodeDocumentPage(BitReader& reader, PageImage& page) {
    DocumentPageResult result;
    const int room = page.height;
    std::vector<uint8_t> spare;  // where lines beyond the room are decoded and dropped
    int consecutiveEols = 0;
    while (reader.findEol()) {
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
        LineResult line = decodeLine(reader, row, page.width, false);
        if (line.codes > 0)
            consecutiveEols = 0;
        if (line.pixels == 0)
            continue;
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
    if (compression != 2 && compression != 3)
        return Status::failure("Unsupported compression " + std::to_string(compression));
    if (page.width <= 0 || firstRow < 0 || rows < 0 || firstRow > page.height ||
        rows > page.height - firstRow)
        return Status::failure("Strip rows outside the page");
    BitReader reader(strip);
    if (compression == 3 && !reader.findEol())
        return Status::failure("No EOL in the strip");
    for (int r = 0; r < rows; ++r) {
        LineResult line = decodeLine(reader, page.row(firstRow + r), page.width, true);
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
