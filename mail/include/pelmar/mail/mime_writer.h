// Composes an outgoing fax mail (RFC 5322 headers, RFC 2045-2047 MIME): From, To, Date,
// Message-ID, MIME-Version, Subject (encoded words when not ASCII), the UTF-8 text, and the
// fax as a base64 attachment (image/tiff; a .pmx document as application/octet-stream).
// The inline uuencode form is kept for old installations that read only it.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/mail/transfer_base64.h"
#include "pelmar/platform/clock.h"

namespace pelmar::mail {

enum class AttachmentEncoding { Mime, Uuencode };

struct FaxMail {
    std::string from;                     // bare address
    std::vector<std::string> recipients;  // bare addresses
    std::string subject;                  // UTF-8
    std::string text;                     // UTF-8
    std::string fileName;                 // the attachment's name without folder
    std::string fileBytes;
    LocalDateTime moment;       // local time of sending
    long utcOffsetMinutes = 0;  // of the local time
};

// The message with CR LF line ends, ready for DATA (before dot-stuffing).
std::string composeFaxMail(const FaxMail& mail, AttachmentEncoding encoding);

// The same handed to `put` in pieces while the attachment is read from `file` a chunk at a
// time (mail.fileBytes is not used), so a large fax is never held whole. False when the file
// cannot be read (`error` says so) or `put` returned false. `fileBytesDone` is told how much of
// the file has gone out.
using MailPieceSink = std::function<bool(std::string_view piece)>;
bool writeFaxMail(const FaxMail& mail, std::istream& file, AttachmentEncoding encoding,
                  const MailPieceSink& put, std::string* error = nullptr,
                  const std::function<void(std::uint64_t)>& fileBytesDone = {});

// A header value as RFC 2047 encoded words (UTF-8, base64) when it holds anything but
// printable ASCII, folded so that no line exceeds 76 characters.
std::string encodeHeaderWord(std::string_view text);

// "Sun, 13 Dec 2026 02:55:07 +0100".
std::string rfc5322Date(const LocalDateTime& moment, long utcOffsetMinutes);

}  // namespace pelmar::mail
