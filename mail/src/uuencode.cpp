#include "pelmar/mail/uuencode.h"

#include <cctype>

namespace pelmar::mail {

namespace {

char encodeSix(unsigned value) {
    value &= 0x3F;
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
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

void fail(UuDecodeError* error, UuDecodeError what) {
    if (error)
        *error = what;
}

}  // namespace

std::string uuencode(std::string_view bytes, std::string_view path, const Progress& progress) {
    std::size_t cut = path.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    std::size_t lines = bytes.size() / kUuBytesPerLine + 1;
    std::string text;
    text.reserve(lines * 62 + name.size() + 20);
    text += "begin 664 ";
    text += name;
    text += '\n';
    std::size_t tick = lines / 100;
    for (std::size_t line = 0; line < lines; ++line) {
        std::size_t start = line * kUuBytesPerLine;
        std::size_t count = std::min(kUuBytesPerLine, bytes.size() - start);
        if (count == 0) {
            text += " \n";  // the lone blank of a last line of 0 bytes
            break;
        }
        text += static_cast<char>(count + 32);
        for (std::size_t i = 0; i < count; i += 3) {
            unsigned char group[3] = {0x20, 0x20, 0x20};
            for (std::size_t k = 0; k < 3 && i + k < count; ++k)
                group[k] = static_cast<unsigned char>(bytes[start + i + k]);
            text += encodeSix(group[0] >> 2);
            text += encodeSix(((group[0] << 4) | (group[1] >> 4)) & 0x3F);
            text += encodeSix(((group[1] << 2) | (group[2] >> 6)) & 0x3F);
            text += encodeSix(group[2] & 0x3F);
        }
        text += '\n';
        if (progress && tick > 0 && (line + 1) % tick == 0)
            progress(static_cast<double>(line + 1) / static_cast<double>(lines));
    }
    text += "`\nend\n";
    if (progress)
        progress(1.0);
    return text;
}

std::optional<std::string> uudecodeBody(std::string_view text, UuDecodeError* error,
                                        std::size_t* end, const Progress& progress) {
    std::string out;
    std::size_t pos = 0;
    std::size_t tick = text.size() / 100 + 1;
    std::size_t nextTick = tick;
    while (pos < text.size()) {
        std::string_view line = nextLine(text, pos);
        std::string_view trimmed = line;
        while (!trimmed.empty() && trimmed.back() == ' ' && trimmed.size() > 1)
            trimmed.remove_suffix(1);
        if (trimmed == "end") {
            if (end)
                *end = pos;
            if (progress)
                progress(1.0);
            return out;
        }
        if (line.empty())
            continue;  // a blank line counts 0 bytes
        int count = decodeSix(line[0]);
        if (count < 0 || count > static_cast<int>(kUuBytesPerLine)) {
            fail(error, UuDecodeError::BadLine);
            return std::nullopt;
        }
        std::size_t needed = (static_cast<std::size_t>(count) + 2) / 3 * 4;
        if (line.size() - 1 < needed) {
            fail(error, UuDecodeError::Truncated);
            return std::nullopt;
        }
        for (std::size_t i = 0; i < needed; i += 4) {
            int v[4];
            for (int k = 0; k < 4; ++k) {
                v[k] = decodeSix(line[1 + i + k]);
                if (v[k] < 0) {
                    fail(error, UuDecodeError::BadLine);
                    return std::nullopt;
                }
            }
            unsigned char bytes[3] = {static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
                                      static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2)),
                                      static_cast<unsigned char>((v[2] << 6) | v[3])};
            std::size_t have = (i / 4) * 3;
            for (std::size_t k = 0; k < 3 && have + k < static_cast<std::size_t>(count); ++k)
                out += static_cast<char>(bytes[k]);
        }
        if (progress && pos >= nextTick) {
            progress(static_cast<double>(pos) / static_cast<double>(text.size()));
            nextTick = pos + tick;
        }
    }
    fail(error, UuDecodeError::Truncated);
    return std::nullopt;
}

std::optional<UuBlock> uudecode(std::string_view text, UuDecodeError* error, std::size_t* end,
                                const Progress& progress) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lineStart = pos;
        std::string_view line = nextLine(text, pos);
        if (line.rfind("begin ", 0) != 0)
            continue;
        std::string_view rest = line.substr(6);
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 4 &&
               std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits < 3 || digits >= rest.size() || rest[digits] != ' ')
            continue;
        (void)lineStart;
        UuBlock block;
        block.name = std::string(rest.substr(digits + 1));
        std::size_t bodyEnd = 0;
        std::optional<std::string> bytes =
            uudecodeBody(text.substr(pos), error, &bodyEnd, progress);
        if (!bytes)
            return std::nullopt;
        block.bytes = std::move(*bytes);
        if (end)
            *end = pos + bodyEnd;
        return block;
    }
    fail(error, UuDecodeError::NoBegin);
    return std::nullopt;
}

}  // namespace pelmar::mail
