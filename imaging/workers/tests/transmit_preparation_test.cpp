// Pages prepared for sending: the byte file decodes back (through our decoder and through
// libtiff) to the page with its header line; minimum line length; paths keep their case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "page_fixtures.h"
#include "pelmar/imaging/page_header_line.h"
#include "pelmar/imaging/page_worker_exports.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/received_page_decoder.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/dle_reader.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

// The coded data of a transmit file: everything before DLE ETX, which must be its last bytes.
std::vector<uint8_t> unshield(const std::string& file) {
    DleReader reader;
    std::string data, events;
    // The checks fail the test if bytes follow the end marker or if the reader reports any event
    // text.
    DleReader::Result result = reader.feed(file, data, events);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.consumed, file.size());
    EXPECT_TRUE(events.empty());
    return {data.begin(), data.end()};
}

PageImage ourDecode(const std::vector<uint8_t>& data) {
    t4::ReceivedPageDecoder decoder(6000);
    decoder.feed(data);
    // A decode counts only when every line decoded without error.
    EXPECT_EQ(decoder.badLines(), 0);
    return decoder.page();
}

// Wraps the raw coded bytes in a one-strip, one-dimensional Group 3 TIFF with LSB-first fill
// order, then reads it back so libtiff decodes the bytes independently of our decoder.
PageImage libtiffDecode(const std::filesystem::path& path, const std::vector<uint8_t>& data,
                        int width, int height) {
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    // One strip holds the whole image, so strip 0 receives all of the data.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(data.data()),
                      static_cast<tmsize_t>(data.size()));
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    // Bytes per row are rounded up, e.g. width 1729 gives 217.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(height));
    TIFFReadEncodedStrip(in, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(in);
    PageImage page = PageImage::filled(width, height);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            page.row(y)[i] = static_cast<uint8_t>(~rows[y * rowBytes + i]);
    return page;
}

PageImage rowsOf(const PageImage& page, int first, int count) {
    PageImage part = PageImage::filled(page.width, count);
    // Copies all rows in one go, relying on rows lying contiguously at stride bytes each. first +
    // count must not exceed the page height.
    std::copy(page.row(first), page.row(first) + page.stride() * static_cast<size_t>(count),
              part.row(0));
    return part;
}

// Black pixels of the header strip in columns [from, to).
int inkIn(const PageImage& page, int from, int to) {
    int ink = 0;
    // Only the header strip, rows 0 to kHeaderRows - 1, is counted.
    for (int y = 0; y < kHeaderRows; ++y)
        for (int x = from; x < to; ++x)
            ink += page.isWhite(x, y) ? 0 : 1;
    return ink;
}

class TransmitTest : public ::testing::Test {
  protected:
    TransmitTest() {
        std::filesystem::create_directories(folder_);
        // A 2200-row letter page and a 401-row random page, saved as one two-page document.
        pages_ = {fixtures::businessLetterPage(kFaxWidth, 2200),
                  fixtures::randomPage(kFaxWidth, 401, 5, 30)};
        EXPECT_TRUE(savePmx(document_, pages_, 0).ok());
        // Transmit files go to the TFD folder under the temp folder, where the FPS test looks for
        // them.
        SetTransmitConfig({temp_.path() / "TFD", "dd.mm.yyyy", {}});
    }
    TransmitPage request(int page, int resolution) const {
        TransmitPage r;
        r.document = document_;
        r.headerText = "Pelmar \xB9 5  +7-812-5551234";
        r.resolution = resolution;
        r.pageIndex = page;
        r.moment = {2026, 12, 12, 23, 5, 0};
        return r;
    }

    pelmar::testing::TempFolder temp_;
    std::filesystem::path folder_ = temp_.path() / "Data" / "Fax";
    std::filesystem::path document_ = folder_ / "Doc.PMX";
    std::vector<PageImage> pages_;
};

TEST_F(TransmitTest, TheByteFileDecodesToThePageWithItsHeaderLine) {
    for (int resolution : {kFineResolution, kNormalResolution}) {
        PreparedPage prepared;
        ASSERT_TRUE(prepareTransmitPage(request(0, resolution), prepared).ok());
        // 2235 = 2200 page rows plus kHeaderRows (so 35 header rows). At normal resolution the
        // 2235 rows halve to 1117: the 35 header rows and page row 0 fill 18 rows, and page rows 1
        // to 2198 fill the remaining 1099.
        int expectedRows = resolution == kFineResolution ? 2235 : 1117;
        EXPECT_EQ(prepared.image.height, expectedRows);
        // Below the header the page is unchanged (fine) or halved with black winning.
        PageImage body = rowsOf(prepared.image, resolution == kFineResolution ? kHeaderRows : 18,
                                resolution == kFineResolution ? 2200 : 1099);
        // At normal resolution row 18 joins page rows 1 and 2 (the header has an odd row count).
        PageImage expectedBody =
            resolution == kFineResolution ? pages_[0] : halveRows(rowsOf(pages_[0], 1, 2198));
        EXPECT_TRUE(body.samePixels(expectedBody)) << resolution;
        // More than 500 black pixels in the header strip show that the header line was drawn.
        EXPECT_GT(inkIn(prepared.image, 0, kFaxWidth), 500);

        std::vector<uint8_t> data = unshield(prepared.bytes);
        // Both decoders must reproduce the whole image, header included, pixel for pixel.
        EXPECT_TRUE(ourDecode(data).samePixels(prepared.image)) << resolution;
        EXPECT_TRUE(
            libtiffDecode(temp_.path() / "check.tif", data, kFaxWidth, prepared.image.height)
                .samePixels(prepared.image))
            << resolution;
    }
}

TEST_F(TransmitTest, DataWithDleBytesIsShieldedAndEndsOnlyAtTheLastDleEtx) {
    PreparedPage prepared;
    TransmitPage r = request(1, kFineResolution);
    // Without a header, the coded data is the random page alone, so it can be compared with
    // pages_[1].
    r.header = false;
    ASSERT_TRUE(prepareTransmitPage(r, prepared).ok());
    std::vector<uint8_t> data = unshield(prepared.bytes);
    // The random page makes sure the coded data holds at least one 0x10 byte, so shielding is
    // exercised.
    EXPECT_GT(std::count(data.begin(), data.end(), 0x10), 0);
    // Each 0x10 is doubled and DLE ETX adds two bytes. For example, 1000 data bytes containing
    // three 0x10 give a 1005-byte file.
    EXPECT_EQ(prepared.bytes.size(),
              data.size() + static_cast<size_t>(std::count(data.begin(), data.end(), 0x10)) + 2);
    EXPECT_TRUE(ourDecode(data).samePixels(pages_[1]));
}

TEST_F(TransmitTest, MinimumBytesPerLinePadEveryScanLine) {
    PreparedPage plain, padded;
    TransmitPage r = request(0, kFineResolution);
    r.header = false;
    ASSERT_TRUE(prepareTransmitPage(r, plain).ok());
    r.minBytesPerLine = 60;  // 30 words from each EOL's word
    ASSERT_TRUE(prepareTransmitPage(r, padded).ok());
    std::vector<uint8_t> data = unshield(padded.bytes);
    // Each of the 2200 lines holds at least 60 bytes: far more than the mostly white page needs.
    EXPECT_GE(data.size(), 2200u * 60u);
    // The unpadded data stays below that bound, so the bound proves that padding was added.
    EXPECT_LT(unshield(plain.bytes).size(), 2200u * 60u);
    EXPECT_TRUE(ourDecode(data).samePixels(pages_[0]));
}

TEST_F(TransmitTest, FpsWritesTheTransmitFileAndLeavesThePathAlone) {
    std::string path = document_.string();
    const std::string before = path;
    // FPS returns 1 on success and 0 on refusal. The page argument is zero-based, so 1 is the
    // 401-row page, and it is sent with its header line (see the height check).
    ASSERT_EQ(FPS(path, "Sender", 1, kFineResolution, 1, 0), 1);
    // The path is passed as a modifiable string and must come back unchanged.
    EXPECT_EQ(path, before);
    std::filesystem::path file = temp_.path() / "TFD" / "~curtrm.bin";
    std::optional<std::string> bytes = readWholeFile(file, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ourDecode(unshield(*bytes)).height, 401 + kHeaderRows);
    struct stat info {};
    ASSERT_EQ(::stat((temp_.path() / "TFD").c_str(), &info), 0);
    // Only the owner may access the transmit folder (0700) and the file (0600).
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(FPS(path, "Sender", 1, kFineResolution, 2, 0), 0);  // no third page
    EXPECT_EQ(FPS((folder_ / "Doc").string(), "Sender", 1, kFineResolution, 0, 0),
              0);  // no extension
    EXPECT_EQ(FPS((folder_ / "doc.pmx").string(), "Sender", 1, kFineResolution, 0, 0),
              0);  // case matters
    EXPECT_EQ(FPS((folder_ / "Doc.tif").string(), "Sender", 1, kFineResolution, 0, 0),
              0);  // no such file
}

TEST_F(TransmitTest, TiffDocumentsArePreparedToo) {
    std::filesystem::path tiff = folder_ / "Scan.TIF";
    // The same two pages, saved as a TIFF, must give the same coded page as the PMX document.
    ASSERT_TRUE(saveTiff(tiff, pages_).ok());
    TransmitPage r = request(1, kFineResolution);
    r.document = tiff;
    r.header = false;
    PreparedPage prepared;
    ASSERT_TRUE(prepareTransmitPage(r, prepared).ok());
    EXPECT_EQ(prepared.pagesInDocument, 2);
    EXPECT_TRUE(ourDecode(unshield(prepared.bytes)).samePixels(pages_[1]));
}

TEST(HeaderLine, DateAndPageTextsInBothForms) {
    LocalDateTime moment{2026, 3, 7, 9, 4, 0};
    // With "dd.mm.yyyy" the labels are Russian; any other form gives "DATE:" with the year first.
    EXPECT_EQ(headerDateText(moment, "dd.mm.yyyy"), "ПЕРЕДАНО:   07.03.2026   09:04");
    EXPECT_EQ(headerDateText(moment, "mm-dd-yyyy"), "DATE:   2026-03-07   09:04");
    EXPECT_EQ(headerPageText(3, 12), "СТРАНИЦА:   3 ИЗ 12");
}

// The same text drawn once from Windows-1251 in the sender's column and once from UTF-8 in
// the date column gives the same pixels.
bool sameGlyphs(const std::string& cp1251, const std::string& utf8, int* ink = nullptr) {
    // Draws the cp1251 text in the sender column and the UTF-8 text in the date column, then
    // compares the first 200 columns of each across the header rows.
    PageImage page = PageImage::filled(kFaxWidth, 10);
    PageImage out;
    // The fields are sender text, date text and page text; the page text is left empty.
    EXPECT_TRUE(addHeaderLine(page, {cp1251, utf8, ""}, out).ok());
    if (ink)
        *ink = inkIn(out, kHeaderTextX, kHeaderTextX + 200);
    for (int y = 0; y < kHeaderRows; ++y)
        for (int dx = 0; dx < 200; ++dx)
            if (out.isWhite(kHeaderTextX + dx, y) != out.isWhite(kHeaderDateX + dx, y))
                return false;
    return true;
}

TEST(HeaderLine, CyrillicAndTheNumeroSignComeOutRight) {
    int ink = 0;
    EXPECT_TRUE(sameGlyphs("\xB9", "№", &ink));
    EXPECT_GT(ink, 20);
    // A different character must draw differently, so a match cannot come from both columns being
    // blank.
    EXPECT_FALSE(sameGlyphs("\xB9", "N"));
    // A character the font lacks must not come out looking like the numero sign.
    EXPECT_FALSE(sameGlyphs("\xB9", "\xEE\x80\x80"));  // a character the font lacks
    EXPECT_TRUE(sameGlyphs("\xCF\xE5\xEB\xFC\xEC\xE0\xF0", "Пельмар"));
}

TEST(HeaderLine, TextsStayInTheirColumnsAndOnThePage) {
    PageImage page = PageImage::filled(kFaxWidth, 100);
    PageImage out;
    // 200 'W's are far wider than the sender column, so the text has to be cut.
    HeaderLine line{std::string(200, 'W'), headerDateText({2026, 12, 28, 23, 58, 0}, "dd.mm.yyyy"),
                    headerPageText(30, 30)};
    ASSERT_TRUE(addHeaderLine(page, line, out).ok());
    EXPECT_EQ(out.height, 100 + kHeaderRows);
    EXPECT_GT(inkIn(out, kHeaderTextX, kHeaderDateX), 0);
    // The 8 columns just before each following column stay blank, so overflowing text is cut short
    // of its neighbour.
    EXPECT_EQ(inkIn(out, kHeaderDateX - 8, kHeaderDateX),
              0);  // the long text is cut before the date
    EXPECT_GT(inkIn(out, kHeaderDateX, kHeaderPageX), 0);
    EXPECT_EQ(inkIn(out, kHeaderPageX - 8, kHeaderPageX), 0);
    EXPECT_GT(inkIn(out, kHeaderPageX, kFaxWidth), 0);
    // The right margin and everything left of the sender column stay blank.
    EXPECT_EQ(inkIn(out, kFaxWidth - 8, kFaxWidth), 0);
    EXPECT_EQ(inkIn(out, 0, kHeaderTextX), 0);
    PageImage missing;
    // An unreadable font path makes addHeaderLine fail.
    EXPECT_FALSE(addHeaderLine(page, line, missing, "/nonexistent/font.ttf").ok());
}

}  // namespace
}  // namespace pelmar::imaging
