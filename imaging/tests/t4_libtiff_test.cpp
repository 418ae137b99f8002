// An independent decoder and encoder agree with ours: libtiff reads pages we code, wrapped as
// TIFF (compression 2 from TIFF rows, compression 3 from fax lines, LSB-first fill order), and
// we decode strips libtiff codes to libtiff's pixels.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

#include "page_fixtures.h"
#include "pelmar/imaging/t4_decoder.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging::t4 {
namespace {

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
    PageImage page = PageImage::filled(width, height);
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            page.row(y)[i] = static_cast<uint8_t>(~rows[y * rowBytes + i]);
    return page;
}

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
    EXPECT_EQ(got, static_cast<tmsize_t>(rows.size()));
    return fromTiffRows(rows, page.width, page.height);
}

// libtiff codes the page; we decode its raw strip.
std::vector<uint8_t> libtiffCodes(const std::filesystem::path& path, const PageImage& page,
                                  int compression) {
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
    all.push_back(fixtures::alternatingPage(2560, 8));
    all.push_back(fixtures::alternatingPage(kFaxWidth, 8));
    for (const PageImage& page : all) {
        for (int compression : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3}) {
            std::vector<uint8_t> strip = libtiffCodes(folder / "peer.tif", page, compression);
            ASSERT_FALSE(strip.empty());
            PageImage decoded = PageImage::filled(page.width, page.height);
            Status status = decodeTiffStrip(strip, compression, decoded, 0, page.height);
            EXPECT_TRUE(status.ok()) << status.message();
            EXPECT_TRUE(decoded.samePixels(page))
                << "compression " << compression << ", width " << page.width;
        }
    }
}

}  // namespace
}  // namespace pelmar::imaging::t4
