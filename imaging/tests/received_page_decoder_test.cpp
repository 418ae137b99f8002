// The received-page discipline: bad lines, RTC, unbounded input, and resuming at any cut.
#include "pelmar/imaging/received_page_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "coded_lines.h"
#include "page_fixtures.h"

namespace pelmar::imaging::t4 {
namespace {

using fixtures::CodedLines;

// Compares one row, as kFaxStride bytes, between two pages.
bool sameRow(const PageImage& a, int ya, const PageImage& b, int yb) {
    return std::equal(a.row(ya), a.row(ya) + kFaxStride, b.row(yb));
}

// Feeds the whole stream in one call, the reference that chunked feeding is compared against.
PageImage decodeAll(std::span<const uint8_t> data, ReceivedPageDecoder& decoder) {
    decoder.feed(data);
    return decoder.page();
}

// A 1700-pixel line is a bad line. At row 5, within the first 16 rows, it is kept and padded white
// beyond column 1700. At row 20 it is replaced by a copy of row 19.
TEST(ReceivedPage, ShortLineIsKeptInTheFirst16RowsAndReplacedLater) {
    PageImage source = fixtures::randomPage(kFaxWidth, 24, 31, 40);
    PageImage shortLine = fixtures::randomPage(1700, 1, 32, 40);
    CodedLines lines;
    for (int y = 0; y < source.height; ++y) {
        if (y == 5 || y == 20)
            lines.row(shortLine, 0);
        else
            lines.row(source, y);
    }
    lines.rtc();
    ReceivedPageDecoder decoder;
    PageImage page = decodeAll(lines.bytes(), decoder);
    ASSERT_EQ(page.height, 24);
    EXPECT_EQ(decoder.badLines(), 2);
    for (int x = 0; x < kFaxWidth; ++x)
        ASSERT_EQ(page.isWhite(x, 5), x >= 1700 || shortLine.isWhite(x, 0)) << x;
    EXPECT_TRUE(sameRow(page, 20, page, 19)) << "the 21st row repeats the row above";
    for (int y = 0; y < 24; ++y) {
        if (y != 5 && y != 20) {
            EXPECT_TRUE(sameRow(page, y, source, y)) << y;
        }
    }
}

// Both lines are too long for 1728 columns: one through a black run that crosses the edge, one
// through a white run of 2000. Each is replaced by the last good row, so rows 20 and 21 repeat
// source row 19. The page ends at 20 + 3 = 23 rows.
TEST(ReceivedPage, RunPastTheWidthMakesABadLine) {
    PageImage source = fixtures::randomPage(kFaxWidth, 20, 41, 40);
    PageImage overlong = PageImage::filled(1800, 1);
    paintBlackRun(overlong.row(0), 1700, 100);        // white 1700 fits, black 100 would pass 1728
    PageImage extended = PageImage::filled(2000, 1);  // white 1984 + 16: an extended make-up
    CodedLines lines;
    lines.rows(source).row(overlong, 0).row(extended, 0).row(source, 0).rtc();
    ReceivedPageDecoder decoder;
    PageImage page = decodeAll(lines.bytes(), decoder);
    ASSERT_EQ(page.height, 23);
    EXPECT_EQ(decoder.badLines(), 2);
    EXPECT_TRUE(sameRow(page, 20, source, 19));
    EXPECT_TRUE(sameRow(page, 21, source, 19));
    EXPECT_TRUE(sameRow(page, 22, source, 0));
}

// The RTC only ends the page. The page has exactly the source's rows, and the decoder reports at
// least one EOL in a row.
TEST(ReceivedPage, RtcAddsNoRowsAndIsReported) {
    PageImage source = fixtures::denseTextPage(kFaxWidth, 200);
    for (int minLineWords : {0, 12}) {
        CodedStream stream;
        encodeRows(source, Framing::FaxLines, minLineWords, stream);
        ReceivedPageDecoder decoder;
        PageImage page = decodeAll(stream.bytes, decoder);
        EXPECT_TRUE(page.samePixels(source)) << minLineWords;
        EXPECT_EQ(decoder.badLines(), 0);
        EXPECT_GE(decoder.consecutiveEols(), 1);
    }
}

// EOLs with no codes between them make no rows.
TEST(ReceivedPage, EolFloodsAndNoiseNeverGrowThePagePastItsRoom) {
    ReceivedPageDecoder eolsOnly;
    eolsOnly.feed(CodedLines().eols(10000).bytes());
    EXPECT_EQ(eolsOnly.rows(), 0);

    // 5000 bad lines of 1000 pixels, then random bytes: rows stop at the room.
    PageImage shortLine = fixtures::randomPage(1000, 1, 51, 30);
    CodedLines lines;
    for (int i = 0; i < 5000; ++i)
        lines.row(shortLine, 0);
    std::mt19937 random(52);
    std::vector<uint8_t> noise(1 << 20);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    lines.raw(noise);
    ReceivedPageDecoder decoder;
    decoder.feed(lines.bytes());
    // The bad lines and the noise are cut off at the default room. The lines that do not fit are
    // counted as dropped, and not added as rows.
    EXPECT_EQ(decoder.rows(), ReceivedPageDecoder::kDefaultMaxRows);
    EXPECT_GE(decoder.droppedLines(), 2000);
    EXPECT_EQ(decoder.page().height, ReceivedPageDecoder::kDefaultMaxRows);
}

// Row y with y % 25 == 3 is a short line. Row 3 falls in the first 16 rows and is kept, while
// later short lines are replaced. Four noise bytes after row 60 and three EOLs after the RTC make
// more cases for a chunk boundary to split.
TEST(ReceivedPage, ChunksOfEverySizeGiveThePageOfOneCall) {
    PageImage source = fixtures::denseTextPage(kFaxWidth, 120);
    PageImage shortLine = fixtures::randomPage(1700, 1, 61, 40);
    CodedLines lines;
    for (int y = 0; y < source.height; ++y) {
        if (y % 25 == 3)
            lines.row(shortLine, 0);
        else
            lines.row(source, y);
        if (y == 60)
            lines.raw({0x12, 0x34, 0x56, 0x78});
    }
    lines.rtc().eols(3);
    const std::vector<uint8_t>& data = lines.bytes();
    ReceivedPageDecoder whole;
    whole.feed(data);
    PageImage expected = whole.page();
    ASSERT_GT(expected.height, 100);
    // Every chunk size from 1 to 4096 bytes must give the same counters and pixels as one call.
    // State carried between feeds must therefore resume inside any code.
    for (size_t chunk = 1; chunk <= 4096; ++chunk) {
        ReceivedPageDecoder decoder;
        for (size_t at = 0; at < data.size(); at += chunk)
            decoder.feed(std::span(data).subspan(at, std::min(chunk, data.size() - at)));
        ASSERT_EQ(decoder.rows(), whole.rows()) << "chunk " << chunk;
        ASSERT_EQ(decoder.badLines(), whole.badLines()) << "chunk " << chunk;
        ASSERT_EQ(decoder.consecutiveEols(), whole.consecutiveEols()) << "chunk " << chunk;
        ASSERT_TRUE(decoder.page().samePixels(expected)) << "chunk " << chunk;
    }
}

// A halftone of 1500 rows codes to more than 200000 bytes. Fed 1000 bytes at a time, it must still
// decode to the exact page.
TEST(ReceivedPage, LongStreamsAreDecodedInBoundedMemory) {
    // More data than the compaction step, fed in pieces: still the same page.
    PageImage source = fixtures::halftonePage(kFaxWidth, 1500);
    CodedStream stream;
    encodeRows(source, Framing::FaxLines, 0, stream);
    ASSERT_GT(stream.bytes.size(), 200000u);
    ReceivedPageDecoder decoder;
    for (size_t at = 0; at < stream.bytes.size(); at += 1000)
        decoder.feed(
            std::span(stream.bytes).subspan(at, std::min<size_t>(1000, stream.bytes.size() - at)));
    EXPECT_TRUE(decoder.page().samePixels(source));
}

}  // namespace
}  // namespace pelmar::imaging::t4
