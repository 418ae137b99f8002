// Windows-1251 text, the code page of the record files, converted at the edge to and from
// the UTF-8 the rest of the system speaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmar {

// Every Windows-1251 byte becomes its character; the one unassigned byte (0x98) becomes
// U+FFFD.
std::string cp1251ToUtf8(std::string_view bytes);

// Returns nothing when the text is not valid UTF-8 or holds a character Windows-1251 cannot
// represent: such text is refused, never stored with "?" in it.
std::optional<std::string> utf8ToCp1251(std::string_view text);

// The record store's case fold: 0x41..0x5A and 0xC0..0xDF to lower case, nothing else.
inline unsigned char foldCp1251(unsigned char byte) {
    if ((byte >= 0x41 && byte <= 0x5A) || (byte >= 0xC0 && byte <= 0xDF))
        return byte + 0x20;
    return byte;
}

// Appends one character as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// Whether the bytes are valid UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace pelmar
