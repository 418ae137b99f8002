// The page list: loading, saving, appending and deleting pages through real files.
#include "pelmar/imaging/page_list.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

// Every test gets its own temporary folder, so the files the tests save and load never meet files
// from another test.
class PageListTest : public ::testing::Test {
  protected:
    // EXPECT rather than ASSERT, so a failed save still returns the path and the test fails later,
    // when it loads the file.
    std::filesystem::path save(const std::string& name, std::vector<PageImage> pages) {
        auto path = folder_ / name;
        EXPECT_TRUE(savePmx(path, pages, 0).ok());
        return path;
    }
    // Page i is 20 + i rows high and drawn from seed 100 + i. Every page then differs in height
    // and pixels, so a page that moves to another index can be recognised.
    PageList filledList(int pages) {
        PageList list;
        for (int i = 0; i < pages; ++i)
            EXPECT_TRUE(list.appendPage(fixtures::randomPage(kFaxWidth, 20 + i, 100 + i, 50)));
        return list;
    }
    testing::TempFolder folder_;
};

// Page 3 is the second copy of blankPage(). Its thumbnail is the page reduced 24 times: 1728 / 24
// = 72 columns, and 2200 / 24 = 91 rows.
TEST_F(PageListTest, LoadAppendsPagesAndBuildsThumbnails) {
    auto path = save("a.pmx", {fixtures::denseTextPage(kFaxWidth, 240), fixtures::blankPage()});
    PageList list;
    DocumentMessage message;
    // Mode 0 loads into the document list. The second load of the same file adds its two pages
    // after the first two, so the count goes 2, then 4, and does not stay at 2.
    EXPECT_EQ(list.loadDocument(path, 0, &message), 2);
    EXPECT_EQ(list.loadDocument(path, 0, &message), 4);
    EXPECT_EQ(list.currentPath(), path);
    ASSERT_TRUE(list.page(3).thumbnail);
    EXPECT_EQ(list.page(3).thumbnail->image.width, 72);
    EXPECT_EQ(list.page(3).thumbnail->image.height, 2200 / 24);
    EXPECT_EQ(list.page(0).source.image.height, 240);
}

// Modes 1 and 5 fill the viewer list, which grows over calls just as the document list does. Mode
// 100 reads only one page into a preview. Neither touches the pages of the document.
TEST_F(PageListTest, ViewerAndPreviewModesLeaveTheDocumentAlone) {
    auto path =
        save("a.pmx", {fixtures::businessLetterPage(), fixtures::blankPage(kFaxWidth, 100)});
    PageList list;
    DocumentMessage message;
    EXPECT_EQ(list.loadDocument(path, 1, &message), 2);
    EXPECT_EQ(list.loadDocument(path, 5, &message), 4);
    EXPECT_EQ(list.pageCount(), 0);
    EXPECT_EQ(list.viewerImage(0).width, 352);
    EXPECT_EQ(list.viewerImage(0).height, 440);
    // The preview holds a single page, so the call returns 1 for a two-page file.
    EXPECT_EQ(list.loadDocument(path, 100, &message), 1);
    ASSERT_TRUE(list.preview());
    EXPECT_EQ(list.preview()->width, 108);
    EXPECT_EQ(list.preview()->height, 135);
    // Releasing the viewer list empties it and leaves the preview and the document pages as they
    // were.
    list.releaseViewerList();
    EXPECT_EQ(list.viewerCount(), 0);
}

// With 28 pages held, a 3-page file would make 31, over the 30-page limit. The whole load is
// refused, no page is added and the path is not recorded.
TEST_F(PageListTest, BadFilesAndOverfullDocumentsLeaveTheListUnchanged) {
    testing::writeFile(folder_ / "junk.pmx", std::string(500, 'x'));
    PageList list = filledList(28);
    DocumentMessage message;
    EXPECT_EQ(list.loadDocument(folder_ / "junk.pmx", 0, &message), 0);
    EXPECT_EQ(message, DocumentMessage::WrongFileFormat);
    // A missing file gets the same message as a file with bad content.
    EXPECT_EQ(list.loadDocument(folder_ / "missing.pmx", 0, &message), 0);
    EXPECT_EQ(message, DocumentMessage::WrongFileFormat);
    auto three = save("three.pmx", std::vector<PageImage>(3, fixtures::blankPage(kFaxWidth, 10)));
    EXPECT_EQ(list.loadDocument(three, 0, &message), 0);
    EXPECT_EQ(message, DocumentMessage::TooManyPages);
    EXPECT_EQ(list.pageCount(), 28);
    EXPECT_TRUE(list.currentPath().empty());
    // Two appends take the list from 28 to the limit of 30, and the third append is refused.
    EXPECT_TRUE(list.appendPage(fixtures::blankPage(kFaxWidth, 5)));
    EXPECT_TRUE(list.appendPage(fixtures::blankPage(kFaxWidth, 5)));
    EXPECT_FALSE(list.appendPage(fixtures::blankPage(kFaxWidth, 5)));
    // The bool picks the language of the message text.
    EXPECT_EQ(documentMessageText(DocumentMessage::WrongFileFormat, false), "Wrong file format");
    EXPECT_EQ(documentMessageText(DocumentMessage::WrongFileFormat, true), "Неверный формат файла");
    EXPECT_EQ(documentMessageText(DocumentMessage::TooManyPages, false),
              "Too many pages in document.\nMust be less or equal 30");
}

// The range is half open: 2, 3 saves only page 2. The range 5, 6 on a five-page list holds no
// page, so nothing is written.
TEST_F(PageListTest, SavingOnePageOfFive) {
    PageList list = filledList(5);
    DocumentMessage message;
    auto path = folder_ / "one.pmx";
    ASSERT_TRUE(list.saveDocument(path, 2, 3, 0, &message));
    PageList loaded;
    EXPECT_EQ(loaded.loadDocument(path, 0, &message), 1);
    EXPECT_TRUE(loaded.page(0).source.image.samePixels(list.page(2).source.image));
    EXPECT_FALSE(list.saveDocument(path, 5, 6, 0, &message));
    EXPECT_EQ(message, DocumentMessage::NothingToWrite);
}

// The stored height is height × 1728 / width, truncated. 1000 × 1728 / 1700 = 1016.47 gives 1016,
// and 999 × 1728 / 1000 = 1726.27 gives 1726. Narrow pages are stretched as well: 864 columns
// gives 2000 rows.
TEST_F(PageListTest, PagesAreScaledToTheFaxWidthByHeightTimes1728OverWidth) {
    struct Case {
        int width, height, storedHeight;
    };
    for (Case c : {Case{1700, 1000, 1016}, Case{3456, 1000, 500}, Case{864, 1000, 2000},
                   Case{1000, 999, 1726}}) {
        PageList list;
        list.appendPage(fixtures::randomPage(c.width, c.height, 5, 200));
        DocumentMessage message;
        auto path = folder_ / "scaled.pmx";
        ASSERT_TRUE(list.saveDocument(path, 0, 1, 0, &message)) << c.width;
        // Saving also changes the list in memory, so a second save would not scale the page again.
        EXPECT_EQ(list.page(0).source.image.width, kFaxWidth)
            << "the scaled page replaces its source";
        PageList loaded;
        ASSERT_EQ(loaded.loadDocument(path, 0, &message), 1);
        EXPECT_EQ(loaded.page(0).source.image.height, c.storedHeight) << c.width;
    }
}

// With keepWidth set, a 1700-column page is not scaled. Its 30 rows are kept, and the 28 extra
// columns are filled with the page's own background, for both a white and a black page.
TEST_F(PageListTest, KeptWidthPagesArePaddedWithTheirBackground) {
    for (uint8_t background : {uint8_t{0xFF}, uint8_t{0x00}}) {
        PageList list;
        list.appendPage(PageImage::filled(1700, 30, background));
        list.setKeepWidth(true);
        DocumentMessage message;
        auto path = folder_ / "kept.pmx";
        ASSERT_TRUE(list.saveDocument(path, 0, 1, 0, &message));
        PageList loaded;
        ASSERT_EQ(loaded.loadDocument(path, 0, &message), 1);
        const PageImage& page = loaded.page(0).source.image;
        EXPECT_EQ(page.height, 30);
        EXPECT_EQ(page.samePixels(PageImage::filled(kFaxWidth, 30, background)), true);
        EXPECT_FALSE(loaded.keepWidth()) << "reading clears the flag";
    }
}

// Pages of 4 and 1 pixels wide, and an empty image, check that sampling stays inside the raster.
// An empty image falls back to white (0xFF).
TEST_F(PageListTest, BackgroundByteOfTinyPagesStaysInsideTheRaster) {
    EXPECT_EQ(backgroundByte(PageImage::filled(4, 1, 0x00)), 0x00);
    EXPECT_EQ(backgroundByte(PageImage::filled(1, 1, 0xFF)), 0xFF);
    EXPECT_EQ(backgroundByte(PageImage::filled(kFaxWidth, 1, 0x00)), 0x00);
    EXPECT_EQ(backgroundByte(PageImage{}), 0xFF);
    // 64 columns make 8 bytes per row, so blackening the first 8 bytes blackens exactly row 0.
    PageImage tie = PageImage::filled(64, 4, 0xFF);
    std::fill(tie.bytes.begin(), tie.bytes.begin() + 8, 0x00);  // first row black
    EXPECT_EQ(backgroundByte(tie), 0xFF) << "three of six samples black: a tie is white";
}

// The slot holds the page as shown, mirrored and then rotated, with rotation and mirror recorded.
// Saving writes the page with both undone, and leaves the shown image in memory as it was.
TEST_F(PageListTest, RotatedPagesAreStoredAsLoadedAndShownAsBefore) {
    PageList list;
    PageImage original = fixtures::denseTextPage(kFaxWidth, 400);
    list.appendPage(original);
    PageSlot& slot = list.page(0);
    slot.source.image = rotateClockwise(mirrorLeftRight(original));
    slot.source.rotation = 1;
    slot.source.mirror = 1;
    PageImage shown = slot.source.image;
    DocumentMessage message;
    auto path = folder_ / "rotated.pmx";
    ASSERT_TRUE(list.saveDocument(path, 0, 1, 0, &message));
    PageList loaded;
    ASSERT_EQ(loaded.loadDocument(path, 0, &message), 1);
    EXPECT_TRUE(loaded.page(0).source.image.samePixels(original));
    EXPECT_TRUE(list.page(0).source.image.samePixels(shown));
    // These identities are what make undoing a recorded orientation give back the original.
    EXPECT_TRUE(rotateCounterClockwise(rotateClockwise(original)).samePixels(original));
    EXPECT_TRUE(rotateHalf(rotateHalf(original)).samePixels(original));
}

// Page 1's backup is set so we can see that it moves with its page to index 0. The page that moves
// into index 1 had no backup, and must not inherit one.
TEST_F(PageListTest, DeletingMovesLaterPagesDownWithTheirCopies) {
    PageList list = filledList(3);
    list.page(1).backup = OrientedImage{fixtures::blankPage(kFaxWidth, 7), 2, 1};
    PageImage second = list.page(1).source.image;
    PageImage third = list.page(2).source.image;
    // The dirty flag is cleared first, so the check below proves that the deletion itself set it.
    list.clearViewDirty();
    list.deletePage(0);
    ASSERT_EQ(list.pageCount(), 2);
    EXPECT_TRUE(list.page(0).source.image.samePixels(second));
    EXPECT_TRUE(list.page(1).source.image.samePixels(third));
    ASSERT_TRUE(list.page(0).backup);
    EXPECT_EQ(list.page(0).backup->rotation, 2);
    EXPECT_FALSE(list.page(1).backup);
    // The third page is 22 rows high, and 22 / 24 = 0, so its rebuilt thumbnail is clamped to 1
    // row.
    EXPECT_EQ(list.page(1).thumbnail->image.height, std::max(1, third.height / 24));
    EXPECT_TRUE(list.viewDirty());
    // With two pages left, index 2 and index -1 are out of range, and both are ignored.
    list.deletePage(2);
    list.deletePage(-1);
    EXPECT_EQ(list.pageCount(), 2);
}

// The flat functions share one list for the whole process, so their calls here build on each other
// in order.
TEST_F(PageListTest, FlatFunctionsWorkOnTheProcessList) {
    auto path =
        save("flat.pmx", {fixtures::businessLetterPage(), fixtures::blankPage(kFaxWidth, 30)});
    // Called first to empty the shared list, which may still hold pages from an earlier test. The
    // same call at the end is shown to leave 0 pages.
    HandleBM(0, 0, "");
    SetMinLineWords(12);
    EXPECT_EQ(FFFToScreen(0, path.string()), 2);
    EXPECT_EQ(MinLineWords(), 0) << "reading a document resets the minimum line length";
    // Saves pages 0 to 2 of the two loaded pages to a new file. A return of 1 means it succeeded.
    EXPECT_EQ(BMToFFF((folder_ / "copy.pmx").string(), 0, 2), 1);
    // Index 7 does not exist and is ignored. Only the following delete takes the count from 2 to
    // 1.
    DeleteDocPage(7);
    DeleteDocPage(0);
    EXPECT_EQ(processPageList().pageCount(), 1);
    EXPECT_EQ(HandleBM(5, 1, "x.bmp"), 1);
    EXPECT_EQ(FFFToScreen(0, (folder_ / "nothing.pmx").string()), 0);
    EXPECT_EQ(LastDocumentMessage(), DocumentMessage::WrongFileFormat);
    // A preview load reads one page. DeleteOFI then drops the preview again.
    EXPECT_EQ(FFFToScreen(100, path.string()), 1);
    DeleteOFI();
    EXPECT_FALSE(processPageList().preview());
    EXPECT_EQ(HandleBM(0, 0, ""), 1);
    EXPECT_EQ(processPageList().pageCount(), 0);

    // GetNewTF adds each chunk to a buffer: 70000 + 10 bytes come out as a 70010-byte file. After
    // MakeTF writes the file, the next chunk starts an empty buffer.
    std::vector<uint8_t> chunk(70000, 0x5A);
    EXPECT_EQ(GetNewTF(chunk), 1);
    EXPECT_EQ(GetNewTF(std::span(chunk).first(10)), 1);
    EXPECT_EQ(MakeTF((folder_ / "tf.bin").string()), 1);
    EXPECT_EQ(testing::readFile(folder_ / "tf.bin").size(), 70010u);
    EXPECT_EQ(GetNewTF(std::span(chunk).first(3)), 1);
    EXPECT_EQ(MakeTF((folder_ / "tf2.bin").string()), 1);
    EXPECT_EQ(testing::readFile(folder_ / "tf2.bin"), "ZZZ") << "each file starts a new buffer";
}

}  // namespace
}  // namespace pelmar::imaging
