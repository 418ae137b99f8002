// Monochrome bitmaps: the writer's exact 62-byte prefix, and a reader that takes the header
// sizes, row orders and palettes other programs write and refuses what it cannot show.
#include "pelmar/imaging/bmp_file.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "tiff_test_support.h"

namespace pelmar::imaging {
namespace {

using tifftest::TiffBuilder;

// Views the string's bytes as unsigned without copying, the form readBitmap takes.
std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// A bitmap file with any header size, palette, row order and fields; rows given top-down in
// our bit sense (1 = white) are stored as the palette needs.
struct BitmapLayout {
    // The palette starts right after this header, at offset 14 + headerSize.
    uint32_t headerSize = 40;
    bool topDown = false;
    // When true, palette entry 0 is white, so every stored pixel byte is inverted.
    bool whiteFirst = false;
    // The defaults, 1 bit and compression 0, are the monochrome uncompressed case; other values
    // build files the reader must refuse.
    uint16_t bitCount = 1;
    uint32_t compression = 0;
    uint32_t extraGap = 0;  // bytes between the palette and the pixels
};

// Pixels start at 14 + headerSize + 8 (two four-byte palette entries) + extraGap, 62 for the
// defaults. Only the white entry is set to FF FF FF, leaving the other entry black. Rows go
// bottom-up unless topDown, so page row y is stored at height - 1 - y.
std::string makeBitmap(const PageImage& page, const BitmapLayout& layout) {
    const size_t stride = page.stride();
    const uint32_t dataAt = 14 + layout.headerSize + 8 + layout.extraGap;
    std::string file(dataAt + stride * page.height, '\0');
    file[0] = 'B';
    file[1] = 'M';
    TiffBuilder::put32(file, 2, static_cast<uint32_t>(file.size()));
    TiffBuilder::put32(file, 10, dataAt);
    TiffBuilder::put32(file, 14, layout.headerSize);
    TiffBuilder::put32(file, 18, static_cast<uint32_t>(page.width));
    // A negative height, stored in 32-bit two's complement, marks top-down rows.
    TiffBuilder::put32(file, 22, static_cast<uint32_t>(layout.topDown ? -page.height : page.height));
    TiffBuilder::put16(file, 26, 1);
    TiffBuilder::put16(file, 28, layout.bitCount);
    TiffBuilder::put32(file, 30, layout.compression);
    const size_t palette = 14 + layout.headerSize;
    // White is palette index 1 unless whiteFirst puts it at index 0.
    const size_t white = layout.whiteFirst ? palette : palette + 4;
    file[white] = file[white + 1] = file[white + 2] = '\xFF';
    for (int y = 0; y < page.height; ++y) {
        const int stored = layout.topDown ? y : page.height - 1 - y;
        for (size_t i = 0; i < stride; ++i) {
            uint8_t byte = page.row(y)[i];
            // With white at index 0 a set bit means black, so our 1 = white bytes are inverted.
            file[dataAt + stored * stride + i] =
                static_cast<char>(layout.whiteFirst ? static_cast<uint8_t>(~byte) : byte);
        }
    }
    return file;
}

TEST(BitmapWriter, WritesTheFixedPrefixAndBottomUpRows) {
    PageImage page = fixtures::randomPage(1725, 5, 7, 12);
    std::string file = encodeBitmap(page);
    // Width 1725 rounds up to 1728 bits, 216 bytes a row, so the file is 62 + 1080 = 1142 bytes.
    const size_t stride = 216;
    ASSERT_EQ(file.size(), 62 + stride * 5);
    const std::string prefix = std::string("BM", 2);
    EXPECT_EQ(file.substr(0, 2), prefix);
    auto bytes = bytesOf(file);
    EXPECT_EQ(tifftest::TiffBuilder::header().size(), 8u);
    // Three low bytes hold the size, since it stays far below 16 MiB.
    EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16, static_cast<int>(file.size()));
    EXPECT_EQ(bytes[10], 62);
    EXPECT_EQ(bytes[14], 40);
    EXPECT_EQ(bytes[18] | bytes[19] << 8, 1725);
    EXPECT_EQ(bytes[22], 5);
    EXPECT_EQ(bytes[26], 1);
    EXPECT_EQ(bytes[28], 1);
    // Compression, image size, both resolutions and both colour counts are all zero.
    for (size_t i = 30; i < 54; ++i)
        EXPECT_EQ(bytes[i], 0) << i;  // no compression, rest 0
    // Palette entry 0 is black (0,0,0,0), entry 1 white (FF,FF,FF,0).
    EXPECT_EQ(file.substr(54, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
    // Height 5 is positive, so rows are bottom-up and the first stored row is page row 4.
    EXPECT_EQ(file.substr(62, stride), std::string(page.row(4), page.row(4) + stride));

    BitmapReadResult back = readBitmap(bytes);
    ASSERT_TRUE(back.page) << back.detail;
    EXPECT_TRUE(back.page->samePixels(page));
}

TEST(BitmapReader, ReadsOtherHeadersRowOrdersAndPalettes) {
    PageImage page = PageImage::filled(1725, 6);
    // One black run touching the left edge and one ending at the last pixel, x 1700 to 1724, so
    // row order and edge bits both show in the result.
    paintBlackRun(page.row(0), 0, 100);
    paintBlackRun(page.row(5), 1700, 25);
    const std::pair<const char*, BitmapLayout> layouts[] = {
        {"plain", {}},
        {"124-byte header, white first", {124, false, true}},
        {"108-byte header, top-down", {108, true}},
        {"gap before the pixels", {40, false, false, 1, 0, 30}},
    };
    for (const auto& [name, layout] : layouts) {
        BitmapReadResult read = readBitmap(bytesOf(makeBitmap(page, layout)));
        ASSERT_TRUE(read.page) << name << ": " << read.detail;
        EXPECT_TRUE(read.page->samePixels(page)) << name;
        // White page: the 3 bits beyond the width and the padding byte are white.
        for (int x = 1725; x < 1728; ++x)
            EXPECT_TRUE(read.page->isWhite(x, 5)) << name;
        // Byte 215 covers x 1720 to 1727: 1720 to 1724 black, 1725 to 1727 white, giving 0x07 with
        // the first pixel in the top bit.
        EXPECT_EQ(read.page->row(5)[215], 0x07) << name;
    }
}

// Writes 01 00 00 00 at offset 54 as palette entry 0 and inverts every pixel byte; the original
// page comes back only if the reader takes that palette as swapping the bit meaning.
TEST(BitmapReader, PaletteEntryHoldingOneInverts) {
    PageImage page = fixtures::randomPage(200, 40, 6, 15);
    std::string file = makeBitmap(page, {});
    // Some scanners write the number 1 as the first palette entry: their 1 bits are black.
    TiffBuilder::put32(file, 54, 1);
    for (size_t i = 62; i < file.size(); ++i)
        file[i] = static_cast<char>(~file[i]);
    BitmapReadResult read = readBitmap(bytesOf(file));
    ASSERT_TRUE(read.page);
    EXPECT_TRUE(read.page->samePixels(page));
}

// Each case needs its own refusal message, and each message must have text. Covered are a
// one-byte-short file, a width or height too large, a zero width, an unknown header size of 20, 8
// bits per pixel, compression 1, a bare "BM" and a file without the signature.
TEST(BitmapReader, RefusesWhatItCannotShow) {
    PageImage page = PageImage::filled(64, 4);
    std::string truncated = makeBitmap(page, {});
    truncated.resize(truncated.size() - 1);
    std::string huge = makeBitmap(page, {});
    // Only the width field changes, so the claim has to be refused from the header alone.
    TiffBuilder::put32(huge, 18, 100000);
    std::string gigabyteClaim = makeBitmap(page, {});
    TiffBuilder::put32(gigabyteClaim, 22, 0x7FFFFFFF);
    std::string zeroWidth = makeBitmap(page, {});
    TiffBuilder::put32(zeroWidth, 18, 0);
    std::string oddHeader = makeBitmap(page, {});
    TiffBuilder::put32(oddHeader, 14, 20);
    const std::pair<std::string, BitmapMessage> cases[] = {
        {makeBitmap(page, {40, false, false, 8}), BitmapMessage::ColorImage},
        {makeBitmap(page, {40, false, false, 1, 1}), BitmapMessage::Compressed},
        {truncated, BitmapMessage::Damaged},
        {huge, BitmapMessage::TooLarge},
        {gigabyteClaim, BitmapMessage::TooLarge},
        {zeroWidth, BitmapMessage::Damaged},
        {oddHeader, BitmapMessage::NotBitmap},
        {"BM", BitmapMessage::NotBitmap},
        {std::string(100, 'x'), BitmapMessage::NotBitmap},
    };
    for (const auto& [file, message] : cases) {
        BitmapReadResult read = readBitmap(bytesOf(file));
        EXPECT_FALSE(read.page);
        EXPECT_EQ(read.message, message) << read.detail;
        EXPECT_FALSE(bitmapMessageText(read.message, true).empty());
    }
}

// Skipped without convert. Our bitmap goes to ImageMagick and is read back through libtiff, then
// ImageMagick writes a bilevel BMP3 of its own for readBitmapFile.
TEST(BitmapPeers, ImageMagickReadsOursAndWeReadItsBitmaps) {
    if (!tifftest::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed (scripts/deps/tiff.txt)";
    testing::TempFolder folder;
    PageImage page = tifftest::letterPage(1725, 300);
    ASSERT_TRUE(saveBitmap(folder / "ours.bmp", page).ok());
    // ImageMagick turns our bitmap into an uncompressed TIFF that libtiff reads.
    auto run = tifftest::runTool(
        {"convert", folder / "ours.bmp", "-compress", "none", folder / "ours.tif"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    auto pages = tifftest::libtiffPages(folder / "ours.tif");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].samePixels(page));
    // And writes a bitmap of its own (its palette and header) that we read.
    run = tifftest::runTool({"convert", folder / "ours.tif", "-type", "bilevel",
                             "BMP3:" + (folder / "theirs.bmp").string()},
                            folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    BitmapReadResult theirs = readBitmapFile(folder / "theirs.bmp");
    ASSERT_TRUE(theirs.page) << theirs.detail;
    EXPECT_TRUE(theirs.page->samePixels(page));
}

}  // namespace
}  // namespace pelmar::imaging
