// PackBits run-length decoding (the byte-oriented scheme TIFF calls compression 32773).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pelmar::imaging {

// Unpacks `packed` into `out` until either runs out. A run that would pass the end of `out`
// is cut there; a run cut short by the end of the input is kept as far as it goes. Returns the
// number of bytes written.
size_t unpackBits(std::span<const uint8_t> packed, std::span<uint8_t> out);

}  // namespace pelmar::imaging
