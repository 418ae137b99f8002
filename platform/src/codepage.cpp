/*
 * Converts between Windows-1251 bytes and UTF-8 text. Bytes below 0x80 map to themselves,
 * 0xC0..0xFF map by offset to one block of letters, and 0x80..0xBF go through kHighHalf; the
 * reverse direction follows the same rules. UTF-8 is decoded strictly, so utf8ToCp1251 and
 * isValidUtf8 refuse malformed text instead of replacing it.
 */
#include "pelmar/platform/codepage.h"

#include <cstdint>

namespace pelmar {

namespace {

// Characters of Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t charOfByte(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kHighHalf[byte - 0x80];
}

std::optional<unsigned char> byteOfChar(char32_t c) {
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    // A linear search of 64 entries; the entry holding U+FFFD is never matched, so that character
    // has no byte.
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] == c && c != 0xFFFD)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Decodes one UTF-8 character at text[pos]; nothing for an invalid or overlong sequence.
std::optional<char32_t> decodeUtf8(std::string_view text, size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    int extra;
    char32_t c;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // All continuation bytes must lie inside text: for a three-byte character at pos 5, text needs
    // at least 8 bytes.
    if (pos + extra >= text.size())
        return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values above U+10FFFF and surrogates: C0 80 builds 0, below the
    // two-byte minimum 0x80, so it fails.
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    // pos moves only on success, so a failure leaves it at the bad character.
    pos += extra + 1;
    return c;
}

}  // namespace

// Writes 1 to 4 bytes by range, so U+0416 becomes D0 96; the value is not checked to be a valid
// code point.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Only a size hint: letters need two bytes, some punctuation three.
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        appendUtf8(out, charOfByte(static_cast<unsigned char>(b)));
    return out;
}

// Any undecodable or unmappable character fails the whole conversion; empty text gives an empty
// string.
std::optional<std::string> utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        auto c = decodeUtf8(text, pos);
        if (!c)
            return std::nullopt;
        auto byte = byteOfChar(*c);
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

// Empty text counts as valid.
bool isValidUtf8(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size())
        if (!decodeUtf8(text, pos))
            return false;
    return true;
}

}  // namespace pelmar
