// Grey reductions of bilevel pages: the level rules, the block counting on whole bytes against
// a pixel-by-pixel count, and the sizes of the screen images.
#include "pelmar/imaging/grey_reduction.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"

namespace pelmar::imaging {
namespace {

// A block of the rule's side with the first n pixels (row by row) white, the rest black.
PageImage blockWithWhite(Reduction rule, int n) {
    // Row-major fill: with side 2 and n = 3, pixels (0,0), (1,0) and (0,1) are white.
    const int side = blockSide(rule);
    PageImage page = PageImage::filled(side, side, 0x00);
    for (int i = 0; i < n; ++i)
        page.setPixel(i % side, i / side, true);
    return page;
}

// One rule, a count of white pixels in its block and the grey expected for it.
struct LevelCase {
    Reduction rule;
    int white;
    uint8_t grey;
};

TEST(GreyReductionTest, WhiteCountsMapToTheRampByEachRule) {
    // Spot values per rule. An all-black block gives 0x00, an all-white block gives 0xFF, and the
    // levels rise with the count, e.g. Zoom50 goes 0x00, 0x38, 0x78, 0xB8, 0xFF.
    const LevelCase cases[] = {
        {Reduction::Zoom50, 0, 0x00},      {Reduction::Zoom50, 1, 0x38},
        {Reduction::Zoom50, 2, 0x78},      {Reduction::Zoom50, 3, 0xB8},
        {Reduction::Zoom50, 4, 0xFF},      {Reduction::Zoom33, 1, 0x10},
        {Reduction::Zoom33, 8, 0xB8},      {Reduction::Zoom33, 9, 0xFF},
        {Reduction::Zoom25, 1, 0x08},      {Reduction::Zoom25, 15, 0xF0},
        {Reduction::Zoom25, 16, 0xFF},     {Reduction::Zoom12, 1, 0x00},
        {Reduction::Zoom12, 2, 0x01},      {Reduction::Zoom12, 63, 0xFF},
        {Reduction::Zoom12, 64, 0xFF},     {Reduction::Viewer, 1, 0x01},
        {Reduction::Viewer, 20, 0x98},     {Reduction::Viewer, 21, 0xD0},
        {Reduction::Viewer, 24, 0xF0},     {Reduction::Viewer, 25, 0xFF},
        {Reduction::Thumbnail, 17, 0x00},  {Reduction::Thumbnail, 18, 0x01},
        {Reduction::Thumbnail, 557, 0xF0}, {Reduction::Thumbnail, 575, 0xFF},
        {Reduction::Preview, 7, 0x00},     {Reduction::Preview, 8, 0x01},
        {Reduction::Preview, 240, 0xF0},   {Reduction::Preview, 255, 0xFF},
    };
    for (const LevelCase& c : cases) {
        // A 1 by 1 output reads exactly the one block the page holds.
        GreyImage grey = reduceToGrey(blockWithWhite(c.rule, c.white), c.rule, 1, 1);
        EXPECT_EQ(grey.pixel(0, 0), c.grey)
            << "side " << blockSide(c.rule) << ", " << c.white << " white";
    }
    // Every count of every rule: the counted block gives the rule's grey.
    for (Reduction rule :
         {Reduction::Zoom50, Reduction::Zoom33, Reduction::Zoom25, Reduction::Zoom12,
          Reduction::Viewer, Reduction::Thumbnail, Reduction::Preview}) {
        const int side = blockSide(rule);
        // n runs to side * side inclusive, so all-black and all-white blocks are both checked
        // against reducedGrey.
        for (int n = 0; n <= side * side; ++n)
            ASSERT_EQ(reduceToGrey(blockWithWhite(rule, n), rule, 1, 1).pixel(0, 0),
                      reducedGrey(rule, n))
                << side << " " << n;
    }
}

TEST(GreyReductionTest, BlockCountsMatchAPixelByPixelCountAcrossByteEdges) {
    // 203 by 77 is no multiple of 8, so blocks straddle byte edges and the last partial byte.
    const PageImage page = fixtures::randomPage(203, 77, 11, 2);
    for (Reduction rule :
         {Reduction::Zoom50, Reduction::Zoom33, Reduction::Zoom25, Reduction::Zoom12,
          Reduction::Viewer, Reduction::Thumbnail, Reduction::Preview}) {
        const int side = blockSide(rule);
        // One column and row of blocks more than the page holds: those count past-the-page
        // pixels as white.
        const int width = page.width / side + 1;
        // With side 2, 203 / 2 + 1 = 102 blocks across, and the last covers x 202 and 203, one
        // past the page.
        const int height = page.height / side + 1;
        GreyImage grey = reduceToGrey(page, rule, width, height);
        for (int ty = 0; ty < height; ++ty)
            for (int tx = 0; tx < width; ++tx) {
                int white = 0;
                for (int y = ty * side; y < (ty + 1) * side; ++y)
                    for (int x = tx * side; x < (tx + 1) * side; ++x)
                        white += (x >= page.width || y >= page.height || page.isWhite(x, y));
                // The pixel-by-pixel reference count above must give the same grey as the
                // reducer's whole-byte counting.
                ASSERT_EQ(grey.pixel(tx, ty), reducedGrey(rule, white))
                    << "side " << side << " at " << tx << "," << ty;
            }
    }
}

TEST(GreyReductionTest, ZoomViewsOfWhitePagesAreWhiteAndOneBlackPixelIsGrey) {
    const PageImage white = fixtures::blankPage(kFaxWidth, 400);
    for (int zoom : {50, 33, 25, 12}) {
        GreyImage view = zoomViewOf(white, zoom);
        // The view width is the fax width over the zoom's divisor: 2, 3, 4 or 8.
        EXPECT_EQ(view.width, kFaxWidth / (zoom == 50 ? 2 : zoom == 33 ? 3 : zoom == 25 ? 4 : 8));
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
                ASSERT_EQ(view.pixel(x, y), 0xFF) << zoom;
    }
    PageImage dot = white;
    dot.setPixel(11, 7, false);
    GreyImage view = zoomViewOf(dot, 50);
    // Pixel (11,7) falls in block (5,3) of the 50% view, leaving 3 of its 4 pixels white, the 0xB8
    // of the Zoom50 table; block (6,3) stays white.
    EXPECT_EQ(view.pixel(5, 3), 0xB8);
    EXPECT_EQ(view.pixel(6, 3), 0xFF);
    // 100 is no reduction, so the view comes back empty.
    EXPECT_TRUE(zoomViewOf(dot, 100).empty());
}

TEST(GreyReductionTest, ScreenImageSizes) {
    const PageImage fine = fixtures::businessLetterPage(kFaxWidth, 2200);
    // 2200 rows give a 440-row viewer image and a 91-row thumbnail.
    EXPECT_EQ(viewerImageOf(fine).height, 440);
    EXPECT_EQ(viewerImageOf(fine).width, 352);
    EXPECT_EQ(thumbnailOf(fine).height, 91);
    EXPECT_EQ(thumbnailOf(fine).width, 72);
    // Even a page shorter than one block yields one row.
    EXPECT_EQ(thumbnailOf(fixtures::blankPage(kFaxWidth, 10)).height, 1);
    EXPECT_EQ(viewerImageOf(fixtures::blankPage(kFaxWidth, 3)).height, 1);
    // 72 dpi gives scale max(1, 72 / 96) = 1, 192 dpi scale 2.
    GreyImage at72 = previewOf(fine, 1);
    EXPECT_EQ(at72.width, 108);
    EXPECT_EQ(at72.height, 135);
    GreyImage at192 = previewOf(fine, 2);
    EXPECT_EQ(at192.width, 216);
    EXPECT_EQ(at192.height, 270);
    // The 192 dpi preview is twice the size, and pixel (9,13) halves to (4,6) in the 72 dpi one.
    EXPECT_EQ(at192.pixel(9, 13), at72.pixel(4, 6));
    EXPECT_EQ(previewOf(fixtures::blankPage(kFaxWidth, 1000), 1).height, 62);
    // A page of another width is brought to the fax width first.
    const PageImage narrow = fixtures::businessLetterPage(864, 1100);
    // The expected 2200 / 24 shows the page's 1100 rows doubled along with its width when brought
    // to the fax width.
    EXPECT_EQ(thumbnailOf(narrow).height, 2200 / 24);
    EXPECT_EQ(previewOf(narrow, 1).width, 108);
}

}  // namespace
}  // namespace pelmar::imaging
