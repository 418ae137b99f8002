// Viewing orientation: the eight transforms, their composition and inverse on real rasters, and
// the page list keeping every page, backup and thumbnail in the one current orientation.
#include "pelmar/imaging/orientation.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "pelmar/imaging/grey_reduction.h"
#include "pelmar/imaging/page_list.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

// All eight transforms as (rotation, mirror) with mirror 0 or 1, plus the pairs that name
// them a second way.
std::vector<Orientation> allTransforms() {
    std::vector<Orientation> all;
    for (uint16_t m = 0; m < 2; ++m)
        for (uint16_t r = 0; r < 4; ++r)
            all.push_back({r, m});
    return all;
}

// The page as one grey byte per pixel: the grey transform is a plain per-pixel mapping, an
// independent check of the bit-block turns.
GreyImage asGrey(const PageImage& page) {
    GreyImage grey = GreyImage::filled(page.width, page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            grey.row(y)[x] = page.isWhite(x, y) ? 0xFF : 0x00;
    return grey;
}

TEST(OrientationTest, EveryPairOfTransformsMapsOneViewOntoTheOther) {
    // Odd sizes, neither a multiple of 8: the padding bits must never leak into the picture.
    const PageImage page = fixtures::randomPage(37, 23, 7, 3);
    const GreyImage reference = asGrey(page);
    for (Orientation a : allTransforms()) {
        const PageImage shownA = applyOrientation(page, a);
        ASSERT_TRUE(asGrey(shownA).samePixels(applyOrientation(reference, a)))
            << a.rotation << "/" << a.mirror;
        for (Orientation b : allTransforms()) {
            const PageImage shownB = applyOrientation(shownA, difference(a, b));
            EXPECT_TRUE(shownB.samePixels(applyOrientation(page, b)))
                << a.rotation << "/" << a.mirror << " -> " << b.rotation << "/" << b.mirror;
            EXPECT_TRUE(undoOrientation({shownB, b.rotation, b.mirror}).samePixels(page));
        }
    }
}

// The stored pair read literally: the flips one by one, then the quarter turns one by one.
PageImage rotationsOf(PageImage page, int rotation, int mirror) {
    if (mirror & 1)
        page = mirrorLeftRight(page);
    if (mirror & 2)
        page = mirrorTopBottom(page);
    for (int i = 0; i < rotation; ++i)
        page = rotateClockwise(page);
    return page;
}

TEST(OrientationTest, PairsNamingTheSameTransformAgree) {
    const PageImage page = fixtures::randomPage(21, 30, 9, 4);
    for (uint16_t r = 0; r < 4; ++r)
        for (uint16_t m = 0; m < 4; ++m) {
            Orientation o{r, m};
            EXPECT_TRUE(
                applyOrientation(page, o).samePixels(rotationsOf(page, r, m)))  // flip, then turn
                << r << "/" << m;
            EXPECT_TRUE(compose(inverse(o), o).isIdentity()) << r << "/" << m;
        }
}

TEST(OrientationTest, UserStepsCountAsTheUserSeesThem) {
    Orientation o;
    o = afterFlip(o, 0);
    o = afterFlip(o, 1);
    EXPECT_EQ(o.rotation, 0);
    EXPECT_EQ(o.mirror, 3) << "left-right then top-bottom is mirror state 3";
    EXPECT_TRUE(sameTransform(o, Orientation{2, 0}));
    Orientation turned;
    for (int i = 0; i < 4; ++i)
        turned = afterTurn(turned, 0);
    EXPECT_TRUE(turned.isIdentity());
    // A flip of the screen while the page lies on its side is the other flip of the page.
    Orientation side = afterFlip(Orientation{1, 0}, 0);
    EXPECT_TRUE(sameTransform(side, compose(Orientation{0, 1}, Orientation{1, 0})));
}

TEST(OrientationTest, OddWidthPageFlippedTwiceIsPixelExact) {
    const PageImage page = fixtures::denseTextPage(1725, 300);
    const PageImage once = mirrorLeftRight(page);
    EXPECT_TRUE(asGrey(once).samePixels(applyOrientation(asGrey(page), Orientation{0, 1})));
    EXPECT_TRUE(mirrorLeftRight(once).samePixels(page));
}

class OrientedPageListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int n = 0; n < 3; ++n) {
            originals_.push_back(fixtures::randomPage(kFaxWidth, 240 + 24 * n, 50 + n, 40));
            ASSERT_TRUE(list_.appendPage(originals_.back()));
        }
    }
    PageList list_;
    std::vector<PageImage> originals_;
    testing::TempFolder folder_;
};

TEST_F(OrientedPageListTest, OtherPagesFollowTheTurnWhenShownAndAllSaveAsLoaded) {
    list_.page(0).backup = list_.page(0).source;
    ASSERT_TRUE(list_.flipView(0, 0));
    ASSERT_TRUE(list_.turnView(0, 0));
    const Orientation current = list_.orientation();
    EXPECT_TRUE(list_.page(0).source.image.samePixels(applyOrientation(originals_[0], current)));
    EXPECT_TRUE(list_.page(0).backup->image.samePixels(list_.page(0).source.image));
    // Page 1 has not been shown: its source waits, its thumbnail has turned already.
    EXPECT_TRUE(list_.page(1).source.image.samePixels(originals_[1]));
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(list_.page(n).thumbnail->image.samePixels(
            applyOrientation(thumbnailOf(originals_[n]), current)))
            << n;
    ASSERT_TRUE(list_.bringToView(1));
    EXPECT_TRUE(list_.page(1).source.image.samePixels(applyOrientation(originals_[1], current)))
        << "page 1 shows turned exactly like page 0";

    DocumentMessage message;
    const auto path = folder_ / "turned.pmx";
    ASSERT_TRUE(list_.saveDocument(path, 0, 3, 0, &message));
    PageList reloaded;
    ASSERT_EQ(reloaded.loadDocument(path, 0, &message), 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(reloaded.page(n).source.image.samePixels(originals_[n])) << n;
}

TEST_F(OrientedPageListTest, FourQuarterTurnsRestorePageThumbnailAndState) {
    const GreyImage thumbnail = list_.page(2).thumbnail->image;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(list_.turnView(2, 0));
    EXPECT_TRUE(list_.orientation().isIdentity());
    EXPECT_TRUE(list_.page(2).source.image.samePixels(originals_[2]));
    EXPECT_TRUE(list_.page(2).thumbnail->image.samePixels(thumbnail));
    EXPECT_FALSE(list_.turnView(3, 0)) << "no such page";
}

TEST_F(OrientedPageListTest, RebuiltThumbnailOfATurnedPageIsTheTurnedThumbnail) {
    ASSERT_TRUE(list_.turnView(1, 0));
    const GreyImage turned = list_.page(1).thumbnail->image;
    list_.rebuildThumbnail(1);
    EXPECT_TRUE(list_.page(1).thumbnail->image.samePixels(turned));
    EXPECT_EQ(turned.width, (240 + 24) / 24);
    EXPECT_EQ(turned.height, 72);
}

}  // namespace
}  // namespace pelmar::imaging
