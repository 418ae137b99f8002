// A monochrome page raster: 1 bit per pixel, 1 = white, bit 7 of a byte is the leftmost pixel,
// rows top to bottom, each row padded to a multiple of 32 bits (the layout of a Format_Mono
// image with the colour table {black, white}, so a UI layer can wrap it without copying).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmar::imaging {

inline constexpr int kFaxWidth = 1728;
inline constexpr size_t kFaxStride = kFaxWidth / 8;

struct PageImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // height × stride()

    static size_t strideFor(int width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }
    size_t stride() const { return strideFor(width); }
    bool empty() const { return width <= 0 || height <= 0; }

    uint8_t* row(int y) { return bytes.data() + static_cast<size_t>(y) * stride(); }
    const uint8_t* row(int y) const { return bytes.data() + static_cast<size_t>(y) * stride(); }

    bool isWhite(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void setPixel(int x, int y, bool white) {
        uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        if (white)
            row(y)[x >> 3] |= mask;
        else
            row(y)[x >> 3] &= static_cast<uint8_t>(~mask);
    }

    // A raster of the given size filled with one byte (0xFF white). Sizes are the caller's
    // checked values; the product is taken in size_t.
    static PageImage filled(int width, int height, uint8_t fill = 0xFF) {
        PageImage image;
        image.width = width;
        image.height = height;
        image.bytes.assign(strideFor(width) * static_cast<size_t>(height), fill);
        return image;
    }

    // True when both images have the same size and the same visible pixels (row padding is
    // ignored).
    bool samePixels(const PageImage& other) const;
};

// Clears pixels [x, x + length) of one row to black.
inline void paintBlackRun(uint8_t* row, int x, int length) {
    if (length <= 0)
        return;
    const int end = x + length;
    const int firstByte = x >> 3;
    const int lastByte = (end - 1) >> 3;
    const uint8_t headMask = static_cast<uint8_t>(0xFF >> (x & 7));
    const uint8_t tailMask = static_cast<uint8_t>(0xFF00 >> (((end - 1) & 7) + 1));
    if (firstByte == lastByte) {
        row[firstByte] &= static_cast<uint8_t>(~(headMask & tailMask));
        return;
    }
    row[firstByte] &= static_cast<uint8_t>(~headMask);
    for (int i = firstByte + 1; i < lastByte; ++i)
        row[i] = 0;
    row[lastByte] &= static_cast<uint8_t>(~tailMask);
}

// The page's background byte: 0x00 when more of six sampled bytes are 0x00 than 0xFF, else
// 0xFF. Sample positions are clamped into the raster, so any size (1 row, 4 pixels) is safe.
uint8_t backgroundByte(const PageImage& image);

}  // namespace pelmar::imaging
