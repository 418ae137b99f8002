// Preparing documents without outside converters: fitting pages to the fax width, telling
// UTF-8 from Windows-1251, and new documents in "OutBox" (unique names, nothing left behind on
// failure, the form by "FaxDocFormat").
#include "pelmar/console/prepare/document_preparation.h"

#include <gtest/gtest.h>

#include "pelmar/console/prepare/fax_page_fit.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;
using imaging::PageImage;

PageImage pageWithDot(int width, int height, int x, int y) {
    PageImage page = PageImage::filled(width, height);
    page.setPixel(x, y, false);
    return page;
}

int blackCount(const PageImage& page) {
    int count = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            count += page.isWhite(x, y) ? 0 : 1;
    return count;
}

TEST(FaxPageFitTest, KeepsScaleWhereOnlyBlankMarginIsLost) {
    // A4 at 204 dpi: true scale from the left edge, white on the right (row padding included).
    PageImage a4 = pageWithDot(1654, 10, 1653, 4);
    for (int x = 1654; x < 1664; ++x)
        a4.setPixel(x, 5, false);  // padding bits beyond the width must not show up as ink
    PageImage fitted = fitToFaxWidth(std::move(a4));
    EXPECT_EQ(fitted.width, 1728);
    EXPECT_EQ(fitted.height, 10);
    EXPECT_FALSE(fitted.isWhite(1653, 4));
    EXPECT_EQ(blackCount(fitted), 1);

    // Letter, blank beyond 1728: cut, not scaled.
    PageImage letter = fitToFaxWidth(pageWithDot(1734, 20, 1727, 19));
    EXPECT_EQ(letter.width, 1728);
    EXPECT_EQ(letter.height, 20);
    EXPECT_FALSE(letter.isWhite(1727, 19));

    // Ink beyond the fax width (a landscape page): scaled to fit, nothing lost.
    PageImage wide = fitToFaxWidth(pageWithDot(3456, 100, 3455, 99));
    EXPECT_EQ(wide.width, 1728);
    EXPECT_EQ(wide.height, 50);
    EXPECT_FALSE(wide.isWhite(1727, 49));
}

TEST(TextEncodingTest, Utf8OrWindows1251) {
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"plain ASCII", true},
        {"Привет", true},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", false},  // "Привет" in Windows-1251
        {"\xD0", false},                      // cut inside a character
        {"\xC0\xAF", false},                  // overlong "/"
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xF0\x9F\x93\xA0 fax", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.utf8) << c.bytes;
}

class PrepareDocumentTest : public ::testing::Test {
  protected:
    PrepareRequest requestFor(const fs::path& input, bool tiff = false) {
        PrepareRequest request;
        request.input = input;
        request.outBox = temp_ / "OutBox";
        request.tiff = tiff;
        request.moment = LocalDateTime{2026, 12, 13, 9, 5, 7};
        request.render.ghostscript = "pelmar-no-such-ghostscript";
        request.render.office = "pelmar-no-such-office";
        return request;
    }
    fs::path bitmap() {
        PageImage page = pageWithDot(1728, 40, 100, 20);
        fs::path path = temp_ / "scan.BMP";
        EXPECT_TRUE(imaging::saveBitmap(path, page));
        return path;
    }
    std::vector<fs::path> outBoxFiles() {
        std::vector<fs::path> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(temp_ / "OutBox", ignored))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    testing::TempFolder temp_;
};

TEST_F(PrepareDocumentTest, TwoDocumentsInOneSecondGetTwoNames) {
    const fs::path scan = bitmap();
    PrepareOutcome first = prepareDocument(requestFor(scan));
    PrepareOutcome second = prepareDocument(requestFor(scan, true));
    PrepareOutcome third = prepareDocument(requestFor(scan));
    ASSERT_TRUE(first.ok()) << first.reason;
    ASSERT_TRUE(second.ok()) << second.reason;
    ASSERT_TRUE(third.ok()) << third.reason;
    EXPECT_EQ(first.document.filename(), "13122026_090507.pmx");
    EXPECT_EQ(second.document.filename(), "13122026_090507.tif");
    EXPECT_EQ(third.document.filename(), "13122026_090507_2.pmx");
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.pages, 1);

    // Written in the form asked for, readable, with the page as it was.
    std::optional<std::string> pmx = readWholeFile(first.document, nullptr);
    ASSERT_TRUE(pmx);
    std::vector<PageImage> pages;
    imaging::readPmxPages(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pmx->data()), pmx->size()), 0,
        [&](PageImage&& page) {
            pages.push_back(std::move(page));
            return true;
        });
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pages[0].isWhite(100, 20));
    imaging::TiffReadResult tiff = imaging::readTiffFile(second.document, 30);
    ASSERT_TRUE(tiff.ok());
    EXPECT_FALSE(tiff.pages.at(0).isWhite(100, 20));
}

TEST_F(PrepareDocumentTest, FaxDocumentsAreTakenAsTheyAre) {
    fs::path tiff = temp_ / "letter.tif";
    testing::writeFile(tiff, std::string("II*\0", 4));
    PrepareOutcome outcome = prepareDocument(requestFor(tiff));
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.document, tiff);
    EXPECT_FALSE(outcome.created);
    EXPECT_TRUE(outBoxFiles().empty());
}

// Each failure names its cause and leaves "OutBox" as it was.
TEST_F(PrepareDocumentTest, FailuresLeaveNothingInOutBox) {
    testing::writeFile(temp_ / "renamed.pdf", "BM not a pdf");
    testing::writeFile(temp_ / "letter.pdf", "%PDF-1.4\n");
    testing::writeFile(temp_ / "letter.odt", "PK\x03\x04");
    testing::writeFile(temp_ / "broken.bmp", "BM\x01\x02");
    const struct {
        const char* name;
        PrepareMessage message;
    } cases[] = {
        {"renamed.pdf", PrepareMessage::UnknownFileFormat},
        {"missing.pdf", PrepareMessage::UnknownFileFormat},
        {"letter.pdf", PrepareMessage::GhostscriptNotFound},
        {"letter.odt", PrepareMessage::LibreOfficeNotFound},
        {"broken.bmp", PrepareMessage::ConversionFailed},
    };
    for (const auto& c : cases) {
        PrepareOutcome outcome = prepareDocument(requestFor(temp_ / c.name));
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_FALSE(prepareMessageText(outcome.message, false).empty());
    }
    EXPECT_EQ(prepareMessageText(PrepareMessage::LibreOfficeNotFound, true),
              "НЕ НАЙДЕН LIBREOFFICE");
    EXPECT_TRUE(outBoxFiles().empty());

    // "OutBox" under a regular file: the write fails, said as such.
    testing::writeFile(temp_ / "file", "x");
    PrepareRequest blocked = requestFor(bitmap());
    blocked.outBox = temp_ / "file" / "OutBox";
    PrepareOutcome outcome = prepareDocument(blocked);
    EXPECT_EQ(outcome.message, PrepareMessage::WriteFailed);
    EXPECT_FALSE(outcome.reason.empty());
}

}  // namespace
}  // namespace pelmar::console
