// The flat TIFF and bitmap functions over the process's page list: where pages go, what a
// failure leaves behind, and pages written as they were loaded.
#include "pelmar/imaging/tiff_exports.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/tiff_writer.h"
#include "tiff_test_support.h"

namespace pelmar::imaging {
namespace {

class TiffExports : public ::testing::Test {
  protected:
    void SetUp() override { releaseAll(); }
    void TearDown() override { releaseAll(); }
    static void releaseAll() {
        HandleBM(0, 0, "");
        HandleBM(0, 2, "");
        DeleteOFI();
    }

    PageList& list() { return processPageList(); }
    testing::TempFolder folder_;
};

TEST_F(TiffExports, TiffPagesAppendToTheDocument) {
    std::vector<PageImage> pages = {tifftest::letterPage(kFaxWidth, 200),
                                    fixtures::randomPage(1000, 80, 2, 9)};
    ASSERT_TRUE(saveTiff(folder_ / "two.tif", pages).ok());
    list().appendPage(fixtures::blankPage(kFaxWidth, 10));
    list().setKeepWidth(true);
    EXPECT_EQ(TIFFToScreen((folder_ / "two.tif").string(), 0), 3);
    EXPECT_FALSE(list().keepWidth());
    EXPECT_TRUE(list().page(1).source.image.samePixels(pages[0]));
    EXPECT_TRUE(list().page(2).source.image.samePixels(pages[1]));
    EXPECT_TRUE(list().page(2).thumbnail.has_value());
}

// The console opens a TIFF into the viewer list (mode 1) and previews files (mode 100), as
// it does documents: same reductions, same limits, the document itself untouched.
TEST_F(TiffExports, TiffFillsTheViewerListAndThePreviewLikeADocument) {
    std::vector<PageImage> pages = {tifftest::letterPage(kFaxWidth, 1200),
                                    fixtures::randomPage(kFaxWidth, 900, 2, 9)};
    ASSERT_TRUE(saveTiff(folder_ / "two.tif", pages).ok());
    PageList written;
    for (const PageImage& page : pages)
        written.appendPage(page);
    ASSERT_TRUE(written.saveDocument(folder_ / "two.pmx", 0, 2, 0, nullptr));

    PageList fromDocument;
    ASSERT_EQ(fromDocument.loadDocument(folder_ / "two.pmx", 1, nullptr), 2);
    ASSERT_EQ(fromDocument.loadDocument(folder_ / "two.pmx", 100, nullptr), 1);

    EXPECT_EQ(TIFFToScreen((folder_ / "two.tif").string(), 1), 2);
    EXPECT_EQ(list().pageCount(), 0);
    ASSERT_EQ(list().viewerCount(), 2);
    for (int n = 0; n < 2; ++n)
        EXPECT_TRUE(list().viewerImage(n).samePixels(fromDocument.viewerImage(n))) << n;
    EXPECT_EQ(list().currentPath(), folder_ / "two.tif");

    EXPECT_EQ(TIFFToScreen((folder_ / "two.tif").string(), 100), 1);
    ASSERT_TRUE(list().preview().has_value());
    EXPECT_TRUE(list().preview()->samePixels(*fromDocument.preview()));
    EXPECT_EQ(list().viewerCount(), 2);

    // A bitmap previews through index 100 without touching the pages.
    ASSERT_TRUE(saveBitmap((folder_ / "p.bmp").string(), pages[0]).ok());
    DeleteOFI();
    EXPECT_EQ(SetBM((folder_ / "p.bmp").string(), 100, 1, 0), 1);
    ASSERT_TRUE(list().preview().has_value());
    EXPECT_TRUE(list().preview()->samePixels(*fromDocument.preview()));
    EXPECT_EQ(list().pageCount(), 0);

    // The viewer list holds 30 pages at most; a refused file adds nothing.
    while (list().viewerCount() < 29)
        list().addViewerPages({PageImage::filled(64, 8)});
    EXPECT_EQ(TIFFToScreen((folder_ / "two.tif").string(), 1), 0);
    EXPECT_EQ(LastTiffMessage(), TiffMessage::TooManyPages);
    EXPECT_EQ(list().viewerCount(), 29);
}

TEST_F(TiffExports, RefusedTiffLeavesTheDocumentAsItWas) {
    testing::writeFile(folder_ / "bad.tif", "II*\0garbage");
    list().appendPage(fixtures::blankPage(kFaxWidth, 10));
    EXPECT_EQ(TIFFToScreen((folder_ / "bad.tif").string(), 0), 0);
    EXPECT_EQ(LastTiffMessage(), TiffMessage::NotTiff);
    EXPECT_EQ(list().pageCount(), 1);

    EXPECT_EQ(TIFFToScreen((folder_ / "missing.tif").string(), 0), 0);
    EXPECT_EQ(LastTiffMessage(), TiffMessage::CannotRead);

    // 29 pages and a 2-page file: refused whole, with the count it would have reached.
    std::vector<PageImage> two(2, PageImage::filled(64, 8));
    ASSERT_TRUE(saveTiff(folder_ / "two.tif", two).ok());
    while (list().pageCount() < 29)
        list().appendPage(PageImage::filled(64, 8));
    EXPECT_EQ(TIFFToScreen((folder_ / "two.tif").string(), 0), 0);
    EXPECT_EQ(LastTiffMessage(), TiffMessage::TooManyPages);
    EXPECT_EQ(LastTiffPageCount(), 31);
    EXPECT_EQ(list().pageCount(), 29);
}

TEST_F(TiffExports, PagesAreWrittenAsTheyWereLoaded) {
    PageImage page = fixtures::randomPage(400, 100, 4, 20);
    list().appendPage(fixtures::blankPage(kFaxWidth, 10));
    list().appendPage(page);
    // Turned for viewing: the file still holds the page as loaded.
    OrientedImage& shown = list().page(1).source;
    shown.image = rotateClockwise(shown.image);
    shown.rotation = 1;
    const std::string tif = folder_ / "page.tif";
    ASSERT_EQ(BMToTIFF(tif, 1, 2), 1);
    TiffReadResult back = readTiffFile(tif, 30);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back.pages.size(), 1u);
    EXPECT_TRUE(back.pages[0].samePixels(page));

    const std::string bmp = folder_ / "page.bmp";
    EXPECT_EQ(HandleBM(1, 1, bmp), 1);
    BitmapReadResult saved = readBitmapFile(bmp);
    ASSERT_TRUE(saved.page) << saved.detail;
    EXPECT_TRUE(saved.page->samePixels(page));
}

TEST_F(TiffExports, WriteFailuresReportZeroAndKeepTheOldFile) {
    list().appendPage(fixtures::blankPage(kFaxWidth, 10));
    EXPECT_EQ(BMToTIFF((folder_ / "no-such-folder" / "x.tif").string(), 0, 1), 0);
    EXPECT_FALSE(LastTiffWriteError().empty());
    EXPECT_EQ(BMToTIFF((folder_ / "x.tif").string(), 1, 1), 0);
    testing::writeFile(folder_ / "keep.tif", "old");
    EXPECT_EQ(BMToTIFF((folder_ / "keep.tif").string(), 3, 5), 0);
    EXPECT_EQ(testing::readFile(folder_ / "keep.tif"), "old");
}

TEST_F(TiffExports, BitmapsOnlyAppend) {
    PageImage page = fixtures::randomPage(1725, 50, 3, 30);
    const std::string bmp = folder_ / "~scan.bmp";
    ASSERT_TRUE(saveBitmap(bmp, page).ok());
    EXPECT_EQ(SetBM(bmp, 0, 1, 1), 1);
    EXPECT_TRUE(list().keepWidth());
    ASSERT_EQ(list().pageCount(), 1);
    EXPECT_TRUE(list().page(0).source.image.samePixels(page));
    // Below the count would overwrite a page, above it leave a hole: both refused.
    for (int index : {0, 2, 30}) {
        EXPECT_EQ(SetBM(bmp, index, 1, 0), 0) << index;
        EXPECT_EQ(LastBitmapMessage(), BitmapMessage::TooManyPages);
        EXPECT_EQ(list().pageCount(), 1);
    }
    // Without the flip the rows stay in the file's bottom-up order.
    EXPECT_EQ(SetBM(bmp, 1, 0, 0), 1);
    EXPECT_TRUE(list().page(1).source.image.samePixels(mirrorTopBottom(page)));

    testing::writeFile(folder_ / "colour.bmp", "BM");
    EXPECT_EQ(SetBM((folder_ / "colour.bmp").string(), 2, 1, 0), 0);
    EXPECT_EQ(LastBitmapMessage(), BitmapMessage::NotBitmap);
    EXPECT_EQ(list().pageCount(), 2);
}

}  // namespace
}  // namespace pelmar::imaging
