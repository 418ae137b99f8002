// The fax document file: round trips, hostile headers and cut files, safe replacement.
#include "pelmar/imaging/pmx_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "page_fixtures.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

// Views the string's bytes without copying them, so the string must outlive the span.
std::span<const uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Three pages of different heights and content, so a page that is swapped or cut short shows up in
// the comparison.
std::vector<PageImage> threePages() {
    return {fixtures::denseTextPage(kFaxWidth, 300, 1), fixtures::businessLetterPage(),
            fixtures::randomPage(kFaxWidth, 17, 3, 30)};
}

// On failure the test is marked failed and an empty string is returned, so the caller can carry
// on.
std::string encoded(const std::vector<PageImage>& pages, int minLineWords = 0) {
    std::string error;
    auto bytes = encodePmx(pages, minLineWords, &error);
    EXPECT_TRUE(bytes.has_value()) << error;
    return bytes.value_or("");
}

// Writes value little-endian at the given offset. The tests use it to overwrite header fields of
// an encoded file.
void put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Both settings of minLineWords must give the same pixels back, because fill changes only the
// coded stream.
TEST(PmxFile, PagesAndHeaderSurviveARoundTrip) {
    auto pages = threePages();
    for (int minLineWords : {0, 12}) {
        std::string file = encoded(pages, minLineWords);
        EXPECT_EQ(file.substr(0, 4), "PLMR");
        auto header = parsePmxHeader(asBytes(file));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->pageCount, 3);
        EXPECT_EQ(header->fileSize, file.size());
        // The coded data after the header always takes a whole number of 2-byte words.
        EXPECT_EQ((file.size() - kPmxHeaderSize) % 2, 0u);
        EXPECT_EQ(header->heights[0], 300u);
        EXPECT_EQ(header->heights[2], 17u);
        // Slots after the last page hold a height of 0.
        EXPECT_EQ(header->heights[3], 0u);
        auto document = decodePmx(asBytes(file));
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pages.size(), 3u);
        EXPECT_TRUE(document->complete);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(document->pages[i].samePixels(pages[i])) << i;
    }
}

// Thirty pages is the largest document the format takes. Thirty-one pages are refused, and so are
// zero pages.
TEST(PmxFile, ThirtyPagesAndNoMore) {
    std::vector<PageImage> pages(30, fixtures::randomPage(kFaxWidth, 3, 4, 100));
    std::string file = encoded(pages);
    auto document = decodePmx(asBytes(file));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages.size(), 30u);
    pages.push_back(pages.front());
    std::string error;
    EXPECT_FALSE(encodePmx(pages, 0, &error));
    EXPECT_FALSE(encodePmx(std::span<const PageImage>(), 0, &error));
}

// Each case overwrites one header field of a valid one-page file, at the offsets the test uses:
// count at 8, version at 14, first height at 22, data offset at 4, magic at 0.
TEST(PmxFile, HostileHeadersAreRejected) {
    const std::string good = encoded({fixtures::randomPage(kFaxWidth, 10, 5, 40)});
    ASSERT_TRUE(decodePmx(asBytes(good)));
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
        int bytes;
    };
    const Case cases[] = {
        {"count 0", 8, 0, 2},
        {"count 31", 8, 31, 2},
        {"count 65535", 8, 65535, 2},
        {"height 0", 22, 0, 4},
        {"height 2^32-1", 22, 0xFFFFFFFF, 4},
        {"height 6001", 22, 6001, 4},
        {"version 170", 14, 170, 4},
        {"data offset 140", 4, 140, 4},
        {"magic", 0, 0x524D4C51, 4},
    };
    for (const Case& c : cases) {
        std::string file = good;
        for (int i = 0; i < c.bytes; ++i)
            file[c.offset + i] = static_cast<char>(c.value >> (8 * i));
        EXPECT_FALSE(decodePmx(asBytes(file))) << c.name;
    }
    // A count of 2 with a second height of 0 is as wrong as a count of 0.
    std::string twoPages = good;
    // Changing only the count to 2 leaves the second height at 0, so the second page has no valid
    // height.
    twoPages[8] = 2;
    EXPECT_FALSE(decodePmx(asBytes(twoPages)));
    EXPECT_FALSE(decodePmx(asBytes(good.substr(0, 141))));
}

// The stored height is lowered to 25 while the data still holds 40 rows. The first 25 rows are
// kept and the other 40 − 25 = 15 are counted as dropped.
TEST(PmxFile, RowsBeyondTheStoredHeightAreDropped) {
    PageImage page = fixtures::randomPage(kFaxWidth, 40, 6, 40);
    std::string file = encoded({page});
    put32(file, 22, 25);
    auto document = decodePmx(asBytes(file));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pages[0].height, 25);
    EXPECT_EQ(document->droppedRows, 15);
    for (int y = 0; y < 25; ++y)
        ASSERT_TRUE(std::equal(page.row(y), page.row(y) + kFaxStride, document->pages[0].row(y)));
}

// Every prefix of the file is tried. Decoding may fail, but a document that does decode has only
// rows from the source, except for a final row that the cut split.
TEST(PmxFile, FileCutAnywhereGivesWholeRowsOrAFailure) {
    std::vector<PageImage> pages = {fixtures::randomPage(kFaxWidth, 6, 7, 60),
                                    fixtures::randomPage(kFaxWidth, 5, 8, 60)};
    std::string file = encoded(pages);
    for (size_t cut = 0; cut < file.size(); ++cut) {
        auto document = decodePmx(asBytes(file.substr(0, cut)));
        if (!document)
            continue;
        // The last 10 bytes are the final RTC. A cut before they begin must not yield a complete
        // two-page document.
        EXPECT_FALSE(document->complete && document->pages.size() == 2 && cut < file.size() - 10)
            << cut;
        for (size_t p = 0; p < document->pages.size(); ++p) {
            const PageImage& page = document->pages[p];
            ASSERT_LE(page.height, pages[p].height);
            // Every row but a cut last one is the page's own row.
            for (int y = 0; y + 1 < page.height; ++y)
                ASSERT_TRUE(std::equal(page.row(y), page.row(y) + kFaxStride, pages[p].row(y)))
                    << "cut " << cut << " page " << p << " row " << y;
        }
    }
}

// Removing the last 10 bytes removes the RTC. Every row is still decoded, but the document is
// flagged as not complete.
TEST(PmxFile, StreamWithoutRtcKeepsItsPages) {
    PageImage page = fixtures::denseTextPage(kFaxWidth, 80);
    std::string file = encoded({page});
    file.resize(file.size() - 10);
    auto document = decodePmx(asBytes(file));
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->complete);
    EXPECT_TRUE(document->pages[0].samePixels(page));
}

// The count announces 3 pages, with heights of 10 at 26 and 30 for pages whose data is missing.
// With a page limit of 1, decoding stops after the first page and reports the document complete.
TEST(PmxFile, OnlyTheFirstPageWhenAsked) {
    std::string file = encoded({fixtures::randomPage(kFaxWidth, 8, 9, 40)});
    file[8] = 3;  // announces pages whose data is missing
    put32(file, 26, 10);
    put32(file, 30, 10);
    auto first = decodePmx(asBytes(file), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pages.size(), 1u);
    EXPECT_TRUE(first->complete);
}

// A save that fails partway must leave the old file byte for byte and remove its temporary file.
TEST(PmxFile, FailedWriteLeavesTheOldDocument) {
    testing::TempFolder folder;
    auto path = folder / "fax.pmx";
    std::vector<PageImage> old = {fixtures::randomPage(kFaxWidth, 5, 10, 40)};
    ASSERT_TRUE(savePmx(path, old, 0).ok());
    const std::string before = testing::readFile(path);

    // In a child whose files may not grow past 4 KiB, writing a large document fails.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes writing past the limit fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<PageImage> large = {fixtures::denseTextPage()};
        Status saved = savePmx(path, large, 0);
        // _exit skips the test framework's exit handlers in the forked copy. The exit code reports
        // whether the save failed.
        _exit(saved.ok() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(testing::readFile(path), before);
    size_t files = 0;
    // The folder must hold only the original file afterwards.
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace pelmar::imaging
