#include "pelmar/console/prepare/fax_page_fit.h"

#include <algorithm>
#include <cstring>

#include "pelmar/imaging/page_transform.h"

namespace pelmar::console {
namespace {

using imaging::kFaxWidth;
using imaging::PageImage;

// Whether every pixel from column `from` to the page's right edge is white.
bool blankFrom(const PageImage& page, int from) {
    for (int y = 0; y < page.height; ++y)
        for (int x = from; x < page.width; ++x)
            if (!page.isWhite(x, y))
                return false;
    return true;
}

// The page's left `columns` pixels (at most its width) on a white page of the fax width.
PageImage copyLeft(const PageImage& page, int columns) {
    PageImage fitted = PageImage::filled(kFaxWidth, page.height);
    const int wholeBytes = columns / 8;
    const int rest = columns % 8;
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* from = page.row(y);
        uint8_t* to = fitted.row(y);
        std::memcpy(to, from, static_cast<size_t>(wholeBytes));
        if (rest != 0) {
            const uint8_t keep = static_cast<uint8_t>(0xFF00 >> rest);
            to[wholeBytes] = static_cast<uint8_t>((from[wholeBytes] & keep) | ~keep);
        }
    }
    return fitted;
}

}  // namespace

imaging::PageImage fitToFaxWidth(imaging::PageImage page) {
    if (page.empty() || page.width == kFaxWidth)
        return page;
    if (page.width < kFaxWidth)
        return copyLeft(page, page.width);
    if (blankFrom(page, kFaxWidth))
        return copyLeft(page, kFaxWidth);
    return imaging::scaleToFaxWidth(page);
}

}  // namespace pelmar::console
