// Reducing bilevel pages to grey for the screen: each target pixel covers a square block of
// page pixels, the white pixels in it are counted, an all-white block stays white and any
// other count maps to a level of the 32-step grey ramp by the rule of the image's kind.
#pragma once

#include <cstdint>

#include "pelmar/imaging/grey_image.h"
#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging {

enum class Reduction {
    Zoom50,     // 2 × 2 blocks, level 8 n
    Zoom33,     // 3 × 3, 3 n
    Zoom25,     // 4 × 4, 2 n
    Zoom12,     // 8 × 8, n / 2
    Viewer,     // 5 × 5, n (n + 6 for 21 … 24)
    Thumbnail,  // 24 × 24, n / 18 (at most 31)
    Preview,    // 16 × 16, n / 8
};

int blockSide(Reduction rule);
// The ramp level (0–31) for n white pixels of a block that is not all white.
int reductionLevel(Reduction rule, int whitePixels);
// The grey of a block with n white pixels: 0xFF when the whole block is white.
uint8_t reducedGrey(Reduction rule, int whitePixels);

// The 32-step grey ramp of a true-colour display: 0x00, 0x01, 8 × (level − 1) for levels
// 2 to 29, 0xF0 and 0xFF.
uint8_t previewGrey(int level);

// Reduces a page to width × height grey pixels by the rule; target pixel (x, y) covers the
// block at (x · side, y · side), and pixels of a block beyond the page count as white.
GreyImage reduceToGrey(const PageImage& page, Reduction rule, int width, int height);

// The zoom view of a page at zoom 50, 33, 25 or 12: (width / side) × (height / side), at
// least 1 × 1. Other zooms give an empty image.
GreyImage zoomViewOf(const PageImage& page, int zoom);

inline constexpr int kThumbnailWidth = 72;
inline constexpr int kThumbnailRowsPer = 24;
inline constexpr int kViewerWidth = 352;
inline constexpr int kViewerRowsPer = 5;
inline constexpr int kPreviewColumns = 108;
inline constexpr int kPreviewMaxRows = 135;

// The images of a page at the fax width (wider or narrower pages are first stretched to 1728
// pixels, black winning): thumbnail 72 × max(1, h / 24), viewer image 352 × max(1, h / 5),
// preview (108 × min(max(1, h / 16), 135)) pixels, each pixel repeated scale × scale times
// (scale = screen dots per inch / 96, at least 1).
GreyImage thumbnailOf(const PageImage& page);
GreyImage viewerImageOf(const PageImage& page);
GreyImage previewOf(const PageImage& page, int scale);

}  // namespace pelmar::imaging
