// Pages on screen through the flat functions: rendering once per page and zoom, clipped
// scrolling, turning through the view, and the sample letter against reference images.
#include "pelmar/imaging/ui/page_renderer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "page_fixtures.h"
#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/grey_reduction.h"
#include "pelmar/imaging/tiff_exports.h"
#include "pelmar/imaging/ui/page_view_exports.h"
#include "ui_test_support.h"

namespace pelmar::imaging::ui {
namespace {

// Red marks every pixel the code under test leaves alone, so clipping can be checked pixel by
// pixel.
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));  // red: never a page colour
    return image;
}

bool isRed(QRgb pixel) {
    return qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

class PageViewTest : public ::testing::Test {
  protected:
    // The same reset runs before and after each test, so every test starts from, and leaves
    // behind, the same page list state.
    void SetUp() override {
        HandleBM(0, 0, "");
        HandleBM(0, 2, "");
        processPageList().resetOrientation();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(PageViewTest, SamePageAndZoomRenderOnceAndScrollingOnlyCopies) {
    ASSERT_TRUE(processPageList().appendPage(fixtures::businessLetterPage()));
    ASSERT_TRUE(processPageList().appendPage(fixtures::denseTextPage(kFaxWidth, 600)));
    QImage target = canvas(400, 300);
    QPainter painter(&target);
    // Counting from here checks only the renders this test causes.
    const int before = processRenderer().renders();
    EXPECT_EQ(ImageToScreen(0, painter, 0, 0, 50), 1);
    // Same page and zoom with another offset: this call only copies, so both calls together raise
    // the count by one.
    EXPECT_EQ(ImageToScreen(0, painter, 10, 20, 50), 1);
    EXPECT_EQ(processRenderer().renders(), before + 1);
    // Index 2 is the view width, which at zoom 50 is half the page width.
    EXPECT_EQ(GetBmParam(2), kFaxWidth / 2);
    EXPECT_EQ(GetBmParam(3), 1100);
    EXPECT_EQ(ImageToScreen(1, painter, 0, 0, 50), 1);
    EXPECT_EQ(ImageToScreen(1, painter, 0, 0, 25), 1);
    // Page 1 at zoom 50 and then at zoom 25 makes two new renders, bringing the count to before +
    // 3.
    EXPECT_EQ(processRenderer().renders(), before + 3);
    EXPECT_EQ(RotateBM(1, 0), 1);
    EXPECT_EQ(ImageToScreen(1, painter, 0, 0, 25), 1) << "the turn dirties the view";
    EXPECT_EQ(processRenderer().renders(), before + 4);
    // The 600 rows of page 1 now run across: 600 / 4 = 150 at zoom 25.
    EXPECT_EQ(GetBmParam(2), 600 / 4) << "the turned page lies on its side";
    // There is no page 2; page 0 exists, so the 0 for zoom 40 comes from the zoom itself.
    EXPECT_EQ(ImageToScreen(2, painter, 0, 0, 50), 0);
    EXPECT_EQ(ImageToScreen(0, painter, 0, 0, 40), 0);

    // A scroll repaint is a copy: well under a millisecond on this page.
    QElapsedTimer timer;
    timer.start();
    // Page 1 at zoom 25 is already rendered and only the offset changes, so the average over 100
    // calls must stay under 1,000,000 ns.
    for (int i = 0; i < 100; ++i)
        ImageToScreen(1, painter, 0, i, 25);
    EXPECT_LT(timer.nsecsElapsed() / 100, 1'000'000) << "ns per scroll repaint";
}

TEST_F(PageViewTest, OffsetsAreClippedToTheView) {
    ASSERT_TRUE(processPageList().appendPage(fixtures::blankPage(kFaxWidth, 800)));
    // The zoom 12 view is 216 × 100; scrolled by (200, 90) only 16 × 10 pixels remain.
    QImage target = canvas(300, 200);
    {
        QPainter painter(&target);
        EXPECT_EQ(ImageToScreen(0, painter, 200, 90, 12), 1);
    }
    // The last pixel of the 16 × 10 remainder, (15, 9), is drawn; one column to the right or one
    // row below stays red.
    EXPECT_FALSE(isRed(target.pixel(15, 9)));
    EXPECT_TRUE(isRed(target.pixel(16, 0)));
    EXPECT_TRUE(isRed(target.pixel(0, 10)));
    QImage untouched = canvas(300, 200);
    {
        QPainter painter(&untouched);
        // An x offset equal to the view width, 216, already lies past it; both calls still return
        // 1.
        EXPECT_EQ(ImageToScreen(0, painter, 5000, 5000, 12), 1);
        EXPECT_EQ(ImageToScreen(0, painter, 216, 0, 12), 1);
    }
    EXPECT_EQ(untouched, canvas(300, 200)) << "offsets past the view draw nothing";
    QImage negative = canvas(300, 200);
    {
        QPainter painter(&negative);
        // Negative offsets count as zero: the whole 216 × 100 view is drawn from the origin,
        // ending at (215, 99).
        EXPECT_EQ(ImageToScreen(0, painter, -50, -50, 12), 1);
    }
    EXPECT_FALSE(isRed(negative.pixel(215, 99)));
    EXPECT_TRUE(isRed(negative.pixel(216, 99)));
}

TEST_F(PageViewTest, TurnsReachThumbnailsAndTheShownPage) {
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(processPageList().appendPage(fixtures::randomPage(kFaxWidth, 480, 3 + n, 30)));
    EXPECT_EQ(MirrorBM(0, 0), 1);
    EXPECT_EQ(MirrorBM(0, 1), 1);
    EXPECT_EQ(GetBmParam(0), 0);
    EXPECT_EQ(GetBmParam(1), 3);
    // Thumbnail 1 is 72 by 480 / 24 = 20 while unturned.
    EXPECT_EQ(GetNParam(1, 0), 72);
    EXPECT_EQ(GetNParam(1, 1), 480 / 24);
    // This value only catches up once ImageToScreen draws page 1.
    EXPECT_EQ(GetSourceParam(1, 1), 0) << "page 1 follows when shown";
    QImage target = canvas(100, 100);
    QPainter painter(&target);
    EXPECT_EQ(ImageToScreen(1, painter, 0, 0, 12), 1);
    EXPECT_EQ(GetSourceParam(1, 1), 3);
    EXPECT_EQ(RotateBM(0, 2), 1);
    // After the turn, thumbnail 1's two sizes swap: 20 and 72.
    EXPECT_EQ(GetNParam(1, 0), 480 / 24);
    EXPECT_EQ(GetNParam(1, 1), 72);
    // A second argument of 7 is refused with 0; the refreshed thumbnail still shows the earlier
    // turn.
    EXPECT_EQ(RotateBM(0, 7), 0);
    EXPECT_EQ(NIRefresh(1), 1);
    EXPECT_EQ(GetNParam(1, 0), 480 / 24) << "a rebuilt thumbnail comes in the current turn";
}

TEST_F(PageViewTest, FaxSheetImagesTurnHalfInPlace) {
    ASSERT_EQ(processPageList().addViewerPages({fixtures::randomPage(kFaxWidth, 200, 9, 20)}), 1);
    const QImage before = GetNImage(-1);  // no thumbnail: a null handle
    EXPECT_TRUE(before.isNull());
    // A deep copy, so the turns below cannot reach the pixels compared against.
    const QImage first = processRenderer().viewerImage(0).copy();
    // One viewer page of 200 rows gives an image 40 rows high; the pixel checks below show it is
    // 352 wide.
    EXPECT_EQ(ShImageHeight(0), 40);
    RotateFSheet();
    const QImage turned = processRenderer().viewerImage(0);
    // A half turn maps (x, y) to (351 − x, 39 − y), so (100, 7) comes from (251, 32).
    EXPECT_EQ(turned.pixel(0, 0), first.pixel(351, 39));
    EXPECT_EQ(turned.pixel(100, 7), first.pixel(251, 32));
    RotateFSheet();
    // Two half turns give back the first image exactly.
    EXPECT_EQ(processRenderer().viewerImage(0), first);
}

// Compares with a reference image in the tree, one grey level of tolerance; on a mismatch the
// actual image and a difference image go to the screenshots folder.
void expectLikeReference(const QImage& actual, const QString& name) {
    const QImage grey = actual.convertToFormat(QImage::Format_Grayscale8);
    const QString referencePath = QStringLiteral(PELMAR_REFERENCE_DIR "/") + name;
    // With PELMAR_UPDATE_REFERENCES set, the actual image becomes the new reference and nothing is
    // compared.
    if (qEnvironmentVariableIsSet("PELMAR_UPDATE_REFERENCES")) {
        QDir().mkpath(QStringLiteral(PELMAR_REFERENCE_DIR));
        ASSERT_TRUE(grey.save(referencePath));
        return;
    }
    const QImage reference(referencePath);
    ASSERT_FALSE(reference.isNull()) << referencePath.toStdString();
    const QImage expected = reference.convertToFormat(QImage::Format_Grayscale8);
    // Checked before the loop, which reads expected at every pixel of grey.
    ASSERT_EQ(grey.size(), expected.size()) << name.toStdString();
    QImage diff(grey.size(), QImage::Format_Grayscale8);
    diff.fill(0);
    int differing = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            // Compared as grey levels: 120 against 128 passes, 120 against 129 counts as differing
            // and is marked white in diff.
            const int d = std::abs(qGray(grey.pixel(x, y)) - qGray(expected.pixel(x, y)));
            // One ramp level is 8 grey steps apart.
            if (d > 8) {
                ++differing;
                diff.setPixel(x, y, 255);
            }
        }
    // Files are written only on a mismatch, so a passing run leaves no screenshots.
    if (differing) {
        grey.save(testing::screenshotPath(QStringLiteral("actual-") + name));
        diff.save(testing::screenshotPath(QStringLiteral("diff-") + name));
    }
    EXPECT_EQ(differing, 0) << name.toStdString();
}

TEST_F(PageViewTest, SampleLetterLooksLikeItsReferences) {
    const std::string letter = PELMAR_SAMPLES_DIR "/letter.tif";
    // The three results must be above zero, the page list's count, and 1; LastTiffDetail explains
    // a failure of the first.
    ASSERT_GT(TIFFToScreen(letter, 0), 0) << LastTiffDetail();
    ASSERT_EQ(TIFFToScreen(letter, 1), processPageList().pageCount());
    ASSERT_EQ(TIFFToScreen(letter, 100), 1);
    for (int zoom : {100, 50, 33, 25, 12}) {
        // The target is sized from GetSourceParam, but what is compared is GetBmImage, the
        // rendered view at each zoom.
        QImage target(GetSourceParam(0, 2), GetSourceParam(0, 3), QImage::Format_RGB32);
        QPainter painter(&target);
        ASSERT_EQ(ImageToScreen(0, painter, 0, 0, zoom), 1);
        expectLikeReference(GetBmImage(), QStringLiteral("letter-zoom%1.png").arg(zoom));
    }
    expectLikeReference(processRenderer().viewerImage(0), QStringLiteral("letter-viewer.png"));
    expectLikeReference(GetNImage(0), QStringLiteral("letter-thumbnail.png"));
    expectLikeReference(processRenderer().preview(), QStringLiteral("letter-preview.png"));
    // The comparison converts to grey anyway, so the preview's own format is checked separately.
    EXPECT_EQ(processRenderer().preview().format(), QImage::Format_Grayscale8);
}

}  // namespace
}  // namespace pelmar::imaging::ui
