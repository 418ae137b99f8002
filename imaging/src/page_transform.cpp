/*
 * Rotates, mirrors and scales 1-bit page rasters whose rows are byte-padded with the leftmost
 * pixel in each byte's top bit, and in which a clear bit is black. transpose does the heavy work:
 * it gathers 8 × 8 bit blocks from eight source rows, turns each block in a register and scatters
 * the result to eight output rows. The quarter turns, the half turn and both diagonal flips are
 * built by combining transpose with mirrorLeftRight (reversed bytes and bits) and mirrorTopBottom
 * (copied rows), and applyOrientation picks one of these for a canonical orientation.
 * stretchBlackWins resamples so that any black source pixel blackens its target pixel, and
 * scaleToFaxWidth uses it to reach kFaxWidth while keeping the aspect ratio.
 */
#include "pelmar/imaging/page_transform.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelmar::imaging {
namespace {

// Transposes an 8 × 8 bit block held as eight bytes, the first row in the top byte and the
// leftmost pixel in each byte's top bit.
uint64_t transposeBlock(uint64_t x) {
    // Three delta swaps exchange the off-diagonal halves of every 2 × 2, then every 4 × 4, then
    // the whole 8 × 8 block; the mask marks the bits that trade places a fixed distance apart.
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// Swaps the nibbles, then the bit pairs, then the single bits, so 0x80 becomes 0x01 and 0xC0
// becomes 0x03.
uint8_t reverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// Source row y becomes output column y, so the output is image.height wide and image.width high;
// each band of eight source rows fills one byte column of the output.
PageImage transpose(const PageImage& image) {
    const uint8_t background = backgroundByte(image);
    PageImage out = PageImage::filled(image.height, image.width, background);
    const int sourceBytes = (image.width + 7) / 8;
    // Rounds up, so a height of 1100 gives 138 bands, and the last band reads its final four rows
    // from backgroundRow.
    const int bandCount = (image.height + 7) / 8;
    // Rows past the page read as background, which fills the padding bits of the new rows.
    const std::vector<uint8_t> backgroundRow(static_cast<size_t>(sourceBytes), background);
    for (int band = 0; band < bandCount; ++band) {
        const uint8_t* rows[8];
        for (int i = 0; i < 8; ++i) {
            const int y = band * 8 + i;
            rows[i] = y < image.height ? image.row(y) : backgroundRow.data();
        }
        for (int column = 0; column < sourceBytes; ++column) {
            uint64_t block = 0;
            for (int i = 0; i < 8; ++i)
                block = (block << 8) | rows[i][column];
            block = transposeBlock(block);
            const int firstRow = column * 8;
            // A source byte can hold fewer than eight real columns: with width 1730, byte 216
            // starts at column 1728 and gives only two output rows, so its padding bits are never
            // written out.
            const int rowsHere = std::min(8, image.width - firstRow);
            for (int j = 0; j < rowsHere; ++j)
                out.row(firstRow + j)[band] = static_cast<uint8_t>(block >> (56 - 8 * j));
        }
    }
    return out;
}

// Reverses the byte order and the bits of each byte, then shifts the row left by the padding width
// so the first pixel lands in the top bit of byte 0.
PageImage mirrorLeftRight(const PageImage& image) {
    const uint8_t background = backgroundByte(image);
    PageImage flipped = PageImage::filled(image.width, image.height, background);
    if (image.empty())
        return flipped;
    const int bytes = (image.width + 7) / 8;
    // With width 1730 there are 217 bytes and a shift of 6, and after reversal the six padding
    // bits sit at the top of out[0].
    const int shift = bytes * 8 - image.width;  // padding bits that reversing brings to the front
    // With a shift of 6 this is 0x3F; it is only used when the shift is non-zero.
    const uint8_t tailMask = static_cast<uint8_t>(0xFF >> (8 - shift));  // padding of the last byte
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* in = image.row(y);
        uint8_t* out = flipped.row(y);
        for (int i = 0; i < bytes; ++i)
            out[i] = reverseBits(in[bytes - 1 - i]);
        if (shift) {
            for (int i = 0; i < bytes - 1; ++i)
                out[i] = static_cast<uint8_t>((out[i] << shift) | (out[i + 1] >> (8 - shift)));
            out[bytes - 1] =
                static_cast<uint8_t>((out[bytes - 1] << shift) | (background & tailMask));
        }
    }
    return flipped;
}

PageImage mirrorTopBottom(const PageImage& image) {
    // The copy carries over the size and stride; after that, each row is overwritten by its mirror
    // row.
    PageImage flipped = image;
    const size_t stride = image.stride();
    for (int y = 0; y < image.height; ++y)
        std::copy(image.row(y), image.row(y) + stride, flipped.row(image.height - 1 - y));
    return flipped;
}

PageImage rotateHalf(const PageImage& image) {
    return mirrorTopBottom(mirrorLeftRight(image));
}

// Transposing and then mirroring sends the top-left pixel (0,0) to (height−1, 0), the top-right
// corner, which is a clockwise quarter turn.
PageImage rotateClockwise(const PageImage& image) {
    return mirrorLeftRight(transpose(image));
}

// Transposing and then flipping the rows sends (0,0) to (0, width−1), the bottom-left corner,
// which is a counter-clockwise quarter turn.
PageImage rotateCounterClockwise(const PageImage& image) {
    return mirrorTopBottom(transpose(image));
}

// Reflects across the other diagonal, mapping (x,y) to (height−1−y, width−1−x).
PageImage antiTranspose(const PageImage& image) {
    return rotateHalf(transpose(image));
}

PageImage applyOrientation(const PageImage& image, Orientation o) {
    // Rotation counts clockwise quarter turns, and a set mirror means a left-right flip that comes
    // before the turn.
    const Orientation c = o.canonical();
    if (c.mirror == 0) {
        switch (c.rotation) {
            case 1:
                return rotateClockwise(image);
            case 2:
                return rotateHalf(image);
            case 3:
                return rotateCounterClockwise(image);
            default:
                return image;
        }
    }
    // A flip followed by a clockwise turn maps (x,y) to (H−1−y, W−1−x), which is antiTranspose;
    // followed by a counter-clockwise turn it maps to (y,x), which is transpose; followed by a
    // half turn it is a top-bottom flip.
    switch (c.rotation) {  // a flip, then the turn
        case 1:
            return antiTranspose(image);
        case 2:
            return mirrorTopBottom(image);
        case 3:
            return transpose(image);
        default:
            return mirrorLeftRight(image);
    }
}

// Target pixel (tx,ty) covers source rows ty*H/h up to (ty+1)*H/h and the matching columns,
// widened to at least one of each; halving 2200 rows puts rows 10 and 11 in target row 5. The
// target pixel is black when any covered pixel is black.
PageImage stretchBlackWins(const PageImage& image, int width, int height) {
    PageImage target = PageImage::filled(std::max(width, 0), std::max(height, 0));
    if (image.empty() || target.empty())
        return target;
    const size_t sourceStride = image.stride();
    // Collects the inverted bytes of all covered rows, so a set bit means at least one of those
    // rows is black at that pixel.
    std::vector<uint8_t> black(sourceStride);
    for (int ty = 0; ty < height; ++ty) {
        // The product is computed in 64 bits, so large pages cannot overflow an int before the
        // division.
        int firstRow = static_cast<int>(int64_t{ty} * image.height / height);
        int endRow =
            std::max(firstRow + 1, static_cast<int>(int64_t{ty + 1} * image.height / height));
        std::fill(black.begin(), black.end(), 0);
        for (int y = firstRow; y < endRow && y < image.height; ++y)
            for (size_t i = 0; i < sourceStride; ++i)
                black[i] |= static_cast<uint8_t>(~image.row(y)[i]);
        for (int tx = 0; tx < width; ++tx) {
            int firstColumn = static_cast<int>(int64_t{tx} * image.width / width);
            int endColumn =
                std::max(firstColumn + 1, static_cast<int>(int64_t{tx + 1} * image.width / width));
            for (int x = firstColumn; x < endColumn && x < image.width; ++x) {
                // Pixel x lives in byte x>>3 at bit 7−(x&7).
                if ((black[x >> 3] >> (7 - (x & 7))) & 1) {
                    target.setPixel(tx, ty, false);
                    break;
                }
            }
        }
    }
    return target;
}

PageImage scaleToFaxWidth(const PageImage& image) {
    // A page without width is returned as it is, which also keeps the division below from dividing
    // by zero.
    if (image.width <= 0)
        return image;
    // For example, 2480 × 3508 gives 3508*1728/2480 = 2444 rows; the result is clamped to at least
    // one row.
    int64_t height = int64_t{image.height} * kFaxWidth / image.width;
    return stretchBlackWins(image, kFaxWidth, static_cast<int>(std::max<int64_t>(1, height)));
}

}  // namespace pelmar::imaging
