/*
 * Encodes bytes as uuencoded text, and finds and decodes uuencoded blocks in text. Encoding writes
 * a "begin 664 name" line, then lines of up to kUuBytesPerLine bytes each led by a length
 * character, then a zero-length line and "end". Decoding finds the first valid begin line and
 * hands the text after it to uudecodeLines, which decodes line by line into a buffer passed to a
 * sink until "end". findUuBlock only checks a block and reports where it lies, while uudecode and
 * uudecodeBody keep the bytes.
 */
#include "pelmar/mail/uuencode.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pelmar::mail {

namespace {

char encodeSix(unsigned value) {
    value &= 0x3F;
    // A 6-bit value of 0 is written as '`', and any other as the value plus 32, so 1 gives '!'.
    return value == 0 ? '`' : static_cast<char>(value + 32);
}

// The value of a character of a line: blank and "`" are both 0.
int decodeSix(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x60)
        return -1;
    return (byte - 32) & 0x3F;
}

std::string_view nextLine(std::string_view text, std::size_t& pos) {
    std::size_t end = text.find('\n', pos);
    std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(pos, stop - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // pos moves past the LF, or to the end when there is none, and a CR before the LF is dropped.
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

// The value of each character (bit 6 set: not a uuencode character).
constexpr std::array<unsigned char, 256> sixTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = c >= 0x20 && c <= 0x60 ? static_cast<unsigned char>((c - 32) & 0x3F) : 0x40;
    return table;
}
constexpr std::array<unsigned char, 256> kSix = sixTable();

void fail(UuDecodeError* error, UuDecodeError what) {
    if (error)
        *error = what;
}

}  // namespace

void appendUuLines(std::string& text, std::string_view bytes, const Progress& progress) {
    std::size_t lines = (bytes.size() + kUuBytesPerLine - 1) / kUuBytesPerLine;
    std::size_t base = text.size();
    // Every line: length character, 4 characters per started group, LF.
    text.resize(base + (bytes.size() + 2) / 3 * 4 + lines * 2);
    char* o = text.data() + base;
    auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t tick = lines / 100;
    for (std::size_t line = 0; line < lines; ++line) {
        std::size_t start = line * kUuBytesPerLine;
        // Only the last line can hold fewer bytes than kUuBytesPerLine.
        std::size_t count = std::min(kUuBytesPerLine, bytes.size() - start);
        *o++ = static_cast<char>(count + 32);
        for (std::size_t i = 0; i < count; i += 3) {
            unsigned char g0 = in[start + i];
            // Missing bytes of the last group are filled with blanks; the length character tells a
            // decoder how many bytes are real.
            unsigned char g1 = i + 1 < count ? in[start + i + 1] : 0x20;
            unsigned char g2 = i + 2 < count ? in[start + i + 2] : 0x20;
            o[0] = encodeSix(g0 >> 2);
            o[1] = encodeSix(((g0 << 4) | (g1 >> 4)) & 0x3F);
            o[2] = encodeSix(((g1 << 2) | (g2 >> 6)) & 0x3F);
            o[3] = encodeSix(g2 & 0x3F);
            o += 4;
        }
        *o++ = '\n';
        // Reports about every hundredth of the lines. With fewer than 100 lines tick is 0, so only
        // uuencode's final report is made.
        if (progress && tick > 0 && (line + 1) % tick == 0)
            progress(static_cast<double>(line + 1) / static_cast<double>(lines));
    }
    text.resize(static_cast<std::size_t>(o - text.data()));
}

std::string uuencodeBegin(std::string_view path) {
    std::size_t cut = path.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    // Only the part after the last '/' or '\' is used, so "dir/a.pdf" gives "begin 664 a.pdf".
    return "begin 664 " + std::string(name) + "\n";
}

std::string uuencodeEnd(std::uint64_t size) {
    // A file that fills its last line (or is empty) gets a lone blank line of 0 bytes.
    return size % kUuBytesPerLine == 0 ? " \n`\nend\n" : "`\nend\n";
}

std::string uuencode(std::string_view bytes, std::string_view path, const Progress& progress) {
    std::string text = uuencodeBegin(path);
    text.reserve(text.size() + (bytes.size() + 2) / 3 * 4 + bytes.size() / 20 + 16);
    appendUuLines(text, bytes, progress);
    text += uuencodeEnd(bytes.size());
    if (progress)
        progress(1.0);
    return text;
}

bool uudecodeLines(std::string_view text, const UuSink& sink, UuDecodeError* error,
                   std::size_t* end, const Progress& progress) {
    // Decoded a line at a time into a small buffer handed on when it fills.
    constexpr std::size_t kFlushAt = 60 * 1024;
    // The spare bytes past kFlushAt hold the line that crosses it, since a flush happens only
    // after a line is written.
    std::string out(kFlushAt + 64, '\0');
    std::size_t length = 0;
    std::size_t pos = 0;
    // tick is at least 1, so progress on short text is still spaced out and is reported about a
    // hundred times at most.
    std::size_t tick = text.size() / 100 + 1;
    std::size_t nextTick = tick;
    while (pos < text.size()) {
        std::string_view line = nextLine(text, pos);
        std::string_view trimmed = line;
        // Trailing blanks are cut but never the last character, so an "end " line matches and a
        // lone blank stays a zero-length line.
        while (!trimmed.empty() && trimmed.back() == ' ' && trimmed.size() > 1)
            trimmed.remove_suffix(1);
        if (trimmed == "end") {
            if (end)
                *end = pos;
            if (progress)
                progress(1.0);
            // The buffered bytes are handed on before returning, and end is the offset just past
            // the "end" line.
            return length == 0 || sink(std::string_view(out.data(), length));
        }
        if (line.empty())
            continue;  // a blank line counts 0 bytes
        int count = decodeSix(line[0]);
        // The length character must decode to no more than kUuBytesPerLine; characters after the
        // needed groups are ignored.
        if (count < 0 || count > static_cast<int>(kUuBytesPerLine)) {
            fail(error, UuDecodeError::BadLine);
            return false;
        }
        // Each started group of 3 bytes takes 4 characters, so a count of 10 needs 16.
        std::size_t needed = (static_cast<std::size_t>(count) + 2) / 3 * 4;
        if (line.size() - 1 < needed) {
            fail(error, UuDecodeError::Truncated);
            return false;
        }
        const auto* chars = reinterpret_cast<const unsigned char*>(line.data()) + 1;
        auto* o = reinterpret_cast<unsigned char*>(out.data()) + length;
        unsigned bad = 0;
        // Decodes every group before checking, gathering bit 6 of each value in bad so one test
        // rejects the whole line.
        for (std::size_t i = 0; i < needed; i += 4, o += 3) {
            unsigned v0 = kSix[chars[i]], v1 = kSix[chars[i + 1]], v2 = kSix[chars[i + 2]],
                     v3 = kSix[chars[i + 3]];
            bad |= v0 | v1 | v2 | v3;
            o[0] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
            o[1] = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
            o[2] = static_cast<unsigned char>((v2 << 6) | v3);
        }
        if (bad & 0x40) {
            fail(error, UuDecodeError::BadLine);
            return false;
        }
        length += static_cast<std::size_t>(count);  // the group's filling is overwritten next
        if (length >= kFlushAt) {
            if (!sink(std::string_view(out.data(), length)))
                return false;
            length = 0;
        }
        if (progress && pos >= nextTick) {
            progress(static_cast<double>(pos) / static_cast<double>(text.size()));
            nextTick = pos + tick;
        }
    }
    // Running out of text before an "end" line is a truncated block.
    fail(error, UuDecodeError::Truncated);
    return false;
}

std::optional<std::string> uudecodeBody(std::string_view text, UuDecodeError* error,
                                        std::size_t* end, const Progress& progress) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    auto append = [&](std::string_view bytes) {
        out.append(bytes);
        return true;
    };
    if (!uudecodeLines(text, append, error, end, progress))
        return std::nullopt;
    return out;
}

namespace {

// The first "begin" line of `text` ("begin", a mode of 3 or 4 digits, a blank, the name): its
// name and where the lines after it start.
bool findBeginLine(std::string_view text, std::string& name, std::size_t& bodyStart) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view line = nextLine(text, pos);
        if (line.rfind("begin ", 0) != 0)
            continue;
        std::string_view rest = line.substr(6);
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 4 &&
               std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        // Needs 3 or 4 digits and then a blank: "begin 644 a" matches, while "begin 64 a" and
        // "begin 12345 a" do not.
        if (digits < 3 || digits >= rest.size() || rest[digits] != ' ')
            continue;
        name = std::string(rest.substr(digits + 1));
        bodyStart = pos;
        return true;
    }
    return false;
}

}  // namespace

std::optional<UuBlockSpan> findUuBlock(std::string_view text, UuDecodeError* error) {
    UuBlockSpan block;
    if (!findBeginLine(text, block.name, block.bodyStart)) {
        fail(error, UuDecodeError::NoBegin);
        return std::nullopt;
    }
    std::size_t bodyEnd = 0;
    auto discard = [](std::string_view) { return true; };
    // The body is decoded into a sink that drops the bytes, only to check it and find where it
    // ends.
    if (!uudecodeLines(text.substr(block.bodyStart), discard, error, &bodyEnd))
        return std::nullopt;
    // Offsets from uudecodeLines count from the body, so bodyStart is added to make them count
    // from the start of text.
    block.end = block.bodyStart + bodyEnd;
    return block;
}

std::optional<UuBlock> uudecode(std::string_view text, UuDecodeError* error, std::size_t* end,
                                const Progress& progress) {
    UuBlock block;
    std::size_t bodyStart = 0;
    if (!findBeginLine(text, block.name, bodyStart)) {
        fail(error, UuDecodeError::NoBegin);
        return std::nullopt;
    }
    std::size_t bodyEnd = 0;
    std::optional<std::string> bytes =
        uudecodeBody(text.substr(bodyStart), error, &bodyEnd, progress);
    if (!bytes)
        return std::nullopt;
    block.bytes = std::move(*bytes);
    if (end)
        *end = bodyStart + bodyEnd;
    return block;
}

}  // namespace pelmar::mail
