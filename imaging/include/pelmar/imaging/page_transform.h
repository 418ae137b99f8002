// Turning, flipping and stretching page images. Pixels a new raster has beyond the turned
// image (row padding) take the page's background byte.
#pragma once

#include "pelmar/imaging/orientation.h"
#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging {

PageImage rotateClockwise(const PageImage& image);
PageImage rotateCounterClockwise(const PageImage& image);
PageImage rotateHalf(const PageImage& image);
PageImage mirrorLeftRight(const PageImage& image);
PageImage mirrorTopBottom(const PageImage& image);
// Swaps rows and columns along the main diagonal, (x, y) -> (y, x), and along the other one,
// (x, y) -> (h − 1 − y, w − 1 − x). Turns are built from these on 8 × 8 bit blocks.
PageImage transpose(const PageImage& image);
PageImage antiTranspose(const PageImage& image);

// The image seen through a transform, in one go; the exact inverse transform restores it
// pixel for pixel.
PageImage applyOrientation(const PageImage& image, Orientation o);

// Stretches to the target size; a target pixel is black when any page pixel it covers is
// black (black wins), so thin lines survive reduction.
PageImage stretchBlackWins(const PageImage& image, int width, int height);

// A page brought to the fax width: height × 1728 / width rows (64-bit, rounded toward zero,
// at least 1).
PageImage scaleToFaxWidth(const PageImage& image);

}  // namespace pelmar::imaging
