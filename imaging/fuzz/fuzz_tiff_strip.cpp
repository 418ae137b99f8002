// A TIFF strip of any width and row count, compression 2 or 3: decoding fails cleanly or fills
// exactly the rows asked for.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pelmar/imaging/t4_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmar::imaging;
    if (size < 4)
        return 0;
    const int width = 1 + ((data[0] | data[1] << 8) % 4096);
    const int rows = data[2] % 64;
    const int compression = (data[3] & 1) ? 3 : 2;
    PageImage page = PageImage::filled(width, rows + 1);
    t4::decodeTiffStrip(std::span<const uint8_t>(data + 4, size - 4), compression, page, 0, rows);
    if (page.bytes.size() != page.stride() * static_cast<size_t>(rows + 1))
        std::abort();
    return 0;
}
