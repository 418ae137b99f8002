// A bitmap file of any content: refused with a message, or a page within the limits whose
// raster is exactly as large as its size says.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pelmar/imaging/bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmar::imaging;
    BitmapReadResult result = readBitmap(std::span<const uint8_t>(data, size));
    if (!result.page)
        return result.message == BitmapMessage::None ? (std::abort(), 0) : 0;
    const PageImage& page = *result.page;
    if (page.width < 1 || page.width > kMaxBitmapSide || page.height < 1 ||
        page.height > kMaxBitmapSide ||
        page.bytes.size() != page.stride() * static_cast<size_t>(page.height))
        std::abort();
    return 0;
}
