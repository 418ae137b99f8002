/*
 * Parses TIFF directories from the byte buffer that readTiffPages hands over, which by then is in
 * little-endian order, and reads numeric field values from them. readDirectory checks that a
 * directory's entry table and next offset fit in the file, decodes each 12-byte entry into an
 * Entry that records where its values lie and whether they fit, and returns the chain's next
 * offset. find looks up an entry by tag. readNumbers widens BYTE, SHORT or LONG values to
 * uint32_t. typeSize gives the per-value width both readers use; 0 marks an unknown type, whose
 * values are then never treated as in the file.
 */
#include "pelmar/imaging/tiff_directory.h"

namespace pelmar::imaging::tiff {

// Linear scan, so a tag that appears twice resolves to its earliest entry. The returned pointer
// points into entries.
const Entry* Directory::find(uint16_t tag) const {
    for (const Entry& entry : entries)
        if (entry.tag == tag)
            return &entry;
    return nullptr;
}

// RATIONAL and SRATIONAL count here as whole 8-byte values; any type not listed yields 0, which
// readDirectory turns into inFile false.
size_t typeSize(uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

std::optional<Directory> readDirectory(std::span<const uint8_t> file, uint32_t offset,
                                       std::string* error) {
    const uint64_t size = file.size();
    // The 2-byte entry count must be readable before anything else is looked at.
    if (uint64_t{offset} + 2 > size) {
        *error = "directory at " + std::to_string(offset) + " lies past the end of the file";
        return std::nullopt;
    }
    const uint16_t count = u16At(file, offset);
    const uint64_t entriesAt = uint64_t{offset} + 2;
    // Each entry is 12 bytes: tag, type, count, then the value or its offset. For example, offset
    // 8 with 3 entries puts the next-directory offset at 8 + 2 + 36 = 46.
    const uint64_t nextAt = entriesAt + 12 * uint64_t{count};
    // An empty directory is refused as well as one whose 4-byte next offset lies past the end.
    if (count == 0 || nextAt + 4 > size) {
        *error = "directory at " + std::to_string(offset) + " with " + std::to_string(count) +
                 " entries does not fit in the file";
        return std::nullopt;
    }
    Directory directory;
    directory.entries.reserve(count);
    for (uint64_t at = entriesAt; at < nextAt; at += 12) {
        Entry entry;
        entry.tag = u16At(file, at);
        entry.type = u16At(file, at + 2);
        entry.count = u32At(file, at + 4);
        // Computed in 64 bits, so the largest count times 8 cannot wrap.
        const uint64_t bytes = typeSize(entry.type) * uint64_t{entry.count};
        // Values of up to 4 bytes are held in the entry, left-justified; more lie at the offset.
        entry.valuesAt = bytes <= 4 ? at + 8 : u32At(file, at + 8);
        entry.inFile = typeSize(entry.type) != 0 && entry.valuesAt + bytes <= size;
        directory.entries.push_back(entry);
    }
    directory.next = u32At(file, nextAt);
    return directory;
}

std::optional<std::vector<uint32_t>> readNumbers(std::span<const uint8_t> file, const Entry& entry,
                                                 uint32_t maxCount) {
    if (!entry.inFile || entry.count > maxCount ||
        (entry.type != kByte && entry.type != kShort && entry.type != kLong))
        return std::nullopt;
    // A count of 0 passes and yields an empty vector, which callers test for.
    std::vector<uint32_t> values(entry.count);
    const size_t step = typeSize(entry.type);
    for (uint32_t i = 0; i < entry.count; ++i) {
        const uint64_t at = entry.valuesAt + i * step;
        values[i] = entry.type == kByte    ? file[at]
                    : entry.type == kShort ? u16At(file, at)
                                           : u32At(file, at);
    }
    return values;
}

}  // namespace pelmar::imaging::tiff
