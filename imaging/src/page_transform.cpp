#include "pelmar/imaging/page_transform.h"

#include <algorithm>
#include <cstdint>

namespace pelmar::imaging {
namespace {

PageImage blankLike(const PageImage& image, int width, int height) {
    return PageImage::filled(width, height, backgroundByte(image));
}

// Copies one pixel; the target starts as background, so both colours are written.
void copyPixel(const PageImage& from, int fx, int fy, PageImage& to, int tx, int ty) {
    to.setPixel(tx, ty, from.isWhite(fx, fy));
}

}  // namespace

PageImage rotateClockwise(const PageImage& image) {
    PageImage turned = blankLike(image, image.height, image.width);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            copyPixel(image, x, y, turned, image.height - 1 - y, x);
    return turned;
}

PageImage rotateCounterClockwise(const PageImage& image) {
    PageImage turned = blankLike(image, image.height, image.width);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            copyPixel(image, x, y, turned, y, image.width - 1 - x);
    return turned;
}

PageImage rotateHalf(const PageImage& image) {
    return mirrorTopBottom(mirrorLeftRight(image));
}

PageImage mirrorLeftRight(const PageImage& image) {
    PageImage flipped = blankLike(image, image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            copyPixel(image, x, y, flipped, image.width - 1 - x, y);
    return flipped;
}

PageImage mirrorTopBottom(const PageImage& image) {
    PageImage flipped = image;
    const size_t stride = image.stride();
    for (int y = 0; y < image.height; ++y)
        std::copy(image.row(y), image.row(y) + stride, flipped.row(image.height - 1 - y));
    return flipped;
}

PageImage stretchBlackWins(const PageImage& image, int width, int height) {
    PageImage target = PageImage::filled(std::max(width, 0), std::max(height, 0));
    if (image.empty() || target.empty())
        return target;
    const size_t sourceStride = image.stride();
    std::vector<uint8_t> black(sourceStride);
    for (int ty = 0; ty < height; ++ty) {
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
    if (image.width <= 0)
        return image;
    int64_t height = int64_t{image.height} * kFaxWidth / image.width;
    return stretchBlackWins(image, kFaxWidth, static_cast<int>(std::max<int64_t>(1, height)));
}

}  // namespace pelmar::imaging
