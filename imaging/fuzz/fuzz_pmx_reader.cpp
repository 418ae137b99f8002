// Any byte sequence as a ".pmx" file: a clear failure or pages that lie inside their bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pelmar/imaging/pmx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmar::imaging;
    std::span<const uint8_t> file(data, size);
    for (int maxPages : {0, 1}) {
        auto document = decodePmx(file, maxPages);
        if (!document)
            continue;
        auto header = parsePmxHeader(file);
        if (!header || document->pages.empty() || document->pages.size() > header->pageCount)
            std::abort();
        // Pages without rows are left out, so compare with the tallest announced page.
        uint32_t tallest = 0;
        for (int i = 0; i < header->pageCount; ++i)
            tallest = std::max(tallest, header->heights[i]);
        for (const PageImage& page : document->pages) {
            if (page.width != kFaxWidth || page.height < 1 ||
                static_cast<uint32_t>(page.height) > tallest ||
                page.bytes.size() != page.stride() * static_cast<size_t>(page.height))
                std::abort();
        }
    }
    return 0;
}
