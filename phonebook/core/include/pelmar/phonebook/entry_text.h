// Text of the phone book's fixed-width Windows-1251 fields as the windows show it (UTF-8):
// what fits a field, and cleaning of text that comes from outside.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::phonebook {

enum class FieldFit { Fits, TooLong, NotInCodePage };

// Whether UTF-8 text fits a field of `width` Windows-1251 bytes (with room for no NUL: a
// field may be filled to its width).
FieldFit fieldFit(std::string_view utf8, std::size_t width);

// Whether the text is digits only (codes); empty text is digits only.
bool isDigitsOnly(std::string_view text);

// Text from outside made safe for a field: control characters dropped, characters that
// Windows-1251 lacks dropped, and cut at whole characters to `width` bytes.
std::string fittedText(std::string_view utf8, std::size_t width);

// The field's text (up to its first NUL) as UTF-8.
std::string fieldAsUtf8(std::string_view record, std::size_t offset, std::size_t width);
// Puts UTF-8 text into a field; false (and nothing written) when it does not fit.
bool putField(std::string& record, std::size_t offset, std::size_t width, std::string_view utf8);

}  // namespace pelmar::phonebook
