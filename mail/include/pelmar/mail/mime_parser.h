// Reads a fetched mail: header fields (unfolded, RFC 2047 words in UTF-8, KOI8-R or
// Windows-1251 decoded, bounded), the first plain text, and the attached files: MIME parts
// (multipart nested up to 8 deep, base64 or quoted-printable, RFC 2231 names) and inline
// uuencoded "begin" blocks. A mail that cannot be read whole is marked damaged, so that it is
// left on the server rather than half stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmar::mail {

inline constexpr std::size_t kMaxHeaderValue = 255;
inline constexpr std::size_t kMaxBodyText = 64 * 1024;
inline constexpr int kMaxMultipartDepth = 8;

struct MailAttachment {
    std::string name;  // UTF-8, as the mail gives it (not yet safe as a file name)
    std::string bytes;
};

struct ParsedMail {
    std::string from, to, date, messageId, subject, authenticationResults;
    std::string text;  // UTF-8
    std::vector<MailAttachment> attachments;
    bool damaged = false;
    std::string problem;  // why it is damaged
};

ParsedMail parseMail(std::string_view message);

// The header fields of a header block, unfolded: name as written and raw value.
struct HeaderField {
    std::string name;
    std::string value;
};
std::vector<HeaderField> parseHeaderBlock(std::string_view block);

// RFC 2047 encoded words decoded to UTF-8 (other text taken as UTF-8 or, when invalid, as
// Windows-1251).
std::string decodeHeaderWords(std::string_view value);

// Text in another character set as UTF-8; nothing known: kept when it is valid UTF-8, else
// read as Windows-1251.
std::string toUtf8(std::string_view bytes, std::string_view charset);

// Lower case for matching: ASCII and Cyrillic letters (Ё included).
std::string foldForMatch(std::string_view utf8);

}  // namespace pelmar::mail
