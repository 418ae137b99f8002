// An 8-bit grey raster (0 black, 255 white), rows top to bottom, each row padded to a multiple
// of 4 bytes: the layout of a Format_Grayscale8 image, so a UI layer can wrap it without
// copying. Thumbnails, viewer images and previews are kept in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pelmar/imaging/orientation.h"

namespace pelmar::imaging {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // height × stride()

    static size_t strideFor(int width) { return (static_cast<size_t>(width) + 3) / 4 * 4; }
    size_t stride() const { return strideFor(width); }
    bool empty() const { return width <= 0 || height <= 0; }

    uint8_t* row(int y) { return bytes.data() + static_cast<size_t>(y) * stride(); }
    const uint8_t* row(int y) const { return bytes.data() + static_cast<size_t>(y) * stride(); }
    uint8_t pixel(int x, int y) const { return row(y)[x]; }

    static GreyImage filled(int width, int height, uint8_t fill = 0xFF) {
        GreyImage image;
        image.width = width;
        image.height = height;
        image.bytes.assign(strideFor(width) * static_cast<size_t>(height), fill);
        return image;
    }

    // Same size and the same visible pixels (row padding ignored).
    bool samePixels(const GreyImage& other) const;
};

// The image seen through a transform (one pass; grey images are small).
GreyImage applyOrientation(const GreyImage& image, Orientation o);

}  // namespace pelmar::imaging
