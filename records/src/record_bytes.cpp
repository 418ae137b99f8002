/*
 * Byte helpers for record files: a little-endian 32-bit count, the header of magic bytes followed
 * by the count at byte 4, and fixed-width fields padded with zero bytes.
 */
#include "pelmar/records/record_bytes.h"

#include "pelmar/records/record_kind.h"

namespace pelmar::records {

std::uint32_t readLittleEndian32(const char* bytes) {
    auto byte = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    // Byte 0 is the least significant. The bytes 01 02 00 00 give 0x0201, which is 513.
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

void writeLittleEndian32(char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string headerBytes(std::uint32_t count) {
    // The header is the magic bytes, padded with zeros to kHeaderSize, and then the count written
    // at byte 4.
    std::string header(kMagic);
    header.resize(kHeaderSize);
    writeLittleEndian32(header.data() + 4, count);
    return header;
}

std::string_view fieldText(std::string_view record, std::size_t offset, std::size_t width) {
    // An offset at or past the end of the record gives empty text.
    if (offset >= record.size())
        return {};
    std::string_view field = record.substr(offset, width);
    // The text ends at the first zero byte. A field filled to its width without a zero is returned
    // whole.
    std::size_t end = field.find('\0');
    return end == std::string_view::npos ? field : field.substr(0, end);
}

void setField(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
    if (offset >= record.size())
        return;
    // The width is clamped so that writing never reaches past the end of the record.
    if (width > record.size() - offset)
        width = record.size() - offset;
    // Text longer than the field is cut, and the rest of the field is zero-filled. Writing "ab"
    // into width 5 gives "ab\0\0\0".
    std::size_t used = text.size() < width ? text.size() : width;
    record.replace(offset, used, text.substr(0, used));
    for (std::size_t i = offset + used; i < offset + width; ++i)
        record[i] = '\0';
}

}  // namespace pelmar::records
