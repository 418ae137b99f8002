// Reads a fetched mail: header fields (unfolded, RFC 2047 words in UTF-8, KOI8-R or
// Windows-1251 decoded, bounded), the first plain text, and the attached files: MIME parts
// (multipart nested up to 8 deep, base64 or quoted-printable, RFC 2231 names) and inline
// uuencoded "begin" blocks. A mail that cannot be read whole is marked damaged, so that it is
// left on the server rather than half stored.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::mail {

inline constexpr std::size_t kMaxHeaderValue = 255;
inline constexpr std::size_t kMaxBodyText = 64 * 1024;
inline constexpr int kMaxMultipartDepth = 8;

enum class TransferEncoding { Identity, Base64, QuotedPrintable, Uuencode };

// An attached file, still encoded: its text lies in the message given to parseMail (or in the
// parsed mail's own copy of a decoded text part), which must outlive it. The parser has
// already checked that it decodes.
struct MailAttachment {
    std::string name;  // UTF-8, as the mail gives it (not yet safe as a file name)
    TransferEncoding encoding = TransferEncoding::Identity;
    std::string_view encoded;
};

// Decodes an attachment a piece at a time into `sink` (which returns false to stop), so a large
// file never needs to be held whole; false when it does not decode or the sink stopped.
using ByteSink = std::function<bool(std::string_view bytes)>;
bool decodeAttachment(const MailAttachment& attachment, const ByteSink& sink);
// The whole decoded file (for small files and tests).
std::optional<std::string> attachmentBytes(const MailAttachment& attachment);

struct ParsedMail {
    std::string from, to, date, messageId, subject, authenticationResults;
    std::string text;  // UTF-8
    std::vector<MailAttachment> attachments;
    // What attachments may point into: decoded text parts, the message when handed over.
    std::vector<std::shared_ptr<const std::string>> decodedTexts;
    bool damaged = false;
    std::string problem;  // why it is damaged
};

// `scanned` is called after every megabyte the parser reads, so that a caller whose message is
// a mapped file can let go of the pages already read.
ParsedMail parseMail(std::string_view message, const std::function<void()>& scanned = {});
// The same for a message handed over: the parsed mail keeps it, so its attachments stay valid.
ParsedMail parseMail(std::string&& message);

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
