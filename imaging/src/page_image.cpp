/*
 * Compares bit-packed pages while ignoring the padding bits past each row's width, and guesses a
 * page's background byte from six sample bytes. Each sample counts only when it is a whole byte of
 * 0x00 or 0xFF.
 */
#include "pelmar/imaging/page_image.h"

#include <algorithm>
#include <cstring>

namespace pelmar::imaging {

bool PageImage::samePixels(const PageImage& other) const {
    if (width != other.width || height != other.height)
        return false;
    const size_t fullBytes = static_cast<size_t>(width) / 8;
    const int restBits = width % 8;
    // Keeps the top restBits bits of the partial last byte. For example, a width of 13 gives
    // restBits 5 and a mask of 0xF8.
    const uint8_t restMask = static_cast<uint8_t>(0xFF00 >> restBits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = row(y);
        const uint8_t* b = other.row(y);
        if (std::memcmp(a, b, fullBytes) != 0)
            return false;
        if (restBits && ((a[fullBytes] ^ b[fullBytes]) & restMask))
            return false;
    }
    return true;
}

uint8_t backgroundByte(const PageImage& image) {
    // With no bytes or no rows, the background is taken as 0xFF.
    if (image.bytes.empty() || image.height <= 0)
        return 0xFF;
    const size_t stride = image.stride();
    const size_t rowBytes = std::max<size_t>(1, static_cast<size_t>(image.width + 7) / 8);
    auto clampIndex = [&](long index) {
        return static_cast<size_t>(std::clamp<long>(index, 0, static_cast<long>(rowBytes) - 1));
    };
    // The second-to-last row, or row 0 when the page has one or two rows.
    const size_t lastRowIndex = static_cast<size_t>(std::max(0, image.height - 2));
    const size_t firstRow = 0;
    const size_t otherRow = lastRowIndex * stride;
    const size_t lastByte = clampIndex(image.width / 8 - 1);
    // The samples are the first and last whole byte of row 0 and of the other row, the byte near
    // the middle of row 0, and the byte halfway through the whole buffer (capped at the last
    // byte).
    const size_t offsets[6] = {
        firstRow,
        firstRow + lastByte,
        otherRow,
        otherRow + lastByte,
        firstRow + clampIndex(image.width / 16),
        std::min(image.bytes.size() - 1, static_cast<size_t>(image.height) * stride / 2),
    };
    int black = 0;
    int white = 0;
    for (size_t offset : offsets) {
        uint8_t value = image.bytes[offset];
        if (value == 0x00)
            ++black;
        if (value == 0xFF)
            ++white;
    }
    // A tie, or samples that are mixed bytes, gives 0xFF.
    return black > white ? 0x00 : 0xFF;
}

}  // namespace pelmar::imaging
