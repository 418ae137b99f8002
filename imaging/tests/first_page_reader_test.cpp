// The first-page reader: each kind of file by its extension, broken and foreign files, and
// many threads reading at once while the process page list stays untouched.
#include "pelmar/imaging/first_page_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "page_fixtures.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_exports.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

// Writes the same two pages as a document, as an upper-case TIFF name and (first page only) as a
// bitmap. It also writes a TIFF-named file that is not a valid TIFF and a text file.
class FirstPageReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        first_ = fixtures::businessLetterPage(kFaxWidth, 600);
        second_ = fixtures::denseTextPage(kFaxWidth, 300);
        ASSERT_TRUE(savePmx(folder_ / "doc.pmx", std::vector{first_, second_}, 0).ok());
        ASSERT_TRUE(saveTiff(folder_ / "SCAN.TIF", std::vector{first_, second_}).ok());
        ASSERT_TRUE(saveBitmap(folder_ / "page.bmp", first_).ok());
        std::ofstream(folder_ / "broken.tiff") << "II*\0garbage";
        std::ofstream(folder_ / "notes.txt") << "hello";
    }
    PageImage first_, second_;
    testing::TempFolder folder_;
};

// Extension matching ignores case ("a.Tiff"), a dot in a folder name is no extension, and missing
// files, folders and document bytes under a bitmap name all give no page.
TEST_F(FirstPageReaderTest, ReadsTheFirstPageOfEachKind) {
    for (const char* name : {"doc.pmx", "SCAN.TIF", "page.bmp"}) {
        std::optional<PageImage> page = readFirstPage(folder_ / name);
        ASSERT_TRUE(page) << name;
        EXPECT_TRUE(page->samePixels(first_)) << name;
    }
    EXPECT_EQ(pageFileKindOf("a.Tiff"), PageFileKind::Tiff);
    EXPECT_EQ(pageFileKindOf("folder.d/file"), PageFileKind::Unknown);
    EXPECT_FALSE(readFirstPage(folder_ / "broken.tiff"));
    EXPECT_FALSE(readFirstPage(folder_ / "notes.txt"));
    EXPECT_FALSE(readFirstPage(folder_ / "missing.pmx"));
    std::filesystem::create_directory(folder_ / "folder.pmx");
    EXPECT_FALSE(readFirstPage(folder_ / "folder.pmx")) << "a folder is no file";
    // A document's bytes under a bitmap's name are not a bitmap.
    std::filesystem::copy_file(folder_ / "doc.pmx", folder_ / "fake.bmp");
    EXPECT_FALSE(readFirstPage(folder_ / "fake.bmp"));
}

TEST_F(FirstPageReaderTest, ManyThreadsReadAtOnceAndThePreviewLoadersLeaveTheDocumentAlone) {
    HandleBM(0, 0, "");
    // Loads the document into the process page list (2 pages) and sets keepWidth and the line-word
    // minimum, the state the readers below must leave as it is.
    ASSERT_EQ(FFFToScreen(0, (folder_ / "doc.pmx").string()), 2);
    processPageList().setKeepWidth(true);
    SetMinLineWords(9);
    const auto documentPath = processPageList().currentPath();

    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    // Each thread reads names (t + i) % 4 for i 0 to 5, hitting broken.tiff once for t 0 and 1 and
    // twice for t 2 and 3: 24 reads less 6 gives 18 good pages.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            const char* names[] = {"doc.pmx", "SCAN.TIF", "page.bmp", "broken.tiff"};
            for (int i = 0; i < 6; ++i) {
                std::optional<PageImage> page = readFirstPage(folder_ / names[(t + i) % 4]);
                if (page && page->samePixels(first_))
                    ++good;
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(good.load(), 18);

    // The preview loaders return 1 for each readable file and 0 for the broken one, and none of
    // them may change the loaded document's path, settings or page count.
    EXPECT_EQ(TIFFToScreen((folder_ / "SCAN.TIF").string(), 100), 1);
    EXPECT_EQ(SetBM((folder_ / "page.bmp").string(), 100, 1, 0), 1);
    EXPECT_EQ(FFFToScreen(100, (folder_ / "doc.pmx").string()), 1);
    EXPECT_EQ(TIFFToScreen((folder_ / "broken.tiff").string(), 100), 0);
    EXPECT_EQ(processPageList().currentPath(), documentPath);
    EXPECT_TRUE(processPageList().keepWidth());
    EXPECT_EQ(MinLineWords(), 9);
    EXPECT_EQ(processPageList().pageCount(), 2);
    // Clears the page list again and sets the minimum back to 0 after the checks.
    HandleBM(0, 0, "");
    SetMinLineWords(0);
}

}  // namespace
}  // namespace pelmar::imaging
