// A whole TIFF file of any content: it is refused with a message, or every page it yields is
// inside the limits and exactly as large as its size says.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pelmar/imaging/tiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmar::imaging;
    TiffReadResult result = readTiff(std::span<const uint8_t>(data, size), 30);
    if (result.ok() == result.pages.empty())
        std::abort();
    if (result.pages.size() > 30)
        std::abort();
    for (const PageImage& page : result.pages)
        if (page.width < 1 || page.width > kMaxTiffWidth || page.height < 1 ||
            page.height > kMaxTiffHeight ||
            page.bytes.size() != page.stride() * static_cast<size_t>(page.height))
            std::abort();
    return 0;
}
