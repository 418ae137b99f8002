/*
 * Parses a raw mail into its main header values, a bounded plain-text body and a list of
 * attachments that keep their transfer-encoded text until decoded on request. parseMail reads the
 * top-level headers, then Parser walks the MIME tree through part and multipart and takes inline
 * uuencoded blocks out of plain text. A problem marks the mail damaged with the first reason
 * instead of throwing. Decoded part texts, and the message itself in the rvalue overload, are held
 * in decodedTexts so they live as long as the ParsedMail. decodeAttachment decodes one attachment
 * into a sink in pieces; toUtf8, decodeHeaderWords and foldForMatch handle character sets, RFC
 * 2047 words and case folding.
 */
#include "pelmar/mail/mime_parser.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <optional>

#include "pelmar/mail/transfer_base64.h"
#include "pelmar/mail/uuencode.h"
#include "pelmar/platform/base64.h"
#include "pelmar/platform/codepage.h"

namespace pelmar::mail {

namespace {

// parseHeaderBlock stops after 1000 fields. An attachment beyond the 30th marks the mail damaged
// and is not listed.
constexpr std::size_t kMaxHeaderFields = 1000;
constexpr std::size_t kMaxAttachments = 30;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Cuts UTF-8 text to at most `limit` bytes on a character boundary.
std::string bounded(std::string text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    // Steps back over continuation bytes (10xxxxxx) so the cut lands before a lead byte. For
    // example, "aб" plus more text with limit 2 sees byte 2 as a continuation of "б" and keeps
    // only "a".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

// Tabs become spaces, other C0 controls and DEL are dropped, and bytes from 0x80 up are kept so
// UTF-8 survives.
std::string withoutControls(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\t')
            out += ' ';
        else if (byte >= 0x20 && byte != 0x7F)
            out += c;
    }
    return out;
}

// Splits a message into its header block and its body at the first empty line.
void splitHeaders(std::string_view message, std::string_view& headers, std::string_view& body) {
    std::size_t pos = 0;
    while (pos < message.size()) {
        std::size_t end = message.find('\n', pos);
        if (end == std::string_view::npos)
            break;
        std::string_view line = message.substr(pos, end - pos);
        // The first line that is empty or only CR ends the headers. With no such line, the whole
        // message counts as headers and the body is empty.
        if (line.empty() || line == "\r") {
            headers = message.substr(0, pos);
            body = message.substr(end + 1);
            return;
        }
        pos = end + 1;
    }
    headers = message;
    body = {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// headerForm selects the RFC 2047 word variant, where '_' is a space and soft line breaks do not
// exist. A '=' followed neither by two hex digits nor by a line end is kept literally.
std::string decodeQuotedPrintable(std::string_view text, bool headerForm) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (headerForm && c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // For example, "=C3=A9" gives the two bytes C3 A9.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '=' && !headerForm) {
            // A soft line break: "=" at the end of a line.
            std::size_t j = i + 1;
            // Blanks after the '=' are allowed before the line end and vanish with it.
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
                ++j;
            if (j < text.size() && text[j] == '\r')
                ++j;
            if (j < text.size() && text[j] == '\n') {
                i = j;
                continue;
            }
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// With no Content-Type field, a part counts as text/plain.
struct ContentType {
    std::string type = "text/plain";
    std::string charset;
    std::string boundary;
    std::string name;
};

// Parameters of a structured field, RFC 2231 continuations and charsets included.
std::vector<std::pair<std::string, std::string>> parameters(std::string_view value) {
    std::vector<std::pair<std::string, std::string>> result;
    std::size_t pos = value.find(';');
    while (pos != std::string_view::npos && pos < value.size()) {
        ++pos;
        while (pos < value.size() && std::isspace(static_cast<unsigned char>(value[pos])))
            ++pos;
        std::size_t equals = value.find('=', pos);
        // A parameter without '=' ends the scan, dropping it and everything after it.
        if (equals == std::string_view::npos)
            break;
        std::string key = lower(trim(value.substr(pos, equals - pos)));
        pos = equals + 1;
        while (pos < value.size() && std::isspace(static_cast<unsigned char>(value[pos])))
            ++pos;
        std::string parameter;
        // Quoted values honour backslash escapes. After the closing quote, the scan jumps to the
        // next ';', so anything in between is ignored.
        if (pos < value.size() && value[pos] == '"') {
            ++pos;
            while (pos < value.size() && value[pos] != '"') {
                if (value[pos] == '\\' && pos + 1 < value.size())
                    ++pos;
                parameter += value[pos++];
            }
            pos = value.find(';', pos);
        } else {
            std::size_t end = value.find(';', pos);
            parameter = std::string(trim(value.substr(
                pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
            pos = end;
        }
        result.emplace_back(key, parameter);
        // Stops after 101 parameters, bounding the work on one header.
        if (result.size() > 100)
            break;
    }
    return result;
}

// Turns %XX into one byte. A '%' without two hex digits after it is kept as it is.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of parameter `key`: plain, "key*" (charset'lang'text) or "key*0", "key*1*", ...
std::string parameterValue(const std::vector<std::pair<std::string, std::string>>& params,
                           const std::string& key) {
    // A single extended value "key*" wins over every other form. For example,
    // utf-8''r%C3%A9sum%C3%A9.pdf becomes résumé.pdf. Without two quote marks, the value is only
    // percent-decoded.
    for (const auto& [name, value] : params) {
        if (name == key + "*") {
            std::size_t first = value.find('\'');
            std::size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
            if (second == std::string::npos)
                return percentDecode(value);
            return toUtf8(percentDecode(value.substr(second + 1)), value.substr(0, first));
        }
    }
    std::string joined, charset;
    bool encoded = false;
    // Continuations key*0, key*1, ... are joined in number order up to the first missing number,
    // at most 100. The charset is taken only from an encoded key*0*.
    for (int part = 0; part < 100; ++part) {
        bool found = false;
        for (const auto& [name, value] : params) {
            std::string plainKey = key + "*" + std::to_string(part);
            if (name == plainKey) {
                joined += value;
                found = true;
            } else if (name == plainKey + "*") {
                std::string_view piece = value;
                if (part == 0) {
                    std::size_t first = value.find('\'');
                    std::size_t second =
                        first == std::string::npos ? first : value.find('\'', first + 1);
                    if (second != std::string::npos) {
                        charset = value.substr(0, first);
                        piece = std::string_view(value).substr(second + 1);
                    }
                }
                joined += percentDecode(piece);
                encoded = true;
                found = true;
            }
        }
        if (!found)
            break;
    }
    if (!joined.empty())
        return encoded ? toUtf8(joined, charset) : decodeHeaderWords(joined);
    // The plain key is used only when no extended form was found.
    for (const auto& [name, value] : params)
        if (name == key)
            return decodeHeaderWords(value);
    return {};
}

// The main type is lowercased. boundary is kept as written, since delimiter lines are compared
// exactly; the last boundary parameter wins.
ContentType contentTypeOf(std::string_view value) {
    ContentType type;
    std::string_view main = trim(value.substr(0, value.find(';')));
    if (!main.empty())
        type.type = lower(main);
    auto params = parameters(value);
    type.charset = lower(parameterValue(params, "charset"));
    for (const auto& [name, parameterText] : params)
        if (name == "boundary")
            type.boundary = parameterText;
    type.name = parameterValue(params, "name");
    return type;
}

// The field name is lowercased before comparing, so callers pass the name in lower case.
const std::string* field(const std::vector<HeaderField>& fields, std::string_view name) {
    const std::string* found = nullptr;
    for (const HeaderField& f : fields)
        if (lower(f.name) == name)
            found = &f.value;  // a later field of the same name wins
    return found;
}

// kDecodeChunk bounds the text handled per decoding step; kScanTick is the number of bytes read
// between calls of the scan callback.
constexpr std::size_t kDecodeChunk = 256 * 1024;
constexpr std::size_t kScanTick = 256 * 1024;

// Cuts text into pieces of about kDecodeChunk that end after a line end (a quoted-printable
// escape never spans a line), or anywhere when `atLines` is false.
template <class Take>
bool forEachPiece(std::string_view text, bool atLines, Take take) {
    while (!text.empty()) {
        std::size_t cut = std::min(text.size(), kDecodeChunk);
        if (atLines && cut < text.size()) {
            // For example, 300 KiB of text with atLines gives a first piece that runs to the end
            // of the line crossing 256 KiB. With no later newline, the rest is taken whole.
            std::size_t lineEnd = text.find('\n', cut);
            cut = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        }
        if (!take(text.substr(0, cut)))
            return false;
        text.remove_prefix(cut);
    }
    return true;
}

// One Base64Decoder carries its state across piece edges. Decoding stops at the first bad piece or
// refused sink, and finish checks the leftover tail. read is told how many encoded bytes each
// piece consumed.
bool decodeBase64Into(std::string_view text, const ByteSink& sink,
                      const std::function<void(std::size_t)>& read = {}) {
    Base64Decoder decoder;
    std::string out;
    bool ok = forEachPiece(text, false, [&](std::string_view piece) {
        out.clear();
        if (!decoder.feed(piece, out) || (!out.empty() && !sink(out)))
            return false;
        if (read)
            read(piece.size());
        return true;
    });
    return ok && decoder.finish();
}

// Walks one message, filling mail. haveText makes only the first plain-text part become the body,
// and sinceTick counts bytes read to pace the scanned callback.
struct Parser {
    ParsedMail& mail;
    std::function<void()> scanned;
    bool haveText = false;
    std::size_t sinceTick = 0;

    // For example, three reads of 100 KiB call scanned once, on the third, and restart the count
    // at zero, dropping the 44 KiB over the tick.
    void read(std::size_t bytes) {
        sinceTick += bytes;
        if (sinceTick >= kScanTick) {
            sinceTick = 0;
            if (scanned)
                scanned();
        }
    }

    // Keeps only the first reason; later problems do not overwrite it.
    void damage(const std::string& why) {
        if (!mail.damaged) {
            mail.damaged = true;
            mail.problem = why;
        }
    }

    void addAttachment(std::string name, TransferEncoding encoding, std::string_view encoded) {
        if (mail.attachments.size() >= kMaxAttachments) {
            damage("too many attachments");
            return;
        }
        // The name is cleaned of control characters and cut to 1024 bytes of UTF-8.
        mail.attachments.push_back({bounded(withoutControls(name), 1024), encoding, encoded});
    }

    // Plain text, with any inline uuencoded blocks taken out as attachments. `text` is the
    // part's decoded bytes in its character set.
    void takeText(std::string_view text, std::string_view charset) {
        std::string_view before = text;
        std::size_t pos = 0;
        bool first = true;
        while (pos < text.size()) {
            std::size_t begin = text.find("begin ", pos);
            // Only a "begin " at the start of a line can open a block.
            while (begin != std::string_view::npos && begin > 0 && text[begin - 1] != '\n')
                begin = text.find("begin ", begin + 1);
            if (begin == std::string_view::npos)
                break;
            UuDecodeError error = UuDecodeError::None;
            std::optional<UuBlockSpan> block = findUuBlock(text.substr(begin), &error);
            if (!block) {
                // NoBegin means this "begin " did not open a block, so the scan moves past its 6
                // characters. Any other error damages the mail and returns before a body is set.
                if (error == UuDecodeError::NoBegin) {
                    pos = begin + 6;
                    continue;
                }
                damage("an uuencoded attachment is incomplete");
                return;
            }
            read(block->end);
            // The body keeps only the text before the first block. Text between and after blocks
            // is dropped.
            if (first)
                before = text.substr(0, begin);
            first = false;
            addAttachment(toUtf8(block->name, charset), TransferEncoding::Uuencode,
                          text.substr(begin + block->bodyStart, block->end - block->bodyStart));
            pos = begin + block->end;
        }
        if (!haveText) {
            // Only the start of a long text is kept: convert no more than can be kept.
            std::string body = toUtf8(before.substr(0, kMaxBodyText * 2), charset);
            // Trailing line ends are stripped before the byte limit is applied.
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
                body.pop_back();
            mail.text = bounded(std::move(body), kMaxBodyText);
            haveText = true;
        }
    }

    void part(std::string_view entity, int depth, bool topLevel) {
        if (depth > kMaxMultipartDepth) {
            damage("parts nested too deep");
            return;
        }
        std::string_view headerText, body;
        splitHeaders(entity, headerText, body);
        std::vector<HeaderField> fields = parseHeaderBlock(headerText);
        ContentType type;
        if (const std::string* value = field(fields, "content-type"))
            type = contentTypeOf(*value);
        std::string encoding;
        if (const std::string* value = field(fields, "content-transfer-encoding"))
            encoding = lower(trim(*value));
        std::string fileName = type.name;
        bool attachment = false;
        if (const std::string* value = field(fields, "content-disposition")) {
            auto params = parameters(*value);
            std::string named = parameterValue(params, "filename");
            // A Content-Disposition filename overrides the Content-Type name.
            if (!named.empty())
                fileName = named;
            attachment = lower(trim(value->substr(0, value->find(';')))) == "attachment";
        }
        (void)topLevel;
        if (type.type.rfind("multipart/", 0) == 0) {
            multipart(body, type.boundary, depth);
            return;
        }
        TransferEncoding transfer = encoding == "base64" ? TransferEncoding::Base64
                                    : encoding == "quoted-printable"
                                        ? TransferEncoding::QuotedPrintable
                                        : TransferEncoding::Identity;
        bool isAttachment = !fileName.empty() || (attachment && type.type.rfind("text/", 0) != 0);
        if (transfer == TransferEncoding::Base64 && isAttachment) {
            // Checked now, decoded later straight to where it is kept.
            auto discard = [](std::string_view) { return true; };
            // Damaged base64 marks the mail damaged, and the part is not listed.
            if (!decodeBase64Into(body, discard, [&](std::size_t n) { read(n); }))
                damage("a part's base64 is damaged");
            else
                addAttachment(fileName, transfer, body);
            return;
        }
        if (isAttachment) {
            addAttachment(fileName, transfer, body);
            return;
        }
        // Non-attachment parts such as text/html are ignored.
        if (type.type != "text/plain")
            return;
        if (transfer == TransferEncoding::Identity) {
            takeText(body, type.charset);
            return;
        }
        std::string decoded;
        if (transfer == TransferEncoding::Base64) {
            std::optional<std::string> bytes = decodeBase64Lines(body);
            if (!bytes) {
                damage("a part's base64 is damaged");
                return;
            }
            decoded = std::move(*bytes);
        } else {
            decoded = decodeQuotedPrintable(body, false);
        }
        // The decoded text goes into mail.decodedTexts so it lives as long as mail, since takeText
        // cuts uuencoded attachments out of it.
        auto kept = std::make_shared<const std::string>(std::move(decoded));
        mail.decodedTexts.push_back(kept);
        takeText(*kept, type.charset);
    }

    // Scans line by line for delimiter lines, ignoring trailing blanks on them. Each part runs
    // from after one delimiter line to before the next. Text before the first delimiter is
    // skipped.
    void multipart(std::string_view body, const std::string& boundary, int depth) {
        if (boundary.empty() || boundary.size() > 200) {
            damage("a multipart without a usable boundary");
            return;
        }
        std::string delimiter = "--" + boundary;
        std::size_t pos = 0;
        std::size_t partStart = std::string_view::npos;
        // The condition pos <= size lets a last line without a newline still be examined.
        while (pos <= body.size()) {
            std::size_t end = body.find('\n', pos);
            std::size_t stop = end == std::string_view::npos ? body.size() : end;
            std::string_view line = body.substr(pos, stop - pos);
            read(line.size() + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            std::string_view trimmedLine = line;
            while (!trimmedLine.empty() &&
                   (trimmedLine.back() == ' ' || trimmedLine.back() == '\t'))
                trimmedLine.remove_suffix(1);
            bool closing = trimmedLine == delimiter + "--";
            if (trimmedLine == delimiter || closing) {
                if (partStart != std::string_view::npos) {
                    // The line break before the delimiter belongs to the delimiter.
                    std::size_t partEnd = pos;
                    if (partEnd > partStart && body[partEnd - 1] == '\n')
                        --partEnd;
                    if (partEnd > partStart && body[partEnd - 1] == '\r')
                        --partEnd;
                    part(body.substr(partStart, partEnd - partStart), depth + 1, false);
                    // Stops at the first damaged part, leaving later parts unread.
                    if (mail.damaged)
                        return;
                }
                if (closing)
                    return;
                partStart = end == std::string_view::npos ? body.size() : end + 1;
            }
            if (end == std::string_view::npos)
                break;
            pos = end + 1;
        }
        // Reached when the body ends without the closing delimiter. Parts already closed are kept,
        // the open one is not parsed, and the mail is damaged.
        damage("a multipart without its closing boundary");
    }
};

// Lowercases ASCII A–Z and the Cyrillic capitals. U+0410–042F move up by 0x20, and U+0400–040F
// move to U+0450–045F.
char32_t foldCharacter(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

}  // namespace

// A line starting with a blank continues the previous field. It is appended without its line break
// but with its leading blank, and only while the value is under 16 KiB. Lines without a colon, or
// starting with one, are skipped.
std::vector<HeaderField> parseHeaderBlock(std::string_view block) {
    std::vector<HeaderField> fields;
    std::size_t pos = 0;
    while (pos < block.size() && fields.size() < kMaxHeaderFields) {
        std::size_t end = block.find('\n', pos);
        std::size_t stop = end == std::string_view::npos ? block.size() : end;
        std::string_view line = block.substr(pos, stop - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = end == std::string_view::npos ? block.size() : end + 1;
        if (line.empty())
            continue;
        if ((line[0] == ' ' || line[0] == '\t') && !fields.empty()) {
            if (fields.back().value.size() < 16 * 1024)
                fields.back().value += std::string(line);
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        fields.push_back(
            {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return fields;
}

// UTF-8 and US-ASCII labels are believed only when the bytes are valid UTF-8; otherwise the text
// is read as cp1251. A charset that iconv does not know falls back the same way.
std::string toUtf8(std::string_view bytes, std::string_view charsetName) {
    std::string charset = lower(trim(charsetName));
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") {
        if (isValidUtf8(bytes))
            return std::string(bytes);
        return cp1251ToUtf8(bytes);
    }
    if (charset == "windows-1251" || charset == "cp1251")
        return cp1251ToUtf8(bytes);
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return isValidUtf8(bytes) ? std::string(bytes) : cp1251ToUtf8(bytes);
    std::string out;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[1024];
    // Converts through a 1 KiB buffer. E2BIG only means the buffer filled, so the loop continues.
    // An invalid or incomplete sequence emits U+FFFD and skips one input byte, so conversion
    // always moves forward.
    while (inLeft > 0) {
        char* outPointer = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // a byte the character set does not have
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return out;
}

// Decodes =?charset?B|Q?text?= words into UTF-8. Text outside words is read as UTF-8 when valid
// and as cp1251 otherwise. For example, "=?utf-8?Q?caf=C3=A9?=" gives "café".
std::string decodeHeaderWords(std::string_view value) {
    std::string out;
    std::size_t pos = 0;
    bool lastWasEncoded = false;
    while (pos < value.size()) {
        std::size_t start = value.find("=?", pos);
        std::string_view plain = value.substr(
            pos, start == std::string_view::npos ? std::string_view::npos : start - pos);
        if (start == std::string_view::npos) {
            out += toUtf8(plain, "");
            break;
        }
        // =?charset?E?text?=
        std::size_t q1 = value.find('?', start + 2);
        std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('?', q1 + 1);
        std::size_t close = q2 == std::string_view::npos ? q2 : value.find("?=", q2 + 1);
        // A method field that is not exactly one character keeps the "=?" as text, and scanning
        // resumes right after it.
        if (close == std::string_view::npos || q2 != q1 + 2) {
            out += toUtf8(value.substr(pos, start + 2 - pos), "");
            pos = start + 2;
            lastWasEncoded = false;
            continue;
        }
        // Blanks between two encoded words are dropped (RFC 2047 6.2).
        if (!(lastWasEncoded && trim(plain).empty()))
            out += toUtf8(plain, "");
        std::string charset(value.substr(start + 2, q1 - start - 2));
        std::size_t star = charset.find('*');  // RFC 2231 language
        if (star != std::string::npos)
            charset.resize(star);
        char method = static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1])));
        std::string_view text = value.substr(q2 + 1, close - q2 - 1);
        std::optional<std::string> bytes;
        if (method == 'B')
            bytes = decodeBase64Lines(text);
        else if (method == 'Q')
            bytes = decodeQuotedPrintable(text, true);
        // An unknown method or damaged base64 keeps the whole word as text.
        if (bytes)
            out += toUtf8(*bytes, charset);
        else
            out += toUtf8(value.substr(start, close + 2 - start), "");
        pos = close + 2;
        lastWasEncoded = true;
    }
    return out;
}

// Decodes 2- and 3-byte UTF-8 sequences by hand and folds their case. Other bytes of 0x80 and up
// are copied unchanged. For example, "ÉCOLE" gives "École", since U+00C9 is outside
// foldCharacter's ranges.
std::string foldForMatch(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        char32_t c = lead;
        std::size_t length = 1;
        if (lead >= 0xC0 && lead < 0xE0 && i + 1 < text.size()) {
            c = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && i + 2 < text.size()) {
            c = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            length = 3;
        } else if (lead >= 0x80) {
            out += text.substr(i, lead >= 0xF0 ? std::min<std::size_t>(4, text.size() - i) : 1);
            // A 4-byte lead always advances by 4, even when fewer bytes remain, which ends the
            // loop.
            i += lead >= 0xF0 ? 4 : 1;
            continue;
        }
        appendUtf8(out, foldCharacter(c));
        i += length;
    }
    return out;
}

// Header values are decoded, cleaned of controls and cut to kMaxHeaderValue; the last field of a
// name wins. part receives the whole message, so its top-level Content-Type decides the structure.
ParsedMail parseMail(std::string_view message, const std::function<void()>& scanned) {
    ParsedMail mail;
    std::string_view headerText, body;
    splitHeaders(message, headerText, body);
    std::vector<HeaderField> fields = parseHeaderBlock(headerText);
    auto take = [&](std::string_view name, std::string& into) {
        if (const std::string* value = field(fields, name))
            into = bounded(withoutControls(decodeHeaderWords(*value)), kMaxHeaderValue);
    };
    take("from", mail.from);
    take("to", mail.to);
    take("date", mail.date);
    take("message-id", mail.messageId);
    take("subject", mail.subject);
    take("authentication-results", mail.authenticationResults);
    Parser parser{mail, scanned};
    parser.part(message, 0, true);
    return mail;
}

// The message is moved into a shared string kept in decodedTexts, so the text cut from it lives as
// long as the returned mail.
ParsedMail parseMail(std::string&& message) {
    auto kept = std::make_shared<const std::string>(std::move(message));
    ParsedMail mail = parseMail(std::string_view(*kept));
    mail.decodedTexts.push_back(std::move(kept));
    return mail;
}

// Feeds decoded bytes to sink in pieces. Quoted-printable pieces end at line ends so no escape is
// split, and Identity passes raw pieces through. Returns false when decoding fails or sink
// refuses.
bool decodeAttachment(const MailAttachment& attachment, const ByteSink& sink) {
    switch (attachment.encoding) {
        case TransferEncoding::Base64:
            return decodeBase64Into(attachment.encoded, sink);
        case TransferEncoding::QuotedPrintable:
            return forEachPiece(attachment.encoded, true, [&](std::string_view piece) {
                return sink(decodeQuotedPrintable(piece, false));
            });
        case TransferEncoding::Uuencode:
            return uudecodeLines(attachment.encoded, sink);
        case TransferEncoding::Identity:
            break;
    }
    return forEachPiece(attachment.encoded, false, sink);
}

// Collects the whole decoded attachment in memory; nullopt when decoding fails.
std::optional<std::string> attachmentBytes(const MailAttachment& attachment) {
    std::string bytes;
    if (!decodeAttachment(attachment, [&](std::string_view piece) {
            bytes += piece;
            return true;
        }))
        return std::nullopt;
    return bytes;
}

}  // namespace pelmar::mail
