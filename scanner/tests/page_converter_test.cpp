/*
 * Tests PageConverter, which is created from a FrameLayout and ConversionOptions, fed raw scanner
 * bytes in pieces, then finished to hand over a bilevel page on the fax grid of kFaxWidth columns.
 * The helpers build 8-bit grey or 1-bit frames from a per-pixel function, drive the
 * create–feed–finish–takePage sequence, and measure the result by counting black pixels or finding
 * colour changes along a row. The expected numbers follow from mapping the source resolution onto
 * 204 dpi across and 196 dpi down.
 */
#include "pelmar/scanner/page_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pelmar::scanner {
namespace {

using imaging::kFaxWidth;
using imaging::PageImage;

// The layout as a scanner would announce it, together with the bytes it would then send.
struct Frame {
    FrameLayout layout;
    std::vector<uint8_t> bytes;
};

// A grey 8-bit frame whose pixel (x, y) is `value(x, y)`; each line padded with `padding`
// bytes of 0 (black), which must never reach the page.
template <typename F>
Frame greyFrame(long width, long lines, double xDpi, double yDpi, F value, long padding = 0) {
    Frame f;
    // The layout is given in order as format, depth, width in pixels, bytes per line, line count,
    // and horizontal and vertical resolution.
    f.layout = {PixelFormat::Gray, 8, width, width + padding, lines, xDpi, yDpi};
    for (long y = 0; y < lines; ++y) {
        for (long x = 0; x < width; ++x)
            f.bytes.push_back(static_cast<uint8_t>(value(x, y)));
        // Padding follows each line's pixels, which makes bytes per line larger than the width.
        f.bytes.insert(f.bytes.end(), static_cast<size_t>(padding), 0);
    }
    return f;
}

// A 1-bit grey frame in SANE's sense: a set bit is black.
template <typename F>
Frame lineartFrame(long width, long lines, double dpi, F black) {
    Frame f;
    // Bits are rounded up to whole bytes per line; for example 1200 pixels give 150 bytes and 10
    // pixels give 2.
    const long bpl = (width + 7) / 8;
    f.layout = {PixelFormat::Gray, 1, width, bpl, lines, dpi, dpi};
    f.bytes.assign(static_cast<size_t>(bpl * lines), 0);
    for (long y = 0; y < lines; ++y)
        for (long x = 0; x < width; ++x)
            if (black(x, y))
                f.bytes[static_cast<size_t>(y * bpl + x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    return f;
}

// With piece 0 all bytes go in one call. Otherwise they go in chunks of piece bytes, with a
// shorter last chunk. If create fails, the failure is recorded and an empty page is returned.
PageImage convert(const Frame& f, ConversionOptions options = {}, size_t piece = 0) {
    std::string error;
    auto c = PageConverter::create(f.layout, options, &error);
    EXPECT_TRUE(c) << error;
    if (!c)
        return {};
    std::span<const uint8_t> rest(f.bytes);
    while (!rest.empty()) {
        const size_t n = piece ? std::min(piece, rest.size()) : rest.size();
        EXPECT_TRUE(c->feed(rest.first(n)).ok());
        rest = rest.subspan(n);
    }
    EXPECT_TRUE(c->finish().ok());
    return c->takePage();
}

// Counts the non-white pixels of row y in columns [x0, x1).
int blackCount(const PageImage& p, int y, int x0 = 0, int x1 = kFaxWidth) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += !p.isWhite(x, y);
    return n;
}

// Columns where a row changes between black and white.
std::vector<int> edgesOfRow(const PageImage& p, int y) {
    std::vector<int> edges;
    // An edge at x means pixel x differs from pixel x − 1, so no edge is reported at column 0.
    for (int x = 1; x < p.width; ++x)
        if (p.isWhite(x, y) != p.isWhite(x - 1, y))
            edges.push_back(x);
    return edges;
}

// Expected sizes come from scaling onto 204 × 196 dpi. For example, 400 columns at 100 dpi become
// 816, centred as (1728 − 816) / 2 = 456 to 1272, and 100 lines at 98 dpi become 200 rows. The
// 1700 columns at 200 dpi become 1734, so 3 are cropped on each side. The hand-scanner case gives
// 866 × 204 / 200 ≈ 883 columns starting at 422, and 49 rows. When the width is scaled down to
// fit, the rows are expected to stay at 100.
TEST(PageConverter, SizesFollowTheResolutionAndTheFaxWidth) {
    struct Case {
        const char* what;
        long width, lines;
        double xDpi, yDpi;
        int left, right, rows;  // black columns [left, right)
    } cases[] = {
        {"fax resolution: one to one", 1728, 196, 204, 196, 0, 1728, 196},
        {"double resolution: halved", 3456, 392, 408, 392, 0, 1728, 196},
        {"100 dpi across: centred", 400, 100, 100, 98, 456, 1272, 200},
        {"a little wider: cropped evenly", 1700, 200, 200, 200, 0, 1728, 196},
        {"much wider: scaled to fit", 2400, 100, 204, 196, 0, 1728, 100},
        {"hand scanner 11 cm at 200 dpi", 866, 50, 200, 200, 422, 1305, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageImage page =
            convert(greyFrame(c.width, c.lines, c.xDpi, c.yDpi, [](long, long) { return 0; }));
        ASSERT_EQ(page.width, kFaxWidth);
        // The height may differ from the expected value by one row through rounding.
        EXPECT_NEAR(page.height, c.rows, 1);
        for (int y : {0, page.height - 1}) {
            // The count over the whole row equals the count inside [left, right), which proves
            // that the margins are white.
            EXPECT_EQ(blackCount(page, y), c.right - c.left) << "row " << y;
            EXPECT_EQ(blackCount(page, y, c.left, c.right), c.right - c.left) << "row " << y;
        }
    }
}

// At 300 dpi a 10 mm square is 118.1 pixels. The 200 × 60 mm frame is 2362 × 709 pixels, which
// becomes 1606 fax columns starting at column 61.
TEST(PageConverter, GridEdgesLandWhereTheMillimetresSay) {
    // 10 mm squares at 300 dpi, grey and lineart: an edge every 80.3 columns and 77.2 rows.
    const double dpi = 300, square = 10 / 25.4 * dpi;
    auto black = [&](long x, long y) {
        // A checkerboard whose top-left square is black.
        return (static_cast<long>(x / square) + static_cast<long>(y / square)) % 2 == 0;
    };
    const long width = std::lround(200 / 25.4 * dpi), lines = std::lround(60 / 25.4 * dpi);
    const Frame grey =
        greyFrame(width, lines, dpi, dpi, [&](long x, long y) { return black(x, y) ? 0 : 255; });
    const Frame lineart = lineartFrame(width, lines, dpi, black);
    for (const Frame* f : {&grey, &lineart}) {
        SCOPED_TRACE(f->layout.depth);
        const PageImage page = convert(*f);
        // Black wins in lineart: a black square may grow by part of a pixel on its far side.
        const double slack = f->layout.depth == 1 ? 1.5 : 1.0;
        // Centred the same way as the converter: half of the columns left over after scaling the
        // width to 204 dpi.
        const int left = (kFaxWidth - static_cast<int>(std::lround(width * 204 / dpi))) / 2;
        const std::vector<int> edges = edgesOfRow(page, 5);
        // The twentieth square of row 5 is white and meets the white margin, so no edge closes the
        // row.
        ASSERT_EQ(edges.size(), 20u);  // into the first square, then between all 20
        for (size_t k = 0; k < edges.size(); ++k)
            EXPECT_NEAR(edges[k], left + k * 10 / 25.4 * 204, slack) << "edge " << k;
        int edgeRows = 0;
        for (int y = 1; y < page.height; ++y)
            if (page.isWhite(left + 5, y) != page.isWhite(left + 5, y - 1)) {
                ++edgeRows;
                EXPECT_NEAR(y, edgeRows * 10 / 25.4 * 196, slack);
            }
        EXPECT_EQ(edgeRows, 5);
    }
}

// The 1200 columns at 600 dpi become 408 fax columns, starting at column 660. Each group of six
// source columns (2.04 fax columns) holds one black line, and 200 black pixels are expected, one
// per line.
TEST(PageConverter, LineartIsInvertedAndBlackWinsOverThinLines) {
    // One black column in six at 600 dpi: a third of a fax pixel wide. Averaged it would fade
    // below the threshold; from a lineart scan it must stay.
    const Frame f = lineartFrame(1200, 60, 600, [](long x, long) { return x % 6 == 0; });
    const PageImage page = convert(f);
    const int left = (kFaxWidth - 408) / 2;
    EXPECT_EQ(blackCount(page, 3, left, left + 408), 200);
    EXPECT_EQ(blackCount(page, 3), 200) << "the margins stay white";
    // All bits clear is white paper.
    const PageImage white = convert(lineartFrame(1728, 10, 204, [](long, long) { return false; }));
    EXPECT_EQ(blackCount(white, 0), 0);
}

TEST(PageConverter, PaddingPiecesAndSampleFormatsDoNotChangeThePage) {
    // Three grey levels, 0, 120 and 240, in blocks of 37 columns by 11 rows.
    auto value = [](long x, long y) { return ((x / 37 + y / 11) % 3) * 120; };
    const Frame plain = greyFrame(1728, 40, 204, 196, value);
    const Frame padded = greyFrame(1728, 40, 204, 196, value, 5);
    const PageImage expected = convert(plain);
    // Five bytes of black padding on each line must be skipped.
    EXPECT_TRUE(convert(padded).samePixels(expected)) << "bytes_per_line padding leaked";
    // Feeding one byte at a time must produce the same page as feeding everything at once.
    EXPECT_TRUE(convert(padded, {}, 1).samePixels(expected)) << "byte-by-byte reading differs";
    // A 4097-byte piece does not line up with the 1733-byte padded lines, so lines are split
    // across feed calls.
    EXPECT_TRUE(convert(padded, {}, 4097).samePixels(expected));

    // The same picture as 16-bit grey and as colour.
    Frame wide = plain, colour = plain;
    wide.layout.depth = 16;
    // 16-bit samples double the bytes per line; the 3 × 8-bit samples of colour triple it.
    wide.layout.bytesPerLine *= 2;
    wide.bytes.clear();
    colour.layout.format = PixelFormat::Rgb;
    colour.layout.bytesPerLine *= 3;
    colour.bytes.clear();
    for (uint8_t v : plain.bytes) {
        // Multiplying by 257 stretches 0–255 exactly onto 0–65535 (255 × 257 = 65535).
        const uint16_t w = static_cast<uint16_t>(v * 257);
        // The two bytes are copied as they lie in memory, which is the machine's own byte order.
        wide.bytes.insert(wide.bytes.end(), reinterpret_cast<const uint8_t*>(&w),
                          reinterpret_cast<const uint8_t*>(&w) + 2);
        // Equal red, green and blue samples carry the same brightness as the grey value.
        colour.bytes.insert(colour.bytes.end(), {v, v, v});
    }
    EXPECT_TRUE(convert(wide).samePixels(expected));
    EXPECT_TRUE(convert(colour).samePixels(expected));
}

TEST(PageConverter, ColourByLuminanceAndGreyByThresholdOrDiffusion) {
    Frame colour;
    // Two colour pixels at 102 × 98 dpi become 4 fax columns and 2 rows, centred at columns 862 to
    // 865.
    colour.layout = {PixelFormat::Rgb, 8, 2, 6, 1, 102, 98};
    // Red covers columns 862 and 863 and yellow covers 864 and 865; the checks look at 862 and at
    // 865.
    colour.bytes = {255, 0, 0, 255, 255, 0};  // red is dark, yellow is light
    const PageImage page = convert(colour);
    EXPECT_FALSE(page.isWhite(kFaxWidth / 2 - 2, 0));
    EXPECT_TRUE(page.isWhite(kFaxWidth / 2 + 1, 0));

    const Frame mid = greyFrame(1728, 100, 204, 196, [](long, long) { return 128; });
    int thresholded = 0, diffused = 0;
    // The options are the threshold and the halftone method. With a threshold of 128, a flat 128
    // grey gives no black, so black requires a value below the threshold.
    const PageImage flat = convert(mid, {128, Halftone::Threshold});
    const PageImage dots = convert(mid, {128, Halftone::ErrorDiffusion});
    for (int y = 0; y < 100; ++y) {
        thresholded += blackCount(flat, y);
        diffused += blackCount(dots, y);
    }
    EXPECT_EQ(thresholded, 0);
    // Error diffusion of a middle grey should make about half of the pixels black, within 2 %.
    EXPECT_NEAR(diffused / (1728.0 * 100), 0.5, 0.02);
    const PageImage darker = convert(mid, {129, Halftone::Threshold});
    EXPECT_EQ(blackCount(darker, 50), 1728) << "the threshold setting is used";
}

// Every layout must be refused by create with a non-empty error.
TEST(PageConverter, NonsenseFromTheScannerIsRefused) {
    struct Case {
        const char* what;
        FrameLayout layout;
    } cases[] = {
        {"zero width", {PixelFormat::Gray, 8, 0, 0, 10, 200, 200}},
        {"huge width", {PixelFormat::Gray, 8, 1L << 30, 1L << 30, 10, 200, 200}},
        {"line shorter than its pixels", {PixelFormat::Gray, 8, 100, 99, 10, 200, 200}},
        {"colour line shorter than its pixels", {PixelFormat::Rgb, 8, 100, 299, 10, 200, 200}},
        {"huge line", {PixelFormat::Gray, 8, 100, 1L << 30, 10, 200, 200}},
        {"no lines", {PixelFormat::Gray, 8, 100, 100, 0, 200, 200}},
        {"negative lines", {PixelFormat::Gray, 8, 100, 100, -5, 200, 200}},
        {"12-bit samples", {PixelFormat::Gray, 12, 100, 150, 10, 200, 200}},
        {"no resolution", {PixelFormat::Gray, 8, 100, 100, 10, 0, 200}},
        {"absurd resolution", {PixelFormat::Gray, 8, 100, 100, 10, 200, 1e9}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(PageConverter::create(c.layout, {}, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The layout announces 2 lines, so a third line fails. For the second converter, finish after 1 of
// 5 lines succeeds, but any feed after finish fails.
TEST(PageConverter, MoreLinesThanAnnouncedOrDataAfterTheEndFail) {
    std::string error;
    auto c = PageConverter::create({PixelFormat::Gray, 8, 10, 10, 2, 200, 200}, {}, &error);
    ASSERT_TRUE(c);
    const std::vector<uint8_t> line(10, 0);
    EXPECT_TRUE(c->feed(line).ok());
    EXPECT_TRUE(c->feed(line).ok());
    EXPECT_FALSE(c->feed(line).ok());

    auto d = PageConverter::create({PixelFormat::Gray, 8, 10, 10, 5, 200, 200}, {}, &error);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->feed(line).ok());
    EXPECT_TRUE(d->finish().ok());
    EXPECT_FALSE(d->feed(line).ok());
}

// A line count of −1 means the length is unknown. The third option, 100, caps the page at 100
// rows; each 200-dpi line gives 196/200 of a row, so about 100 × 200 / 196 ≈ 102 lines fill it.
TEST(PageConverter, UnknownLengthReadsToTheEndUpToTheRowLimit) {
    std::string error;
    auto c = PageConverter::create({PixelFormat::Gray, 8, 866, 866, -1, 200, 200},
                                   {128, Halftone::Threshold, 100}, &error);
    ASSERT_TRUE(c);
    const std::vector<uint8_t> line(866, 0);
    int fed = 0;
    // The loop stops once the converter reports that it is full; the 1000-line limit only guards
    // against a converter that never does.
    while (!c->full() && fed < 1000) {
        ASSERT_TRUE(c->feed(line).ok());
        ++fed;
    }
    EXPECT_TRUE(c->full());
    EXPECT_NEAR(fed, 100 * 200 / 196.0, 2);
    // Data after the row limit is accepted and dropped.
    EXPECT_TRUE(c->feed(line).ok()) << "data past the limit is dropped, not an error";
    c->finish();
    EXPECT_EQ(c->takePage().height, 100);
}

}  // namespace
}  // namespace pelmar::scanner
