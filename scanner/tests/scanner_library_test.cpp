// The scanning library against SANE's test driver, with scanimage (sane-utils) as the peer.
#include <gtest/gtest.h>

#include <cmath>

#include "pelmar/scanner/sane_scanner.h"
#include "pelmar/testing/scoped_env.h"
#include "sane_fixture.h"

namespace fs = std::filesystem;

namespace pelmar::scanner::testing {
namespace {

using imaging::kFaxWidth;
using imaging::PageImage;

// Columns where row y changes between black and white.
std::vector<int> edgesAcross(const PageImage& p, int y) {
    std::vector<int> e;
    for (int x = 1; x < p.width; ++x)
        if (p.isWhite(x, y) != p.isWhite(x - 1, y))
            e.push_back(x);
    return e;
}

// Rows where column x changes between black and white.
std::vector<int> edgesDown(const PageImage& p, int x) {
    std::vector<int> e;
    for (int y = 1; y < p.height; ++y)
        if (p.isWhite(x, y) != p.isWhite(x, y - 1))
            e.push_back(y);
    return e;
}

// The grid at 8 and at 1 bit against scanimage's picture of the same device and area, both
// mapped to the fax grid: every edge within a pixel (and a half where black wins).
TEST(SaneLibrary, GridMatchesScanimageAtBothDepths) {
    // The extra test.conf line makes the test driver draw its grid picture.
    SaneFixture f(1, "test-picture \"Grid\"\n");
    // The same environment is set in this process, so the library's SANE calls read the private
    // configuration; the variables stay set until they are deleted at the end.
    std::vector<pelmar::testing::ScopedEnv*> env;
    for (const auto& [k, v] : f.environment())
        env.push_back(new pelmar::testing::ScopedEnv(k.c_str(), v));
    for (int depth : {8, 1}) {
        SCOPED_TRACE(depth);
        ScanRequest request;
        request.deviceName = "test:0";
        // Exactly one fax line wide: 1728 columns at 204 dpi is 215.15 mm.
        request.widthMm = 1728 / 204.0 * 25.4;
        request.lengthMm = 100;
        request.depth = depth;
        PageImage page;
        ScanControl control;
        {
            // The session ends at the closing brace, before scanimage opens the same device.
            SaneSession session;
            const ScanOutcome outcome = scanOnePage(session, request, control, &page);
            ASSERT_TRUE(outcome.ok()) << outcome.detail;
        }
        const fs::path pnm = f.home() / "peer.pnm";
        const RunResult peer =
            f.run({"/usr/bin/scanimage", "-d", "test:0", "--mode", "Gray", "--depth",
                   std::to_string(depth), "--resolution", "200", "-l", "0", "-t", "0", "-x", "216",
                   "-y", "100", "-o", pnm.string()});
        ASSERT_EQ(peer.code, 0) << peer.err;
        const Grey grey = readPnm(pnm);
        ASSERT_GT(grey.width, 0);
        // Factors that map the peer's 200-dpi pixels onto the fax grid.
        const double sx = 204.0 / 200, sy = 196.0 / 200;
        // The peer's width is scaled to 204 dpi and centred, as the converter does.
        const int left = (kFaxWidth - static_cast<int>(std::lround(grey.width * sx))) / 2;
        const double slack = depth == 1 ? 1.5 : 1.0;

        std::vector<double> expectedAcross, expectedDown;
        // Each change in the peer's row 5 becomes an expected column on the fax grid.
        for (int x = 1; x < grey.width; ++x)
            if (grey.dark(x, 5) != grey.dark(x - 1, 5))
                expectedAcross.push_back(x * sx + left);
        for (int y = 1; y < grey.height; ++y)
            if (grey.dark(5, y) != grey.dark(5, y - 1))
                expectedDown.push_back(y * sy);
        const std::vector<int> across = edgesAcross(page, 5);
        // Column 5 of the page is used only when it lies right of the left margin; otherwise the
        // column five past the margin is used.
        const std::vector<int> down = edgesDown(page, 5 - left > 0 ? 5 : left + 5);
        // Edges inside the page only (the crop drops the outermost few columns).
        std::vector<double> inside;
        // Expected edges at or beyond the page's outer columns are dropped, since the page cannot
        // show them.
        for (double e : expectedAcross)
            if (e > 1 && e < kFaxWidth - 1)
                inside.push_back(e);
        ASSERT_EQ(across.size(), inside.size());
        for (size_t k = 0; k < across.size(); ++k)
            EXPECT_NEAR(across[k], inside[k], slack) << "column edge " << k;
        ASSERT_EQ(down.size(), expectedDown.size());
        for (size_t k = 0; k < down.size(); ++k)
            EXPECT_NEAR(down[k], expectedDown[k], slack) << "row edge " << k;
        // 10 mm squares: 80.3 columns and 77.2 rows apart.
        ASSERT_GE(across.size(), 10u);
        // across[1] to across[9] span eight squares, so they should lie 8 × 80.3 columns apart.
        EXPECT_NEAR(across[9] - across[1], 8 * 10 / 25.4 * 204, 2 * slack);
        ASSERT_GE(down.size(), 5u);
        // down[0] to down[4] span four squares, so they should lie 4 × 77.2 rows apart.
        EXPECT_NEAR(down[4] - down[0], 4 * 10 / 25.4 * 196, 2 * slack);
    }
    for (auto* e : env)
        delete e;
}

}  // namespace
}  // namespace pelmar::scanner::testing
