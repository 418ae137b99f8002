#include "pelmar/imaging/tiff_byte_order.h"

#include <unordered_set>

#include "pelmar/imaging/tiff_directory.h"
#include "pelmar/imaging/tiff_reader.h"

namespace pelmar::imaging {
namespace {

uint16_t big16(std::span<const uint8_t> file, uint64_t at) {
    return static_cast<uint16_t>(file[at] << 8 | file[at + 1]);
}

uint32_t big32(std::span<const uint8_t> file, uint64_t at) {
    return static_cast<uint32_t>(file[at]) << 24 | static_cast<uint32_t>(file[at + 1]) << 16 |
           static_cast<uint32_t>(file[at + 2]) << 8 | static_cast<uint32_t>(file[at + 3]);
}

// The width of one number of a field type: RATIONALs are two LONGs, so they turn as LONGs.
size_t unitSize(uint16_t type) {
    switch (type) {
        case 5:
        case 10:
            return 4;
        default:
            return tiff::typeSize(type);
    }
}

// Reverses each unit of `count` bytes at `at`, reading from the original so that values two
// entries share are turned once, not back again.
void turn(std::span<const uint8_t> from, std::string& to, uint64_t at, uint64_t bytes,
          size_t unit) {
    if (unit <= 1)
        return;
    for (uint64_t i = 0; i + unit <= bytes; i += unit)
        for (size_t k = 0; k < unit; ++k)
            to[at + i + k] = static_cast<char>(from[at + i + unit - 1 - k]);
}

}  // namespace

std::optional<std::string> littleEndianTiff(std::span<const uint8_t> file, std::string* error) {
    const uint64_t size = file.size();
    if (size < 8 || file[0] != 'M' || file[1] != 'M' || big16(file, 2) != 42) {
        *error = "no big-endian TIFF header";
        return std::nullopt;
    }
    std::string out(reinterpret_cast<const char*>(file.data()), file.size());
    out[0] = out[1] = 'I';
    turn(file, out, 2, 2, 2);
    turn(file, out, 4, 4, 4);
    std::unordered_set<uint32_t> visited;
    uint32_t offset = big32(file, 4);
    while (offset != 0 && visited.size() < static_cast<size_t>(kMaxTiffDirectories) &&
           visited.insert(offset).second) {
        if (uint64_t{offset} + 2 > size) {
            *error = "directory at " + std::to_string(offset) + " lies past the end of the file";
            return std::nullopt;
        }
        const uint16_t count = big16(file, offset);
        const uint64_t nextAt = uint64_t{offset} + 2 + 12 * uint64_t{count};
        if (nextAt + 4 > size) {
            *error = "directory at " + std::to_string(offset) + " runs past the end of the file";
            return std::nullopt;
        }
        turn(file, out, offset, 2, 2);
        for (uint16_t e = 0; e < count; ++e) {
            const uint64_t entry = uint64_t{offset} + 2 + 12 * uint64_t{e};
            const uint16_t type = big16(file, entry + 2);
            const uint32_t values = big32(file, entry + 4);
            turn(file, out, entry, 2, 2);      // tag
            turn(file, out, entry + 2, 2, 2);  // type
            turn(file, out, entry + 4, 4, 4);  // count
            const uint64_t bytes = uint64_t{values} * tiff::typeSize(type);
            if (tiff::typeSize(type) == 0)
                continue;  // unknown type: the reader ignores its value
            if (bytes <= 4) {
                turn(file, out, entry + 8, bytes, unitSize(type));
                continue;
            }
            const uint32_t at = big32(file, entry + 8);
            turn(file, out, entry + 8, 4, 4);
            if (uint64_t{at} + bytes <= size)
                turn(file, out, at, bytes, unitSize(type));
            // Values outside the file stay as they are; the reader refuses the field.
        }
        turn(file, out, nextAt, 4, 4);
        offset = big32(file, nextAt);
    }
    return out;
}

}  // namespace pelmar::imaging
