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

uint32_t fieldOf(const std::string& file, uint32_t directoryAt, uint16_t tag) {
    std::string error;
    auto directory = tiff::readDirectory(bytesOf(file), directoryAt, &error);
    EXPECT_TRUE(directory) << error;
    const tiff::Entry* entry = directory ? directory->find(tag) : nullptr;
    EXPECT_NE(entry, nullptr) << tag;
    return entry ? (*tiff::readNumbers(bytesOf(file), *entry, 1))[0] : 0;
}

TEST(TiffWriter, DirectoriesThenDataAndPagesReadBack) {
    std::vector<PageImage> pages = {fixtures::denseTextPage(kFaxWidth, 200),
                                    tifftest::letterPage(kFaxWidth, 300),
                                    fixtures::randomPage(2560, 80, 5, 900)};
    std::string error;
    std::optional<std::string> file = encodeTiff(pages, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->substr(0, 8), std::string("II\x2A\0\x08\0\0\0", 8));
    const uint32_t directories[] = {8, 122, 236};
    uint32_t expectedData = 350;
    for (int n = 0; n < 3; ++n) {
        const uint32_t at = directories[n];
        EXPECT_EQ(tiff::u16At(bytesOf(*file), at), 9);
        EXPECT_EQ(tiff::u32At(bytesOf(*file), at + 2 + 9 * 12), n == 2 ? 0u : directories[n + 1]);
        EXPECT_EQ(fieldOf(*file, at, 256), static_cast<uint32_t>(pages[n].width));
        EXPECT_EQ(fieldOf(*file, at, 257), static_cast<uint32_t>(pages[n].height));
        EXPECT_EQ(fieldOf(*file, at, 259), 2u);
        EXPECT_EQ(fieldOf(*file, at, 262), 0u);  // white is zero
        EXPECT_EQ(fieldOf(*file, at, 273), expectedData);
        const uint32_t bytes = fieldOf(*file, at, 279);
        EXPECT_EQ(bytes % 2, 0u);  // pages begin on 16-bit words
        expectedData += bytes;
    }
    EXPECT_EQ(file->size(), expectedData);

    TiffReadResult back = readTiff(bytesOf(*file), 30);
    ASSERT_TRUE(back.ok()) << back.detail;
    ASSERT_EQ(back.pages.size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(back.pages[n].samePixels(pages[n])) << n;
}

TEST(TiffWriter, OnePageStartsBehindItsOneDirectory) {
    std::string error;
    std::optional<std::string> file =
        encodeTiff(std::vector{tifftest::letterPage(kFaxWidth, 100)}, &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(fieldOf(*file, 8, 273), 122u);
}

TEST(TiffWriter, PagesWiderThanReadersTakeAreScaledToTheFaxWidth) {
    PageImage wide = fixtures::randomPage(3456, 100, 3, 40);
    std::string error;
    std::optional<std::string> file = encodeTiff(std::vector{wide}, &error);
    ASSERT_TRUE(file);
    TiffReadResult back = readTiff(bytesOf(*file), 30);
    ASSERT_TRUE(back.ok()) << back.detail;
    EXPECT_EQ(back.pages[0].width, kFaxWidth);
    EXPECT_EQ(back.pages[0].height, 50);
}

TEST(TiffWriter, RefusesNothingToWrite) {
    std::string error;
    EXPECT_FALSE(encodeTiff({}, &error));
    EXPECT_FALSE(encodeTiff(std::vector{PageImage{}}, &error));
    EXPECT_FALSE(saveTiff("/nonexistent-folder/x.tif", std::vector{PageImage::filled(8, 8)}).ok());
}

}  // namespace
}  // namespace pelmar::imaging
