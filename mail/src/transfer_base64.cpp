/*
 * Encodes bytes as MIME base64 in lines of 76 characters ended by CR LF, and decodes such text
 * incrementally. base64Lines sizes its output exactly before writing. Base64Decoder::feed keeps
 * between calls a partial group, its padding count and whether padding has ended the data, so text
 * may arrive in any pieces. finish tells whether the input ended on a group boundary, and
 * decodeBase64Lines runs both on one string.
 */
#include "pelmar/mail/transfer_base64.h"

#include <array>
#include <cstdint>

namespace pelmar::mail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBytesPerLine = 57;  // 76 characters

// Marker values above 63 for decodeTable: whitespace to skip, padding, and anything else. Each has
// bits 0xC0 set, which alphabet values never do.
constexpr std::uint8_t kSkip = 0xFE, kBad = 0xFF, kPad = 0xFD;

constexpr std::array<std::uint8_t, 256> decodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table)
        v = kBad;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    table['\r'] = table['\n'] = table[' '] = table['\t'] = kSkip;
    table['='] = kPad;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = decodeTable();

}  // namespace

std::string base64Lines(std::string_view bytes) {
    // For 100 bytes, 34 groups and 2 lines give 34 * 4 + 2 * 2 = 140 characters: a first line of
    // 76 and a second of 60, each followed by CR LF. Empty input gives an empty string.
    std::size_t groups = (bytes.size() + 2) / 3;
    std::size_t lines = (bytes.size() + kBytesPerLine - 1) / kBytesPerLine;
    std::string out(groups * 4 + lines * 2, '\0');
    char* o = out.data();
    auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    for (std::size_t line = 0; line < size; line += kBytesPerLine) {
        std::size_t end = std::min(size, line + kBytesPerLine);
        std::size_t i = line;
        for (; i + 3 <= end; i += 3) {
            std::uint32_t g = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
            o[0] = kAlphabet[g >> 18];
            o[1] = kAlphabet[(g >> 12) & 63];
            o[2] = kAlphabet[(g >> 6) & 63];
            o[3] = kAlphabet[g & 63];
            o += 4;
        }
        // One leftover byte gives two characters and "=", "="; two leftover bytes give three
        // characters and one "=".
        if (i < end) {
            std::uint32_t g = in[i] << 16;
            if (i + 1 < end)
                g |= in[i + 1] << 8;
            o[0] = kAlphabet[g >> 18];
            o[1] = kAlphabet[(g >> 12) & 63];
            o[2] = i + 1 < end ? kAlphabet[(g >> 6) & 63] : '=';
            o[3] = '=';
            o += 4;
        }
        *o++ = '\r';
        *o++ = '\n';
    }
    return out;
}

bool Base64Decoder::feed(std::string_view text, std::string& out) {
    if (failed_)
        return false;
    std::size_t base = out.size();
    // Allows three bytes per four characters, plus room for a group carried over from an earlier
    // call; stop trims the string to what was written.
    out.resize(base + text.size() / 4 * 3 + 3);
    auto* o = reinterpret_cast<unsigned char*>(out.data()) + base;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    auto stop = [&](bool ok) {
        out.resize(static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data()));
        failed_ = !ok;
        return ok;
    };
    for (std::size_t i = 0; i < size; ++i) {
        // Whole groups of four alphabet characters, the common case, in one step.
        while (have_ == 0 && !ended_ && i + 4 <= size) {
            std::uint8_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]],
                         d = kDecode[in[i + 3]];
            if ((a | b | c | d) & 0xC0)
                break;
            o[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
            o[1] = static_cast<unsigned char>((b << 4) | (c >> 2));
            o[2] = static_cast<unsigned char>((c << 6) | d);
            o += 3;
            i += 4;
        }
        if (i >= size)
            break;
        std::uint8_t v = kDecode[in[i]];
        if (v < 64) {
            // An alphabet character after padding has begun, or after the data has ended, fails
            // the decoder for good.
            if (pad_ > 0 || ended_)
                return stop(false);  // data after the padding
            group_ = (group_ << 6) | v;
            if (++have_ == 4) {
                o[0] = static_cast<unsigned char>(group_ >> 16);
                o[1] = static_cast<unsigned char>(group_ >> 8);
                o[2] = static_cast<unsigned char>(group_);
                o += 3;
                have_ = 0;
                group_ = 0;
            }
        } else if (v == kPad) {
            // Padding needs at least two characters of the group and may not overfill it.
            if (ended_ || have_ < 2 || have_ + pad_ >= 4)
                return stop(false);
            ++pad_;
            if (have_ + pad_ == 4) {
                // For "QQ==", the two characters give 1040, which shifted by 12 bits is 0x410000,
                // so one byte 0x41 is written.
                group_ <<= 6 * pad_;
                *o++ = static_cast<unsigned char>(group_ >> 16);
                if (pad_ == 1)
                    *o++ = static_cast<unsigned char>(group_ >> 8);
                have_ = 0;
                pad_ = 0;
                group_ = 0;
                ended_ = true;
            }
        } else if (v == kBad) {
            return stop(false);
        }
    }
    return stop(true);
}

// False when a group or its padding is incomplete, so "QUJD" passes and "QUI" does not.
bool Base64Decoder::finish() const {
    return !failed_ && have_ == 0 && pad_ == 0;
}

std::optional<std::string> decodeBase64Lines(std::string_view text) {
    Base64Decoder decoder;
    std::string out;
    if (!decoder.feed(text, out) || !decoder.finish())
        return std::nullopt;
    return out;
}

}  // namespace pelmar::mail
