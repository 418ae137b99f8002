// Base64 as a MIME transfer encoding (RFC 2045): written in lines of 76 characters, read with
// line breaks and blanks between groups. Table-driven and written straight into the result, so
// a fax of several megabytes is coded at memory speed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmar::mail {

// Lines of 76 characters, each ended by CR LF.
std::string base64Lines(std::string_view bytes);

// Skips CR, LF, blanks and tabs; nothing for any other character outside the alphabet, a
// length that is not whole groups, or padding before the end.
std::optional<std::string> decodeBase64Lines(std::string_view text);

}  // namespace pelmar::mail
