// Coded data decoded as a fax document page: rows stay within the page's room and width.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pelmar/imaging/t4_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmar::imaging;
    if (size < 1)
        return 0;
    const int room = data[0];  // 0 … 255 rows, so dropping rows is reached too
    t4::BitReader reader(std::span<const uint8_t>(data + 1, size - 1));
    PageImage page = PageImage::filled(kFaxWidth, room);
    t4::DocumentPageResult result = t4::decodeDocumentPage(reader, page);
    if (result.rows > room || page.height != result.rows ||
        page.bytes.size() != page.stride() * static_cast<size_t>(page.height) ||
        reader.position() > reader.totalBits())
        std::abort();
    return 0;
}
