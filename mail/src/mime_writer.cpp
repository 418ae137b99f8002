/*
 * Builds an outgoing fax mail as MIME text and streams it to a caller's sink in pieces.
 * writeFaxMail puts the headers and the text part into the sink as a single first piece. It then
 * reads the attached file in fixed-size chunks, encodes each chunk as base64 or uuencoded lines,
 * and hands each one on. It ends with the closing boundary or the uuencode end line.
 * composeFaxMail runs the same path over an in-memory file, with a sink that appends every piece
 * to one string.
 */
#include "pelmar/mail/mime_writer.h"

#include <openssl/rand.h>

#include <cstdio>
#include <sstream>

#include "pelmar/mail/uuencode.h"
#include "pelmar/platform/base64.h"
#include "pelmar/platform/date_text.h"

namespace pelmar::mail {

namespace {

// Only bytes 0x20 to 0x7E count, so tab, CR and LF make text non-plain. Such text is then encoded
// rather than copied.
bool isPlainAscii(std::string_view text) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // If RAND_bytes fails, the decimal text of this string's address is hex-encoded instead. The
    // result's length then follows that text rather than twice `bytes`.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        raw = std::to_string(reinterpret_cast<std::uintptr_t>(&raw));
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Length of the UTF-8 character starting with this byte.
std::size_t utf8Length(unsigned char lead) {
    // Continuation bytes 0x80 to 0xBF fall through to 1, so stray continuation bytes advance one
    // at a time.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Whether the text needs no transfer encoding: ASCII in lines of at most 998 characters.
bool fitsSevenBit(std::string_view text) {
    std::size_t run = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == 0)
            return false;
        // `run` counts characters since the last CR or LF, so CRLF and lone line ends both reset
        // it.
        run = (c == '\n' || c == '\r') ? 0 : run + 1;
        if (run > 998)
            return false;
    }
    return true;
}

// Every line end (CRLF, lone CR or lone LF) becomes one CRLF. For example, "a\rb\n" gives
// "a\r\nb\r\nb"-style output "a\r\nb\r\n", and "a\r\n" stays as it is.
std::string withCrLf(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CRLF pair is dropped here; its LF then emits the single CRLF.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' || text[i] == '\r')
            out += "\r\n";
        else
            out += text[i];
    }
    // Non-empty output always ends in CRLF. Empty text stays empty. The size check keeps substr
    // from starting before the string.
    if (!out.empty() && (out.size() < 2 || out.substr(out.size() - 2) != "\r\n"))
        out += "\r\n";
    return out;
}

// A parameter value: quoted ASCII, or RFC 2231 UTF-8 percent form when it is not ASCII.
std::string fileNameParameter(std::string_view key, std::string_view name) {
    // The quoted form is used only when no character would need escaping inside quotes. For
    // example, "Fä.tif" instead becomes filename*=UTF-8''F%C3%A4.tif.
    if (isPlainAscii(name) && name.find('"') == std::string_view::npos &&
        name.find('\\') == std::string_view::npos)
        return std::string(key) + "=\"" + std::string(name) + "\"";
    std::string encoded = std::string(key) + "*=UTF-8''";
    static const char digits[] = "0123456789ABCDEF";
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '.' || c == '-' || c == '_') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

// Takes the text after the last dot, lowercased. For example, "Scan.TIFF" gives "tiff", and a name
// without a dot gives "".
std::string lowerExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Takes the text after the last '@', for the Message-ID's right side.
std::string domainOf(std::string_view address) {
    std::size_t at = address.rfind('@');
    return at == std::string_view::npos ? "localhost" : std::string(address.substr(at + 1));
}

}  // namespace

// Plain ASCII is returned unchanged. Other text becomes encoded words split only between UTF-8
// characters. For example, 30 two-byte characters split into 22 (44 bytes, since a 23rd would
// reach 46) and then 8.
std::string encodeHeaderWord(std::string_view text) {
    if (isPlainAscii(text))
        return std::string(text);
    // Each encoded word carries whole characters, at most 45 bytes (60 base64 characters).
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size()) {
            std::size_t length = utf8Length(static_cast<unsigned char>(text[end]));
            if (end + length - pos > 45)
                break;
            end += length;
        }
        if (end == pos)
            end = std::min(text.size(), pos + 1);
        // Each later word starts a folded continuation line, CRLF then a space.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + encodeBase64(text.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::string rfc5322Date(const LocalDateTime& m, long utcOffsetMinutes) {
    // The table starts at Thursday, so a day number divisible by 7 is taken as a Thursday.
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long long days = dayNumber(CalendarDate{m.year, m.month, m.day});
    // Adding 7 before the second modulo keeps negative day numbers in 0..6.
    int weekday = static_cast<int>(((days % 7) + 7) % 7);
    // The sign is printed separately from the magnitude. For example, -330 minutes becomes "-0530"
    // and 60 becomes "+0100".
    long offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[weekday], m.day, kMonths[(m.month - 1) % 12], m.year, m.hour, m.minute,
                  m.second, utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return buffer;
}

// Returns false when the sink refuses a piece or the file cannot be read. `error` is set only in
// the read case.
bool writeFaxMail(const FaxMail& mail, std::istream& file, AttachmentEncoding encoding,
                  const MailPieceSink& put, std::string* error,
                  const std::function<void(std::uint64_t)>& fileBytesDone) {
    std::string to;
    for (const std::string& recipient : mail.recipients)
        to += (to.empty() ? "" : ", ") + recipient;
    std::string message;
    message += "From: " + mail.from + "\r\n";
    message += "To: " + to + "\r\n";
    message += "Date: " + rfc5322Date(mail.moment, mail.utcOffsetMinutes) + "\r\n";
    message += "Message-ID: <" + randomHex(16) + "@" + domainOf(mail.from) + ">\r\n";
    message += "Subject: " + encodeHeaderWord(mail.subject) + "\r\n";
    message += "MIME-Version: 1.0\r\n";

    // Uuencode puts the file inline after the text. Otherwise a multipart/mixed body holds the
    // text part and a base64 attachment part.
    bool uu = encoding == AttachmentEncoding::Uuencode;
    std::string boundary = "=_pelmar_" + randomHex(12);
    if (uu) {
        // The text, a blank line and the uuencoded file inline, as older readers expect.
        message += "Content-Type: text/plain; charset=utf-8\r\n";
        message += "Content-Transfer-Encoding: 8bit\r\n\r\n";
        message += withCrLf(mail.text);
        message += "\r\n";
        message += withCrLf(uuencodeBegin(mail.fileName));
    } else {
        // The text part is sent as 7bit when it is ASCII within line limits, and as base64 lines
        // otherwise.
        bool sevenBit = fitsSevenBit(mail.text);
        message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
        message += "This is a message in MIME format.\r\n";
        message += "--" + boundary + "\r\n";
        message += "Content-Type: text/plain; charset=utf-8\r\n";
        message +=
            "Content-Transfer-Encoding: " + std::string(sevenBit ? "7bit" : "base64") + "\r\n\r\n";
        message += sevenBit ? withCrLf(mail.text) : base64Lines(mail.text);
        std::string extension = lowerExtension(mail.fileName);
        // Only a .tif or .tiff extension, in any case, is labelled image/tiff.
        std::string type =
            extension == "tif" || extension == "tiff" ? "image/tiff" : "application/octet-stream";
        message += "--" + boundary + "\r\n";
        message +=
            "Content-Type: " + type + "; " + fileNameParameter("name", mail.fileName) + "\r\n";
        message += "Content-Transfer-Encoding: base64\r\n";
        message += "Content-Disposition: attachment; " +
                   fileNameParameter("filename", mail.fileName) + "\r\n\r\n";
    }
    if (!put(message))
        return false;

    // The file a chunk at a time; a chunk is whole lines of either encoding (57 bytes make a
    // base64 line of 76 characters, 45 bytes an uuencoded line), so the lines come out as if
    // the file had been encoded at once.
    constexpr std::size_t kChunk = 57 * 45 * 24;
    // kChunk is 61560 bytes: 1080 base64 lines of 57 bytes, or 1368 uuencoded lines of 45.
    std::string chunk(kChunk, '\0');
    std::string encoded;
    std::uint64_t done = 0;
    for (;;) {
        file.read(chunk.data(), static_cast<std::streamsize>(kChunk));
        auto got = static_cast<std::size_t>(file.gcount());
        // A short last read sets eof and fail together and is accepted. Only bad, or fail without
        // eof, is an error.
        if (file.bad() || (!file && !file.eof())) {
            if (error)
                *error = "the file cannot be read";
            return false;
        }
        if (got == 0)
            break;
        std::string_view bytes(chunk.data(), got);
        encoded.clear();
        if (uu) {
            appendUuLines(encoded, bytes);
            // appendUuLines output is brought to CRLF line ends like the rest of the message.
            encoded = withCrLf(encoded);
        } else {
            encoded = base64Lines(bytes);
        }
        if (!put(encoded))
            return false;
        done += got;
        if (fileBytesDone)
            fileBytesDone(done);
        // A short chunk means the file ended, which saves one more read.
        if (got < kChunk)
            break;
    }
    if (uu)
        return put(withCrLf(uuencodeEnd(done)));
    return put("--" + boundary + "--\r\n");
}

// The sink always accepts, and the in-memory stream holds `fileBytes`, so the whole message
// collects in `message`. The writer's result is not checked.
std::string composeFaxMail(const FaxMail& mail, AttachmentEncoding encoding) {
    std::istringstream file(mail.fileBytes);
    std::string message;
    writeFaxMail(mail, file, encoding, [&](std::string_view piece) {
        message += piece;
        return true;
    });
    return message;
}

}  // namespace pelmar::mail
