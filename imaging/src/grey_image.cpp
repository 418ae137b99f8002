/*
 * Compares grey images pixel by pixel and makes a turned or mirrored copy of one for a given
 * orientation. The orientation is first reduced to its canonical form, and the identity returns a
 * plain copy.
 */
#include "pelmar/imaging/grey_image.h"

#include <cstring>

namespace pelmar::imaging {

bool GreyImage::samePixels(const GreyImage& other) const {
    if (width != other.width || height != other.height)
        return false;
    for (int y = 0; y < height; ++y)
        if (std::memcmp(row(y), other.row(y), static_cast<size_t>(width)) != 0)
            return false;
    return true;
}

GreyImage applyOrientation(const GreyImage& image, Orientation o) {
    const Orientation c = o.canonical();
    if (c.rotation == 0 && c.mirror == 0)
        return image;
    // An odd rotation is a quarter turn, so the output swaps width and height.
    const bool swap = (c.rotation & 1) != 0;
    const int w = image.width;
    const int h = image.height;
    GreyImage out = GreyImage::filled(swap ? h : w, swap ? w : h);
    // Where pixel (x, y) lands: first the flip (left–right when mirror is 1), then the turn.
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = image.row(y);
        for (int x = 0; x < w; ++x) {
            int fx = c.mirror ? w - 1 - x : x;
            int tx = fx;
            // For example, with rotation 1 on a 4 × 2 image, pixel (0,0) goes to tx = h - 1 - y =
            // 1 and ty = fx = 0.
            int ty = y;
            switch (c.rotation) {
                case 1:
                    tx = h - 1 - y;
                    ty = fx;
                    break;
                case 2:
                    tx = w - 1 - fx;
                    ty = h - 1 - y;
                    break;
                case 3:
                    tx = y;
                    ty = w - 1 - fx;
                    break;
                default:
                    break;
            }
            out.row(ty)[tx] = in[x];
        }
    }
    return out;
}

}  // namespace pelmar::imaging
