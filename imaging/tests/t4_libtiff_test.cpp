// An independent decoder and encoder agree with ours: libtiff reads pages we code, wrapped as
// TIFF (compression 2 from TIFF rows, compression 3 from fax lines, LSB-first fill order), and
// we decode strips libtiff codes to libtiff's pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <vector>

#include "page_fixtures.h"
#include "pelmar/imaging/bit_order.h"
#include "pelmar/imaging/received_page_decoder.h"
#include "pelmar/imaging/t4_decoder.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/platform/process.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging::t4 {
namespace {

// The whole page is one strip. MINISWHITE makes a 0 bit white in libtiff's pixels, and LSB2MSB
// matches our bit order. For compression 3, Group3Options 0 means one-dimensional coding with EOLs
// that are not byte-aligned.
void setFaxTags(TIFF* tiff, const PageImage& page, int compression) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
}

// Our page with libtiff's pixels (1 = black) turned into ours (1 = white).
PageImage fromTiffRows(const std::vector<uint8_t>& rows, int width, int height) {
    // rowBytes rounds up, so for width 13 it is 2. Every byte is inverted, including the padding
    // bits past the width.
    PageImage page = PageImage::filled(width, height);
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            page.row(y)[i] = static_cast<uint8_t>(~rows[y * rowBytes + i]);
    return page;
}

// The reverse of fromTiffRows: each row's first rowBytes bytes, inverted.
std::vector<uint8_t> toTiffRows(const PageImage& page) {
    const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(page.height));
    for (int y = 0; y < page.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            rows[y * rowBytes + i] = static_cast<uint8_t>(~page.row(y)[i]);
    return rows;
}

// Writes our coded data as the TIFF's one strip and lets libtiff decode it.
PageImage libtiffDecodes(const std::filesystem::path& path, const PageImage& page,
                         const CodedStream& coded, int compression) {
    // Our bytes go into the file as they are, as the raw strip under the fax tags, so libtiff
    // decodes exactly what we coded. The const_cast is there because libtiff's parameter is not
    // const.
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    setFaxTags(out, page, compression);
    TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(coded.bytes.data()),
                      static_cast<tmsize_t>(coded.bytes.size()));
    TIFFClose(out);

    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(page.height));
    tmsize_t got = TIFFReadEncodedStrip(in, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(in);
    // A full-size result means every row decoded. The helper returns a value, so it uses EXPECT
    // because ASSERT needs a void function.
    EXPECT_EQ(got, static_cast<tmsize_t>(rows.size()));
    return fromTiffRows(rows, page.width, page.height);
}

// libtiff codes the page; we decode its raw strip.
std::vector<uint8_t> libtiffCodes(const std::filesystem::path& path, const PageImage& page,
                                  int compression) {
    // Our pixels are inverted to libtiff's convention, coded by libtiff, and then the raw strip is
    // read back. Its size comes from the strip byte count, and the vector stays empty if that
    // field is absent.
    TIFF* out = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    setFaxTags(out, page, compression);
    std::vector<uint8_t> rows = toTiffRows(page);
    TIFFWriteEncodedStrip(out, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(out);

    TIFF* in = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    uint64_t* sizes = nullptr;
    TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    std::vector<uint8_t> raw(sizes ? sizes[0] : 0);
    TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(in);
    return raw;
}

// Pages both coders handle. (libtiff 4.5 cannot decode rows made only of one-pixel runs, not
// even its own: its run buffer overflows; such rows are checked in the other direction.)
std::vector<PageImage> pages() {
    // By the fixture's range, randomPage with meanRun 1 gives runs of 1 or 2 pixels, not only
    // single pixels.
    return {fixtures::denseTextPage(kFaxWidth, 500),  fixtures::businessLetterPage(),
            fixtures::halftonePage(kFaxWidth, 200),   fixtures::randomPage(kFaxWidth, 200, 71, 6),
            fixtures::randomPage(2560, 100, 72, 700), fixtures::randomPage(2560, 50, 74, 1),
            fixtures::randomPage(1000, 50, 73, 20)};
}

TEST(T4AgainstLibtiff, LibtiffDecodesWhatWeCode) {
    testing::TempFolder folder;
    for (const PageImage& page : pages()) {
        CodedStream rows;
        encodeRows(page, Framing::TiffRows, 0, rows);
        // TiffRows data is checked as compression 2 and FaxLines data as compression 3. Both files
        // are overwritten on each page.
        EXPECT_TRUE(
            libtiffDecodes(folder / "rows.tif", page, rows, COMPRESSION_CCITTRLE).samePixels(page))
            << "compression 2, width " << page.width;
        CodedStream lines;
        encodeRows(page, Framing::FaxLines, 0, lines);
        EXPECT_TRUE(libtiffDecodes(folder / "lines.tif", page, lines, COMPRESSION_CCITTFAX3)
                        .samePixels(page))
            << "compression 3, width " << page.width;
    }
}

TEST(T4AgainstLibtiff, WeDecodeWhatLibtiffCodes) {
    testing::TempFolder folder;
    std::vector<PageImage> all = pages();
    // The alternating pages are checked only in this direction, as the note above pages()
    // explains.
    all.push_back(fixtures::alternatingPage(2560, 8));
    all.push_back(fixtures::alternatingPage(kFaxWidth, 8));
    for (const PageImage& page : all) {
        for (int compression : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3}) {
            std::vector<uint8_t> strip = libtiffCodes(folder / "peer.tif", page, compression);
            ASSERT_FALSE(strip.empty());
            PageImage decoded = PageImage::filled(page.width, page.height);
            // libtiff's strip goes to our decoder without bit reversal, because the tags set
            // LSB-first fill order.
            Status status = decodeTiffStrip(strip, compression, decoded, 0, page.height);
            EXPECT_TRUE(status.ok()) << status.message();
            EXPECT_TRUE(decoded.samePixels(page))
                << "compression " << compression << ", width " << page.width;
        }
    }
}

// A page of 11 pt Times set by Ghostscript, coded by its tiffg3 device (one-dimensional, EOLs,
// MSB-first fill order as TIFF's default).
constexpr const char* kTextPage = R"(/Times-Roman findfont 11 scalefont setfont
/line 0 def
60 { 50 760 line 12.5 mul sub moveto
     (Dear customer, the quick brown fox jumps over the lazy dog: 0123456789, pack my box) show
     /line line 1 add def } repeat
showpage
)";

TEST(T4AgainstGhostscript, RealTextPagesDecodeLikeLibtiffAndSurviveEveryMode) {
    testing::TempFolder folder;
    testing::writeFile(folder / "page.ps", kTextPage);
    std::string error;
    // At 204 × 196 dpi on A4, tiffg3 makes a page of fax width, which is checked below. runProcess
    // gives an exit code, or nothing along with an error text.
    auto exit =
        runProcess({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg3", "-r204x196",
                    "-sPAPERSIZE=a4", "-sOutputFile=" + (folder / "page.tif").string(),
                    (folder / "page.ps").string()},
                   std::chrono::seconds(60), &error);
    ASSERT_TRUE(exit.has_value()) << error;
    ASSERT_EQ(*exit, 0);

    TIFF* tiff = TIFFOpen((folder / "page.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Only strip 0 is read, so the whole page must be in a single strip.
    ASSERT_EQ(TIFFNumberOfStrips(tiff), 1u);
    uint64_t* sizes = nullptr;
    TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    std::vector<uint8_t> strip(sizes[0]);
    TIFFReadRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    const size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height);
    // libtiff's own decoding of Ghostscript's strip becomes the expected pixels.
    ASSERT_EQ(TIFFReadEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size())),
              static_cast<tmsize_t>(rows.size()));
    TIFFClose(tiff);
    const PageImage expected =
        fromTiffRows(rows, static_cast<int>(width), static_cast<int>(height));
    ASSERT_EQ(expected.width, kFaxWidth);
    int inkedRows = 0;
    // A row counts as inked if any byte is not 0xFF, all white in our convention. Sixty text lines
    // at 11 pt should give well over 1000 such rows.
    for (int y = 0; y < expected.height; ++y)
        inkedRows += std::any_of(expected.row(y), expected.row(y) + kFaxStride,
                                 [](uint8_t b) { return b != 0xFF; });
    ASSERT_GT(inkedRows, 1000) << "sixty lines of text";

    // Ghostscript wrote MSB-first fill order, and our decoder reads LSB-first, so each byte's bits
    // are reversed.
    for (uint8_t& byte : strip)
        byte = reversedBits(byte);
    PageImage decoded = PageImage::filled(kFaxWidth, static_cast<int>(height));
    Status status = decodeTiffStrip(strip, 3, decoded, 0, static_cast<int>(height));
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(decoded.samePixels(expected));

    // The real page through our coder in every mode.
    CodedStream lines;
    // The expected page is re-coded as fax lines and read back by the document decoder. The same
    // bytes go whole, in one call, to ReceivedPageDecoder.
    encodeRows(expected, Framing::FaxLines, 0, lines);
    BitReader reader(lines.bytes);
    PageImage document = PageImage::filled(kFaxWidth, static_cast<int>(height));
    EXPECT_TRUE(decodeDocumentPage(reader, document).sawRtc);
    EXPECT_TRUE(document.samePixels(expected));
    ReceivedPageDecoder received;
    received.feed(lines.bytes);
    EXPECT_TRUE(received.page().samePixels(expected));
    CodedStream tiffRows;
    // The last pass is TIFF rows, decoded as compression 2.
    encodeRows(expected, Framing::TiffRows, 0, tiffRows);
    PageImage fromRows = PageImage::filled(kFaxWidth, static_cast<int>(height));
    EXPECT_TRUE(decodeTiffStrip(tiffRows.bytes, 2, fromRows, 0, static_cast<int>(height)).ok());
    EXPECT_TRUE(fromRows.samePixels(expected));
}

}  // namespace
}  // namespace pelmar::imaging::t4
