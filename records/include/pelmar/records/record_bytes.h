// Little-endian words and NUL-padded Windows-1251 text fields inside records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelmar::records {

std::uint32_t readLittleEndian32(const char* bytes);
void writeLittleEndian32(char* bytes, std::uint32_t value);

// "RCDB" and the count.
std::string headerBytes(std::uint32_t count);

// The text of a field: its bytes up to the first NUL, at most `width` of them.
std::string_view fieldText(std::string_view record, std::size_t offset, std::size_t width);
// Puts text into a field, padding with NUL bytes; text longer than the field is cut.
void setField(std::string& record, std::size_t offset, std::size_t width, std::string_view text);

}  // namespace pelmar::records
