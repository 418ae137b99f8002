/*
 * Builds deterministic bilevel test pages: random runs, a pixel checkerboard, lines of blocky
 * letters, a laid-out letter, blank pages and a dithered gradient. Every random choice comes from
 * an mt19937 seeded by the caller or by a constant, so the same arguments always give the same
 * pixels. Letters are 5 × 7 bit patterns from glyphRow, which drawGlyph scales and paints.
 * drawTextLine places them as words between two margins, and the page builders call it for each
 * line. Pages start filled and get ink only through paintBlackRun and setPixel(…, false).
 */
#include "page_fixtures.h"

#include <algorithm>
#include <random>

namespace pelmar::imaging::fixtures {
namespace {

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
constexpr int kScaleX = 3;  // 15 × 28 pixel letters on a 204 × 196 dpi page: about 11 pt
constexpr int kScaleY = 4;
// 15 pixels of letter plus 3 pixels of space.
constexpr int kAdvance = 18;
// 28 pixels of letter plus 8 rows of leading.
constexpr int kLinePitch = 36;

// A letter-like glyph: a few vertical and horizontal strokes picked by the character code.
uint8_t glyphRow(uint32_t letter, int row) {
    // The multiply scatters the letter code into h, so neighbouring codes get different sets of
    // strokes. The same letter always gives the same glyph.
    uint32_t h = letter * 2654435761u;
    uint8_t bits = 0;
    if (h & 1)
        bits |= 0x10;  // left stem
    if (h & 2)
        bits |= 0x01;  // right stem
    if ((h & 4) && (row == 0 || row == kGlyphRows - 1))
        bits |= 0x1F;  // top or bottom bar
    if ((h & 8) && row == kGlyphRows / 2)
        bits |= 0x1F;  // middle bar
    if ((h & 16) && row >= 2)
        bits |= 0x04;  // middle stem
    // Adds a short bar on one row, picked by the bits of h above bit 7.
    if ((h & 32) && row == static_cast<int>((h >> 8) % kGlyphRows))
        bits |= 0x0E;
    // A row with no strokes gets a short bar, so every row of every glyph has some ink.
    if (bits == 0)
        bits = 0x0E;
    return bits;
}

void drawGlyph(PageImage& page, int x0, int y0, uint32_t letter) {
    for (int gy = 0; gy < kGlyphRows; ++gy) {
        uint8_t bits = glyphRow(letter, gy);
        for (int gx = 0; gx < kGlyphColumns; ++gx) {
            // Column 0 reads bit 4 (0x10), so the left stem is drawn at the left.
            if (!((bits >> (kGlyphColumns - 1 - gx)) & 1))
                continue;
            for (int dy = 0; dy < kScaleY; ++dy) {
                int y = y0 + gy * kScaleY + dy;
                // Rows below the page are skipped, and a 3-pixel cell that would cross the right
                // edge is skipped whole, so painting stays inside the raster.
                if (y >= page.height)
                    continue;
                int x = x0 + gx * kScaleX;
                if (x + kScaleX > page.width)
                    continue;
                paintBlackRun(page.row(y), x, kScaleX);
            }
        }
    }
}

// Sets a line of words between the margins; word lengths and gaps from the generator.
void drawTextLine(PageImage& page, int y, int left, int right, std::mt19937& random) {
    int x = left;
    // Each word has 2 to 9 letters. A word is cut short at the right margin, and one advance of
    // space follows it.
    while (x + kAdvance <= right) {
        int letters = 2 + static_cast<int>(random() % 8);
        for (int i = 0; i < letters && x + kAdvance <= right; ++i, x += kAdvance)
            drawGlyph(page, x, y, random() % 52);
        x += kAdvance;
    }
}

}  // namespace

PageImage randomPage(int width, int height, uint32_t seed, int meanRun) {
    PageImage page = PageImage::filled(width, height);
    std::mt19937 random(seed);
    // Run lengths are uniform from 1 to 2 × meanRun. A meanRun of 0 gives runs of exactly 1 pixel.
    std::uniform_int_distribution<int> runLength(1, std::max(1, 2 * meanRun));
    for (int y = 0; y < height; ++y) {
        // The first colour of each row is random. The colours then alternate, and the last run is
        // cut to the width.
        bool white = random() & 1;
        for (int x = 0; x < width;) {
            int run = std::min(runLength(random), width - x);
            if (!white)
                paintBlackRun(page.row(y), x, run);
            x += run;
            white = !white;
        }
    }
    return page;
}

PageImage alternatingPage(int width, int height) {
    PageImage page = PageImage::filled(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = (y & 1); x < width; x += 2)
            page.setPixel(x, y, false);
    return page;
}

PageImage denseTextPage(int width, int height, uint32_t seed) {
    PageImage page = PageImage::filled(width, height);
    std::mt19937 random(seed);
    // One line every 36 rows from y = 40, while the line plus its pitch ends above height − 40.
    // For 240 rows that gives y = 40, 76, 112 and 148, since 184 + 36 = 220 is not below 200.
    for (int y = 40; y + kLinePitch < height - 40; y += kLinePitch)
        drawTextLine(page, y, 60, width - 60, random);
    return page;
}

PageImage businessLetterPage(int width, int height) {
    PageImage page = PageImage::filled(width, height);
    // The fixed seed makes every call draw the same letter.
    std::mt19937 random(7);
    // Letterhead bar and company name.
    for (int y = 80; y < 92; ++y)
        paintBlackRun(page.row(y), 120, width - 240);
    drawTextLine(page, 110, 120, 700, random);
    // Address block and date.
    for (int i = 0; i < 4; ++i)
        drawTextLine(page, 260 + i * kLinePitch, 120, 620, random);
    drawTextLine(page, 260, 1200, 1560, random);
    // Four paragraphs with ragged right edges.
    int y = 520;
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
        int lines = 4 + static_cast<int>(random() % 4);
        // Paragraphs stop 400 rows above the bottom, so the closing and signature below them still
        // fit on the page.
        for (int i = 0; i < lines && y < height - 400; ++i, y += kLinePitch)
            drawTextLine(page, y, 120, width - 120 - static_cast<int>(random() % 300), random);
        y += kLinePitch;
    }
    // Closing, signature scrawl and name.
    drawTextLine(page, y + 40, 120, 500, random);
    for (int x = 140; x < 560; ++x) {
        // The signature steps between 0, 20 and 40 rows below its base every 17 columns. It is 3
        // rows thick, clamped to the last row.
        int sy = y + 120 + static_cast<int>(20 * ((x / 17) % 3));
        for (int dy = 0; dy < 3; ++dy)
            page.setPixel(x, std::min(height - 1, sy + dy), false);
    }
    drawTextLine(page, y + 200, 120, 560, random);
    return page;
}

PageImage blankPage(int width, int height) {
    return PageImage::filled(width, height);
}

PageImage halftonePage(int width, int height) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    PageImage page = PageImage::filled(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The level grows from the top-left corner to the bottom-right corner.
            int level = (x * 8 / std::max(1, width) + y * 8 / std::max(1, height));  // 0 … 15
            // Each threshold from 0 to 15 appears once in the 4 × 4 table, so a level L inks L of
            // every 16 pixels. Level 0 leaves the pixels white.
            if (kBayer[y & 3][x & 3] < level)
                page.setPixel(x, y, false);
        }
    }
    return page;
}

}  // namespace pelmar::imaging::fixtures
