/*
 * Turns a 1-bit page into grey by counting the white pixels in each square block of the page and
 * mapping the count to a grey byte. blockSide gives the block size, and reductionLevel followed by
 * previewGrey turns the count into a byte. reduceToGrey does the counting. The zoom, thumbnail,
 * viewer and preview functions each pick a rule and a target size; the last three first scale the
 * page to fax width. previewOf can then enlarge the result by repeating pixels.
 */
#include "pelmar/imaging/grey_reduction.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "pelmar/imaging/page_transform.h"

namespace pelmar::imaging {
namespace {

// The page as 1728 pixels wide, without a copy when it already is.
template <typename Use>
GreyImage atFaxWidth(const PageImage& page, Use use) {
    if (page.width == kFaxWidth || page.empty())
        return use(page);
    return use(scaleToFaxWidth(page));
}

}  // namespace

// An unrecognised rule gives a block of 1.
int blockSide(Reduction rule) {
    switch (rule) {
        case Reduction::Zoom50:
            return 2;
        case Reduction::Zoom33:
            return 3;
        case Reduction::Zoom25:
            return 4;
        case Reduction::Zoom12:
            return 8;
        case Reduction::Viewer:
            return 5;
        case Reduction::Thumbnail:
            return 24;
        case Reduction::Preview:
            return 16;
    }
    return 1;
}

// Maps a white-pixel count to a level that previewGrey clamps to 0–31. For example, Zoom50 with 3
// white pixels gives 24, Viewer with 22 gives 28, and Thumbnail with 540 gives 30.
int reductionLevel(Reduction rule, int n) {
    switch (rule) {
        case Reduction::Zoom50:
            return 8 * n;
        case Reduction::Zoom33:
            return 3 * n;
        case Reduction::Zoom25:
            return 2 * n;
        case Reduction::Zoom12:
            return n / 2;
        case Reduction::Viewer:
            return n >= 21 && n <= 24 ? n + 6 : n;
        case Reduction::Thumbnail:
            return std::min(31, n / 18);
        case Reduction::Preview:
            return n / 8;
    }
    return 31;
}

uint8_t reducedGrey(Reduction rule, int whitePixels) {
    const int side = blockSide(rule);
    // A block that is entirely white is always 0xFF, whatever the rule's level would give.
    if (whitePixels >= side * side)
        return 0xFF;
    return previewGrey(reductionLevel(rule, whitePixels));
}

// Levels 2–29 give 8 to 224 in steps of 8, level 30 gives 0xF0 and level 31 gives 0xFF; values
// outside 0–31 are clamped first.
uint8_t previewGrey(int level) {
    level = std::clamp(level, 0, 31);
    if (level == 0)
        return 0x00;
    if (level == 1)
        return 0x01;
    if (level <= 29)
        return static_cast<uint8_t>(8 * (level - 1));
    return level == 30 ? 0xF0 : 0xFF;
}

GreyImage reduceToGrey(const PageImage& page, Reduction rule, int width, int height) {
    // A zero or negative target size gives an empty image without reading the page.
    GreyImage out = GreyImage::filled(std::max(width, 0), std::max(height, 0));
    if (out.empty())
        return out;
    const int side = blockSide(rule);
    // Bytes per packed source row, rounded up; 0 for an empty page, which makes every block count
    // as white.
    const size_t pageBytes = page.empty() ? 0 : static_cast<size_t>(page.width + 7) / 8;
    // One source row with white beyond the page's last pixel, long enough for a 4-byte window
    // at every block of the target row.
    const size_t windowBytes = static_cast<size_t>(width) * side / 8 + 8;
    // Bytes past pageBytes are never overwritten, so they stay 0xFF and blocks reaching past the
    // page's right edge count as white.
    std::vector<uint8_t> row(std::max(windowBytes, pageBytes + 8), 0xFF);
    std::vector<int> white(static_cast<size_t>(width));
    // Level per count, computed once.
    std::vector<uint8_t> grey(static_cast<size_t>(side * side + 1));
    for (int n = 0; n <= side * side; ++n)
        grey[static_cast<size_t>(n)] = reducedGrey(rule, n);

    for (int ty = 0; ty < height; ++ty) {
        std::fill(white.begin(), white.end(), 0);
        for (int dy = 0; dy < side; ++dy) {
            const int y = ty * side + dy;
            // A source row below the page, or any row of an empty page, adds side white pixels to
            // every block.
            if (y >= page.height || pageBytes == 0) {
                for (int& count : white)
                    count += side;
                continue;
            }
            std::copy(page.row(y), page.row(y) + pageBytes, row.begin());
            // Sets the padding bits of the last byte to white. For example, a width of 1730 leaves
            // 2 bits used, so the mask is 0x3F.
            if (page.width % 8)
                row[pageBytes - 1] |= static_cast<uint8_t>(0xFF >> (page.width % 8));
            const uint8_t* bytes = row.data();
            for (int tx = 0; tx < width; ++tx) {
                const size_t bit = static_cast<size_t>(tx) * side;
                const uint8_t* at = bytes + bit / 8;
                const uint32_t window = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 |
                                        uint32_t{at[2]} << 8 | uint32_t{at[3]};
                // Takes side bits starting bit % 8 bits into the window. The shift is at most 7
                // and side is at most 24, so the block always fits in 32 bits. For example, side 5
                // and tx 3 give bit 15: byte 1, shifted left 7, top 5 bits kept.
                const uint32_t block = (window << (bit % 8)) >> (32 - side);
                white[static_cast<size_t>(tx)] += std::popcount(block);
            }
        }
        uint8_t* out_row = out.row(ty);
        for (int tx = 0; tx < width; ++tx)
            out_row[tx] = grey[static_cast<size_t>(white[static_cast<size_t>(tx)])];
    }
    return out;
}

// Only zooms of 50, 33, 25 and 12 are supported; any other value returns an empty image.
GreyImage zoomViewOf(const PageImage& page, int zoom) {
    Reduction rule;
    switch (zoom) {
        case 50:
            rule = Reduction::Zoom50;
            break;
        case 33:
            rule = Reduction::Zoom33;
            break;
        case 25:
            rule = Reduction::Zoom25;
            break;
        case 12:
            rule = Reduction::Zoom12;
            break;
        default:
            return {};
    }
    const int side = blockSide(rule);
    // Each target dimension is the page dimension divided by the block side, rounded down but at
    // least 1.
    return reduceToGrey(page, rule, std::max(1, page.width / side),
                        std::max(1, page.height / side));
}

GreyImage thumbnailOf(const PageImage& page) {
    return atFaxWidth(page, [](const PageImage& p) {
        return reduceToGrey(p, Reduction::Thumbnail, kThumbnailWidth,
                            std::max(1, p.height / kThumbnailRowsPer));
    });
}

GreyImage viewerImageOf(const PageImage& page) {
    return atFaxWidth(page, [](const PageImage& p) {
        return reduceToGrey(p, Reduction::Viewer, kViewerWidth,
                            std::max(1, p.height / kViewerRowsPer));
    });
}

GreyImage previewOf(const PageImage& page, int scale) {
    scale = std::max(1, scale);
    GreyImage small = atFaxWidth(page, [](const PageImage& p) {
        return reduceToGrey(p, Reduction::Preview, kPreviewColumns,
                            std::min(std::max(1, p.height / 16), kPreviewMaxRows));
    });
    if (scale == 1)
        return small;
    // Each small pixel becomes a scale × scale square of the same grey.
    GreyImage large = GreyImage::filled(small.width * scale, small.height * scale);
    for (int y = 0; y < large.height; ++y) {
        const uint8_t* in = small.row(y / scale);
        uint8_t* out = large.row(y);
        for (int x = 0; x < large.width; ++x)
            out[x] = in[x / scale];
    }
    return large;
}

}  // namespace pelmar::imaging
