// Base64 as a MIME transfer encoding (RFC 2045): written in lines of 76 characters, read with
// line breaks and blanks between groups. Table-driven and written straight into the result, so
// a fax of several megabytes is coded at memory speed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::mail {

// Lines of 76 characters, each ended by CR LF.
std::string base64Lines(std::string_view bytes);

// Skips CR, LF, blanks and tabs; nothing for any other character outside the alphabet, a
// length that is not whole groups, or padding before the end.
std::optional<std::string> decodeBase64Lines(std::string_view text);

// The same fed piece by piece, however the text is cut: each piece's bytes are appended to
// `out`. A damaged text fails the piece where the damage shows, or finish().
class Base64Decoder {
  public:
    bool feed(std::string_view text, std::string& out);
    // True when everything fed was whole groups.
    bool finish() const;

  private:
    std::uint32_t group_ = 0;
    int have_ = 0, pad_ = 0;
    bool ended_ = false;  // a padded group ended the data
    bool failed_ = false;
};

}  // namespace pelmar::mail
