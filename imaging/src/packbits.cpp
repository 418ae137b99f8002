/*
 * Decodes PackBits run-length data into a fixed output span and returns how many bytes were
 * written. Decoding stops when either the input or the output runs out, so truncated input or a
 * short output gives a partial result rather than an error.
 */
#include "pelmar/imaging/packbits.h"

#include <algorithm>
#include <cstring>

namespace pelmar::imaging {

size_t unpackBits(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    size_t in = 0;
    size_t written = 0;
    while (in < packed.size() && written < out.size()) {
        // The header byte is read as signed: 0 to 127 starts a literal, and -127 to -1 starts a
        // repeat.
        const int header = static_cast<int8_t>(packed[in++]);
        if (header >= 0) {
            // A literal: the next header + 1 bytes.
            size_t count = std::min(
                {static_cast<size_t>(header) + 1, packed.size() - in, out.size() - written});
            std::memcpy(out.data() + written, packed.data() + in, count);
            in += static_cast<size_t>(header) + 1;
            written += count;
        } else if (header != -128) {
            // A repeat: the next byte 1 - header times. -128 is a no-op.
            if (in >= packed.size())
                break;
            // For example, a header of -3 writes the next byte 4 times.
            size_t count = std::min(static_cast<size_t>(1 - header), out.size() - written);
            std::memset(out.data() + written, packed[in++], count);
            written += count;
        }
    }
    return written;
}

}  // namespace pelmar::imaging
