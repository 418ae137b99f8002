// Decoding in the fax-document and TIFF disciplines, and round trips through the encoder.
#include "pelmar/imaging/t4_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "bit_strings.h"
#include "coded_lines.h"
#include "page_fixtures.h"
#include "pelmar/imaging/t4_encoder.h"

namespace pelmar::imaging::t4 {
namespace {

using fixtures::CodedLines;

// Encodes one page into a fresh stream. minLineWords is the minimum coded length of a row in
// 16-bit words, and 0 means no padding.
CodedStream encode(const PageImage& page, Framing framing, int minLineWords = 0) {
    CodedStream stream;
    encodeRows(page, framing, minLineWords, stream);
    return stream;
}

// The page starts as kFaxWidth × room, and room is how many rows the decoder may fill. Rows beyond
// it are counted as dropped, as RowsBeyondTheRoomAreDropped shows.
PageImage decodeDocument(std::span<const uint8_t> data, int room,
                         DocumentPageResult* result = nullptr) {
    BitReader reader(data);
    PageImage page = PageImage::filled(kFaxWidth, room);
    DocumentPageResult r = decodeDocumentPage(reader, page);
    if (result)
        *result = r;
    return page;
}

// Decodes a single strip that covers rows 0 to height. compression is 2 for TIFF rows or 3 for fax
// lines.
PageImage decodeTiff(std::span<const uint8_t> data, int compression, int width, int height,
                     Status* status = nullptr) {
    PageImage page = PageImage::filled(width, height);
    Status s = decodeTiffStrip(data, compression, page, 0, height);
    if (status)
        *status = s;
    return page;
}

struct NamedPage {
    const char* name;
    PageImage page;
};

// Together the pages cover short runs, very long runs, the single-pixel worst case, text, a mostly
// white letter, dither, and all-white and all-black pages. Filling with 0x00 makes every pixel
// black, because a set bit is white in PageImage.
std::vector<NamedPage> faxPages() {
    std::vector<NamedPage> pages;
    pages.push_back({"random short runs", fixtures::randomPage(kFaxWidth, 300, 11, 4)});
    pages.push_back({"random long runs", fixtures::randomPage(kFaxWidth, 300, 12, 400)});
    pages.push_back({"alternating pixels", fixtures::alternatingPage(kFaxWidth, 40)});
    pages.push_back({"dense text", fixtures::denseTextPage(kFaxWidth, 600)});
    pages.push_back({"letter", fixtures::businessLetterPage()});
    pages.push_back({"halftone", fixtures::halftonePage(kFaxWidth, 300)});
    pages.push_back({"blank", fixtures::blankPage(kFaxWidth, 50)});
    PageImage black = PageImage::filled(kFaxWidth, 5, 0x00);
    pages.push_back({"black", black});
    return pages;
}

TEST(T4RoundTrip, FaxPagesSurviveTheDocumentDiscipline) {
    for (const auto& [name, page] : faxPages()) {
        // The padding for minLineWords of 12 and 100 words must be skipped by the decoder without
        // producing bad lines or shifting pixels.
        for (int minLineWords : {0, 12, 100}) {
            CodedStream stream = encode(page, Framing::FaxLines, minLineWords);
            DocumentPageResult result;
            // room equals the page height, so no row can be dropped.
            PageImage decoded = decodeDocument(stream.bytes, page.height, &result);
            EXPECT_TRUE(decoded.samePixels(page)) << name << " M=" << minLineWords;
            EXPECT_TRUE(result.sawRtc) << name;
            EXPECT_EQ(result.badLines, 0) << name;
        }
    }
}

TEST(T4RoundTrip, PagesOfAnyWidthSurviveTiffRowsAndTiffLines) {
    std::vector<NamedPage> pages = faxPages();
    // The widths go beyond the fax width. 13 is not a multiple of 8, so the last byte is partly
    // used. 6000 needs repeated extended make-up codes, and the last page has a 2000-pixel black
    // run.
    pages.push_back({"narrow", fixtures::randomPage(13, 50, 3, 3)});
    pages.push_back({"2560 wide", fixtures::randomPage(2560, 60, 4, 300)});
    pages.push_back({"2560 alternating", fixtures::alternatingPage(2560, 4)});
    pages.push_back({"6000 wide", fixtures::randomPage(6000, 20, 5, 3000)});
    PageImage longRun = PageImage::filled(2560, 2);
    paintBlackRun(longRun.row(1), 500, 2000);
    pages.push_back({"2000-pixel runs", longRun});
    for (const auto& [name, page] : pages) {
        CodedStream rows = encode(page, Framing::TiffRows);
        Status status = Status::success();
        // TiffRows data is read as compression 2 and FaxLines data as compression 3. status is
        // reused, so each decode overwrites it.
        PageImage decoded = decodeTiff(rows.bytes, 2, page.width, page.height, &status);
        EXPECT_TRUE(status.ok()) << name << ": " << status.message();
        EXPECT_TRUE(decoded.samePixels(page)) << name;

        CodedStream lines = encode(page, Framing::FaxLines);
        decoded = decodeTiff(lines.bytes, 3, page.width, page.height, &status);
        EXPECT_TRUE(status.ok()) << name << ": " << status.message();
        EXPECT_TRUE(decoded.samePixels(page)) << name;
    }
}

TEST(T4RoundTrip, PagesOfOneStreamDecodeOneAfterTheOther) {
    PageImage first = fixtures::denseTextPage(kFaxWidth, 120, 1);
    PageImage second = fixtures::randomPage(kFaxWidth, 80, 2, 20);
    CodedStream stream;
    encodeRows(first, Framing::FaxLines, 0, stream);
    encodeRows(second, Framing::FaxLines, 0, stream);
    // One BitReader serves both pages, so the second decodeDocumentPage starts where the first
    // stopped after its RTC. The rooms of 200 rows are larger than either page.
    BitReader reader(stream.bytes);
    PageImage a = PageImage::filled(kFaxWidth, 200);
    PageImage b = PageImage::filled(kFaxWidth, 200);
    EXPECT_TRUE(decodeDocumentPage(reader, a).sawRtc);
    EXPECT_TRUE(decodeDocumentPage(reader, b).sawRtc);
    EXPECT_TRUE(a.samePixels(first));
    EXPECT_TRUE(b.samePixels(second));
}

TEST(T4DocumentDiscipline, OverlongLineStopsAtTheRowsEnd) {
    // Runs adding up to 4000: white 1000, black 3000.
    PageImage wide = PageImage::filled(4000, 1);
    paintBlackRun(wide.row(0), 1000, 3000);
    PageImage normal = fixtures::randomPage(kFaxWidth, 2, 9, 50);
    // Built by hand: normal row 0, the 4000-pixel row, normal row 1, then RTC. The overlong row
    // sits between two good rows.
    auto data = CodedLines().row(normal, 0).row(wide, 0).row(normal, 1).rtc().bytes();
    DocumentPageResult result;
    PageImage page = decodeDocument(data, 3, &result);
    ASSERT_EQ(page.height, 3);
    // The overlong row counts as one bad line and is left white. The row after it still decodes
    // byte for byte.
    EXPECT_EQ(result.badLines, 1);
    for (int x = 0; x < kFaxWidth; ++x)
        ASSERT_TRUE(page.isWhite(x, 1)) << x;
    EXPECT_TRUE(std::equal(page.row(2), page.row(2) + kFaxStride, normal.row(1)));
}

TEST(T4DocumentDiscipline, DataWithoutRtcGivesTheWholeRowsBeforeTheCut) {
    PageImage source = fixtures::denseTextPage(kFaxWidth, 100);
    CodedStream stream = encode(source, Framing::FaxLines);
    std::vector<uint8_t> data = stream.bytes;
    // The bytes taken off hold the RTC, but every coded row is still complete, so the page matches
    // the source.
    data.resize(data.size() - 10);  // no RTC
    DocumentPageResult result;
    PageImage page = decodeDocument(data, 100, &result);
    EXPECT_FALSE(result.sawRtc);
    EXPECT_TRUE(page.samePixels(source));
    // Cut in the middle of a row: the rows before it are whole.
    for (size_t cut : {data.size() / 3, data.size() / 2 + 1, size_t{1}, size_t{0}}) {
        std::vector<uint8_t> part(data.begin(), data.begin() + static_cast<long>(cut));
        page = decodeDocument(part, 100, &result);
        EXPECT_FALSE(result.sawRtc);
        for (int y = 0; y + 1 < page.height; ++y)
            ASSERT_TRUE(std::equal(page.row(y), page.row(y) + kFaxStride, source.row(y))) << y;
    }
}

TEST(T4DocumentDiscipline, RowsBeyondTheRoomAreDropped) {
    PageImage source = fixtures::randomPage(kFaxWidth, 50, 21, 30);
    CodedStream stream = encode(source, Framing::FaxLines);
    DocumentPageResult result;
    // 50 coded rows into a room of 20: 30 are dropped, yet decoding still reads through to the
    // RTC.
    PageImage page = decodeDocument(stream.bytes, 20, &result);
    EXPECT_EQ(page.height, 20);
    EXPECT_EQ(result.droppedRows, 30);
    EXPECT_TRUE(result.sawRtc);
    for (int y = 0; y < 20; ++y)
        ASSERT_TRUE(std::equal(page.row(y), page.row(y) + kFaxStride, source.row(y)));
}

TEST(T4LineDecoder, MakeUpFollowedByMakeUpEndsTheLine) {
    // White make-up 64, then white make-up 64 again: a desynchronised stream.
    auto data = fixtures::packBits("11011 11011 00110101");
    BitReader reader(data);
    PageImage row = PageImage::filled(kFaxWidth, 1);
    // A second make-up code right after a make-up of 64 ends the line as BadMakeUp, with no pixels
    // counted.
    LineResult line = decodeLine(reader, row.row(0), kFaxWidth, false);
    EXPECT_EQ(line.end, LineEnd::BadMakeUp);
    EXPECT_EQ(line.pixels, 0);

    // After 2560 a further make-up is allowed (runs longer than 2623).
    auto longRun = fixtures::packBits("000000011111 000000011111 011010010 00001011");
    BitReader longReader(longRun);
    PageImage wide = PageImage::filled(6000, 1);
    line = decodeLine(longReader, wide.row(0), 6000, true);
    EXPECT_EQ(line.end, LineEnd::Complete);
    EXPECT_EQ(line.pixels, 6000);
}

TEST(T4TiffDiscipline, CorruptOrOverlongRowsFailThePage) {
    PageImage page = fixtures::randomPage(kFaxWidth, 10, 5, 20);
    CodedStream stream = encode(page, Framing::TiffRows);
    Status status = Status::success();
    // The page's runs add up to more than 1000 pixels, so a 1000-pixel row overflows and the strip
    // fails.
    decodeTiff(stream.bytes, 2, 1000, 10, &status);  // runs pass a 1000-pixel width
    EXPECT_FALSE(status.ok());
    // A buffer of zero bytes of the same length holds no valid code, so the strip fails.
    std::vector<uint8_t> noise(stream.bytes.size(), 0x00);
    decodeTiff(noise, 2, kFaxWidth, 10, &status);
    EXPECT_FALSE(status.ok());
    // The first 40 bytes end before all 10 rows are coded.
    std::vector<uint8_t> cut(stream.bytes.begin(), stream.bytes.begin() + 40);
    decodeTiff(cut, 2, kFaxWidth, 10, &status);
    EXPECT_FALSE(status.ok());
    decodeTiff(stream.bytes, 3, kFaxWidth, 10, &status);  // no EOLs in TIFF rows
    EXPECT_FALSE(status.ok());
    PageImage small = PageImage::filled(kFaxWidth, 5);
    // The strip has 10 rows but the page only 5, so writing past the page fails the strip.
    EXPECT_FALSE(decodeTiffStrip(stream.bytes, 2, small, 0, 10).ok()) << "rows past the page";
}

TEST(T4BitReader, EolSearchStopsAtTheDataEnd) {
    // Ten zero bits, then an EOL of eleven zeros and a one, then seven zeros. The search skips the
    // leading zeros and stops right after the one, at 10 + 12 = 22.
    auto data = fixtures::packBits("0000000000 000000000001 0000000");
    BitReader reader(data);
    EXPECT_TRUE(reader.findEol());
    EXPECT_EQ(reader.position(), 22u);
    // The trailing zeros hold no EOL. A failed search returns false without moving the position
    // past the data.
    EXPECT_FALSE(reader.findEol());
    EXPECT_LE(reader.position(), reader.totalBits());

    std::vector<uint8_t> empty;
    BitReader none(empty);
    EXPECT_FALSE(none.findEol());
}

}  // namespace
}  // namespace pelmar::imaging::t4
