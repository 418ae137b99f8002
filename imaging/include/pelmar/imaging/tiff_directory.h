// One TIFF image file directory, read from a little-endian file held in memory. Every entry's
// values are located by the TIFF rule (at most 4 bytes are held in the entry itself, more at
// the offset it gives) and checked to lie inside the file before anything reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelmar::imaging::tiff {

// Little-endian numbers at a file offset (TIFF and bitmap files); the caller has checked the
// range.
inline uint16_t u16At(std::span<const uint8_t> file, uint64_t at) {
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}
inline uint32_t u32At(std::span<const uint8_t> file, uint64_t at) {
    return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
           static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

enum FieldType : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t valuesAt = 0;  // file offset of the first value (inside the entry when they fit)
    bool inFile = false;    // the values lie wholly inside the file
};

struct Directory {
    std::vector<Entry> entries;  // in file order
    uint32_t next = 0;           // offset of the next directory, 0 after the last

    const Entry* find(uint16_t tag) const;
};

// Bytes one value of a field type takes; 0 for types a baseline reader does not know.
size_t typeSize(uint16_t type);

// The directory at `offset`, or nothing (with the reason) when its entries or the next-
// directory offset would lie outside the file.
std::optional<Directory> readDirectory(std::span<const uint8_t> file, uint32_t offset,
                                       std::string* error);

// An entry's values as unsigned numbers (BYTE, SHORT or LONG), at most maxCount of them.
// Nothing when the type is not one of those, the values lie outside the file, or there are
// more than maxCount.
std::optional<std::vector<uint32_t>> readNumbers(std::span<const uint8_t> file, const Entry& entry,
                                                 uint32_t maxCount);

}  // namespace pelmar::imaging::tiff
