// The TIFF writer's layout (directories back to back from offset 8, data behind them) and its
// pages read back unchanged, wide pages included.
#include "pelmar/imaging/tiff_writer.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "pelmar/imaging/tiff_directory.h"
#include "pelmar/imaging/tiff_reader.h"
#include "tiff_test_support.h"

namespace pelmar::imaging {
namespace {

std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Reads the directory at directoryAt and returns the first number of tag's entry. A missing
// directory or tag counts as a test failure and gives 0, so the test carries on.
uint32_t fieldOf(const std::string& file, uint32_t directoryAt, uint16_t tag) {
    std::string error;
    auto directory = tiff::readDirectory(bytesOf(file), directoryAt, &error);
    EXPECT_TRUE(directory) << error;
    const tiff::Entry* entry = directory ? directory->find(tag) : nullptr;
    EXPECT_NE(entry, nullptr) << tag;
    return entry ? (*tiff::readNumbers(bytesOf(file), *entry, 1))[0] : 0;
}

// Where a RATIONAL field's two numbers lie.
uint64_t rationalAt(const std::string& file, uint32_t directoryAt, uint16_t tag) {
    std::string error;
    auto directory = tiff::readDirectory(bytesOf(file), directoryAt, &error);
    const tiff::Entry* entry = directory ? directory->find(tag) : nullptr;
    // Only an out-of-line RATIONAL (type 5) has an offset to return; otherwise the check fails and
    // 0 comes back.
    EXPECT_TRUE(entry && entry->type == 5 && entry->inFile) << tag;
    return entry && entry->inFile ? entry->valuesAt : 0;
}

TEST(TiffWriter, DirectoriesThenDataAndPagesReadBack) {
    std::vector<PageImage> pages = {fixtures::denseTextPage(kFaxWidth, 200),
                                    tifftest::letterPage(kFaxWidth, 300),
                                    fixtures::randomPage(2560, 80, 5, 900)};
    std::string error;
    // The third page gets no rows-per-inch value, and the checks below expect it to be stored and
    // read back as 196.
    const std::vector<int> rowsPerInch = {98, 196};  // the third page: not given, fine
    std::optional<std::string> file = encodeTiff(pages, &error, rowsPerInch);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->substr(0, 8), std::string("II\x2A\0\x08\0\0\0", 8));
    // Each directory is 2 + 12 × 12 + 4 = 150 bytes, plus 16 bytes for its two RATIONAL
    // resolutions: 8 + 166 = 174, 174 + 166 = 340, and page data starts at 340 + 166 = 506.
    const uint32_t directories[] = {8, 174, 340};
    uint32_t expectedData = 506;
    for (int n = 0; n < 3; ++n) {
        const uint32_t at = directories[n];
        EXPECT_EQ(tiff::u16At(bytesOf(*file), at), 12);
        // The next-directory field follows the 12 entries, and the last directory ends the chain
        // with 0.
        EXPECT_EQ(tiff::u32At(bytesOf(*file), at + 2 + 12 * 12), n == 2 ? 0u : directories[n + 1]);
        EXPECT_EQ(fieldOf(*file, at, 296), 2u);  // inch
        const uint64_t x = rationalAt(*file, at, 282), y = rationalAt(*file, at, 283);
        EXPECT_EQ(tiff::u32At(bytesOf(*file), x), 204u);
        EXPECT_EQ(tiff::u32At(bytesOf(*file), x + 4), 1u);
        EXPECT_EQ(tiff::u32At(bytesOf(*file), y), n == 0 ? 98u : 196u);
        EXPECT_EQ(fieldOf(*file, at, 256), static_cast<uint32_t>(pages[n].width));
        EXPECT_EQ(fieldOf(*file, at, 257), static_cast<uint32_t>(pages[n].height));
        // Compression 2 is CCITT modified Huffman run-length coding.
        EXPECT_EQ(fieldOf(*file, at, 259), 2u);
        EXPECT_EQ(fieldOf(*file, at, 262), 0u);  // white is zero
        EXPECT_EQ(fieldOf(*file, at, 273), expectedData);
        const uint32_t bytes = fieldOf(*file, at, 279);
        EXPECT_EQ(bytes % 2, 0u);  // pages begin on 16-bit words
        // The strips lie back to back in page order, so each page's data begins where the previous
        // one's ends, and the last page's data ends the file.
        expectedData += bytes;
    }
    EXPECT_EQ(file->size(), expectedData);

    TiffReadResult back = readTiff(bytesOf(*file), 30);
    ASSERT_TRUE(back.ok()) << back.detail;
    ASSERT_EQ(back.pages.size(), 3u);
    // The 2560-wide page comes back unscaled, unlike the 3456-wide page in the test below.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(back.pages[n].samePixels(pages[n])) << n;
    EXPECT_EQ(back.rowsPerInch, (std::vector<int>{98, 196, 196}));
}

TEST(TiffWriter, OnePageStartsBehindItsOneDirectory) {
    std::string error;
    std::optional<std::string> file =
        encodeTiff(std::vector{tifftest::letterPage(kFaxWidth, 100)}, &error);
    ASSERT_TRUE(file);
    // One 150-byte directory and its 16 value bytes put the data at 8 + 166 = 174.
    EXPECT_EQ(fieldOf(*file, 8, 273), 174u);
}

TEST(TiffWriter, PagesWiderThanReadersTakeAreScaledToTheFaxWidth) {
    PageImage wide = fixtures::randomPage(3456, 100, 3, 40);
    std::string error;
    std::optional<std::string> file = encodeTiff(std::vector{wide}, &error);
    ASSERT_TRUE(file);
    TiffReadResult back = readTiff(bytesOf(*file), 30);
    ASSERT_TRUE(back.ok()) << back.detail;
    // The width is brought down to kFaxWidth, and the 100 rows are expected back as 50.
    EXPECT_EQ(back.pages[0].width, kFaxWidth);
    EXPECT_EQ(back.pages[0].height, 50);
}

TEST(TiffWriter, RefusesNothingToWrite) {
    std::string error;
    // An empty page list, a page with no pixels, and a file in a folder that does not exist all
    // fail.
    EXPECT_FALSE(encodeTiff({}, &error));
    EXPECT_FALSE(encodeTiff(std::vector{PageImage{}}, &error));
    EXPECT_FALSE(saveTiff("/nonexistent-folder/x.tif", std::vector{PageImage::filled(8, 8)}).ok());
}

}  // namespace
}  // namespace pelmar::imaging
