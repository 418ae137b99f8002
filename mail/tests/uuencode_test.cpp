/*
 * Checks the uuencode writer and reader, SMTP dot-stuffing, bare address extraction and the line
 * reader. Encoded blocks are decoded again at sizes around the 45-byte line capacity, with both LF
 * and CRLF line ends, and damaged blocks must be refused with a named error.
 */
#include "pelmar/mail/uuencode.h"

#include <gtest/gtest.h>

#include "pelmar/mail/line_reader.h"
#include "pelmar/mail/smtp_session.h"

using namespace pelmar::mail;

namespace {

// Byte i is (i * 53 + 7) mod 256, e.g. 7, 60, 113; since 53 is odd, any 256 consecutive bytes take
// every value once.
std::string bytesOf(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 53 + 7) & 0xFF);
    return bytes;
}

// Turns each LF into CRLF, as text may look after mail transport.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

}  // namespace

TEST(Uuencode, WritesTheClassicForm) {
    // 90 bytes: two full lines, then the lone blank of an empty last line.
    std::string ninety = uuencode(std::string(90, 'A'), "C:\\docs\\fax.pmx");
    // Splits on LF, expecting every line of the block, "end" included, to end with one.
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < ninety.size();) {
        std::size_t end = ninety.find('\n', pos);
        lines.push_back(ninety.substr(pos, end - pos));
        pos = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u);
    // The name keeps only the last path component, after "\" here and after "/" in the one-byte
    // case.
    EXPECT_EQ(lines[0], "begin 664 fax.pmx");
    EXPECT_EQ(lines[1][0], 'M');
    // 45 bytes make 15 four-character groups, 60 characters, after the length character 'M' (32 +
    // 45).
    EXPECT_EQ(lines[1].size(), 61u);
    EXPECT_EQ(lines[2][0], 'M');
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines[4], "`");
    EXPECT_EQ(lines[5], "end");
    // 1 byte: length "!" and one group, filled with blanks; value 0 written as "`".
    EXPECT_EQ(uuencode(std::string(1, '\0'), "dir/x"), "begin 664 x\n!`\"`@\n`\nend\n");
}

TEST(Uuencode, DecodesWhatItEncodesAfterTransportInEveryForm) {
    // 44, 45, 46 and 90 test partial, full and two full lines; 0 an empty block; 14 a line
    // starting with ".".
    for (std::size_t size : {0u, 1u, 2u, 3u, 14u, 44u, 45u, 46u, 59u, 90u, 1000u}) {
        std::string bytes = bytesOf(size);
        std::string text = uuencode(bytes, "f.bin");
        for (const std::string& form : {text, crlf(text)}) {
            // Text before "begin" must be skipped.
            std::optional<UuBlock> block = uudecode("Text before\r\n" + form);
            ASSERT_TRUE(block) << size;
            EXPECT_EQ(block->name, "f.bin");
            EXPECT_EQ(block->bytes, bytes) << size;
        }
    }
}

TEST(Uuencode, RefusesBlocksThatAreDamagedOrCutShort) {
    std::string good = uuencode(bytesOf(100), "f.bin");
    struct Case {
        const char* what;
        std::string text;
        UuDecodeError error;
    };
    // The first newline at or after 20 ends the first data line, since the "begin 664 f.bin"
    // header is 16 characters; the 10 characters just before it are erased, leaving its count
    // larger than its data.
    std::string lineCut = good;
    lineCut.erase(good.find('\n', 20) - 10, 10);  // first data line shorter than its count
    // 'N' counts 46 bytes, over 45; "#" counts 3 bytes but is followed by a CR; '{' lies above
    // '`', the highest character of the alphabet.
    std::vector<Case> cases = {
        {"no begin", "hello\nworld\n", UuDecodeError::NoBegin},
        {"no end", good.substr(0, good.find("`\nend")), UuDecodeError::Truncated},
        {"line shorter than its count", lineCut, UuDecodeError::Truncated},
        {"count over 45", "begin 644 x\nNAAAA\n`\nend\n", UuDecodeError::BadLine},
        {"control character", "begin 644 x\n#A\rAA\n`\nend\n", UuDecodeError::BadLine},
        {"character beyond the alphabet", "begin 644 x\n#AAA{\n`\nend\n", UuDecodeError::BadLine},
    };
    for (const Case& c : cases) {
        // Preset to None so the comparison shows what uudecode itself stored.
        UuDecodeError error = UuDecodeError::None;
        EXPECT_FALSE(uudecode(c.text, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(SmtpData, LinesStartingWithADotAreStuffedAndTheBodyEnds) {
    // Line ends become CRLF, a leading dot is doubled, an unterminated last line gets CRLF, and
    // ".\r\n" closes the body; empty input gives only the terminator.
    EXPECT_EQ(stuffDataLines("a\n.\n..b\r\nc"), "a\r\n..\r\n...b\r\nc\r\n.\r\n");
    EXPECT_EQ(stuffDataLines(".x\r\n"), "..x\r\n.\r\n");
    EXPECT_EQ(stuffDataLines(""), ".\r\n");
    // uuencoded lines of 14 bytes begin with "." (14 + 32 = 46).
    std::string encoded = uuencode(bytesOf(14), "f");
    ASSERT_NE(encoded.find("\n."), std::string::npos);
    // The stuffed dot lines never form a bare ".", so the first "\r\n.\r\n" is the terminator, 5
    // bytes from the end.
    EXPECT_EQ(stuffDataLines(encoded).find("\r\n.\r\n"), stuffDataLines(encoded).size() - 5);
}

TEST(SmtpData, BareAddressesAreTakenOnlyWhenSafeForACommand) {
    EXPECT_EQ(bareAddress("Fax Office <fax@example.org>"), "fax@example.org");
    EXPECT_EQ(bareAddress("  a@b  "), "a@b");
    // A CRLF with a second command inside the angle brackets is refused.
    EXPECT_FALSE(bareAddress("a@b>\r\nRCPT TO:<x@y"));
    EXPECT_FALSE(bareAddress("no-at-sign"));
    // An address with a space inside it is refused, while surrounding blanks are trimmed.
    EXPECT_FALSE(bareAddress("a b@c"));
}

TEST(LineReader, FramesLinesHoweverTheBytesArriveAndBoundsThem) {
    LineReader reader;
    std::string stream = "+OK ready\r\n+OK\r\nbare LF\nlast";
    // Feeding one byte at a time checks lines split across appends; CRLF and bare LF both end a
    // line.
    for (char c : stream)
        reader.append(std::string_view(&c, 1));
    EXPECT_EQ(reader.takeLine(), "+OK ready");
    EXPECT_EQ(reader.takeLine(), "+OK");
    EXPECT_EQ(reader.takeLine(), "bare LF");
    // "last" has no line end, so it stays buffered and is not returned.
    EXPECT_FALSE(reader.takeLine());
    EXPECT_FALSE(reader.overflowed());
    // A reader capped at 8 bytes overflows on 10 bytes with no line end.
    LineReader small(8);
    small.append("0123456789");
    EXPECT_TRUE(small.overflowed());
}
