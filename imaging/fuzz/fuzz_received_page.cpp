// Received data in pieces of varying size: the page never passes its room, and the pieces give
// the same page as one call.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pelmar/imaging/received_page_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmar::imaging;
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    std::span<const uint8_t> stream(data + 1, size - 1);
    constexpr int kRoom = 40;  // small, so the row bound is reached
    t4::ReceivedPageDecoder whole(kRoom);
    whole.feed(stream);
    t4::ReceivedPageDecoder pieces(kRoom);
    for (size_t at = 0; at < stream.size(); at += piece)
        pieces.feed(stream.subspan(at, std::min(piece, stream.size() - at)));
    if (whole.rows() > kRoom || whole.rows() != pieces.rows() ||
        whole.badLines() != pieces.badLines() ||
        whole.consecutiveEols() != pieces.consecutiveEols() ||
        !whole.page().samePixels(pieces.page()))
        std::abort();
    return 0;
}
