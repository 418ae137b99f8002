// The encoder's output, bit for bit, for the framing rules that peers and stored files rely on.
#include "pelmar/imaging/t4_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "bit_strings.h"
#include "page_fixtures.h"
#include "pelmar/imaging/t4_codes.h"

namespace pelmar::imaging::t4 {
namespace {

using fixtures::kEol;
using fixtures::kRtc;
using fixtures::packBits;

// Builds the runs of fill zeros in the expected bit strings.
std::string zeros(int n) {
    return std::string(static_cast<size_t>(n), '0');
}

CodedStream encode(const PageImage& page, Framing framing, int minLineWords = 0) {
    CodedStream stream;
    encodeRows(page, framing, minLineWords, stream);
    return stream;
}

// Patterns keep the first transmitted bit in bit 0, so they read in reverse against the
// left-to-right bit strings used in the other tests. Looking a code up by run and by table index
// gives the same run length.
TEST(T4CodeTables, PatternsHoldTheFirstTransmittedBitLowest) {
    EXPECT_EQ(codeFor(true, 0).pattern, 0xAC);
    EXPECT_EQ(codeFor(true, 0).length, 8);
    EXPECT_EQ(kEolPattern, 0x800);
    EXPECT_EQ(codeFor(true, 1792).run, 1792);
    EXPECT_EQ(codeFor(false, 2560).length, 12);
    EXPECT_EQ(whiteCodes()[90].run, 1728);
}

TEST(T4CodeTables, EveryWindowFindsTheCodeThatPrefixesIt) {
    for (bool white : {true, false}) {
        const LookupEntry* lookup = white ? whiteLookup() : blackLookup();
        for (const Code& code : white ? whiteCodes() : blackCodes()) {
            for (uint32_t suffix : {0u, 1u, 0x155u, 0x1FFFu}) {
                // Each code's pattern gets arbitrary bits above its length, cut to the lookup
                // window. The entry must still be that code, so the decoder can index with
                // whatever bits follow.
                uint32_t window = (code.pattern | (suffix << code.length)) & kWindowMask;
                EXPECT_EQ(lookup[window].run, code.run) << "white=" << white;
                EXPECT_EQ(lookup[window].length, code.length);
            }
        }
        // A length of 0 marks a window that starts no code, such as an EOL or all fill zeros.
        EXPECT_EQ(lookup[kEolPattern].length, 0) << "EOL is no code";
        EXPECT_EQ(lookup[0].length, 0) << "fill bits are no code";
    }
}

TEST(T4Encoder, RowStartingBlackCodesWhiteZeroFirst) {
    PageImage page = PageImage::filled(kFaxWidth, 1);
    page.setPixel(0, 0, false);
    // EOL, white 0, black 1, white make-up 1664 + terminating 63, fill, RTC.
    std::string row = std::string(kEol) + "00110101" + "010" + "011000" + "00110100";
    // The fill zeros bring the row up to a 16-bit word boundary before the RTC.
    std::string bits = row + zeros(static_cast<int>(16 - row.size() % 16)) + std::string(kRtc);
    EXPECT_EQ(encode(page, Framing::FaxLines).bytes, packBits(bits));
}

TEST(T4Encoder, WhiteFaxRowIsMakeUp1728AndWhiteZero) {
    CodedStream stream = encode(PageImage::filled(kFaxWidth, 1), Framing::FaxLines);
    // EOL, make-up 1728 and white 0 take 29 bits. Three fill zeros make 32, two words, and the
    // 72-bit RTC follows.
    std::string bits = std::string(kEol) + "010011011" + "00110101" + zeros(3) + std::string(kRtc);
    EXPECT_EQ(stream.bytes, packBits(bits));
    EXPECT_EQ(stream.bytes[0], 0x00);
    EXPECT_EQ(stream.bytes[1], 0x28);  // EOL's last bit, then make-up 1728 begins
    // 104 bits = 6 × 16 + 8, which gives word 6, bit 8.
    EXPECT_EQ(stream.bitPosition, 32u + 72u);
    EXPECT_EQ(stream.word(), 6u);
    EXPECT_EQ(stream.bitInWord(), 8);
}

TEST(T4Encoder, MinimumLineLengthCountsFromTheWordHoldingTheEol) {
    PageImage page = PageImage::filled(kFaxWidth, 2);
    CodedStream plain = encode(page, Framing::FaxLines, 0);
    CodedStream padded = encode(page, Framing::FaxLines, 12);
    std::string row = std::string(kEol) + "010011011" + "00110101" + zeros(3);  // 2 words
    EXPECT_EQ(plain.bytes, packBits(row + row + std::string(kRtc)));
    // The minimum of 12 words counts the row's own 2 words, so 10 words of zeros are added. For a
    // row of 29 code bits that is 32 + 160 = 192 bits.
    std::string longRow = row + zeros(10 * 16);  // 12 words
    EXPECT_EQ(padded.bytes, packBits(longRow + longRow + std::string(kRtc)));

    // A row already longer than the minimum gets nothing added.
    PageImage busy = fixtures::alternatingPage(kFaxWidth, 3);
    // Every alternating row is already longer than 12 words, so a minimum of 12 changes nothing.
    EXPECT_EQ(encode(busy, Framing::FaxLines, 12).bytes, encode(busy, Framing::FaxLines, 0).bytes);
}

TEST(T4Encoder, SecondPageFollowsTheFirstPagesRtcWithoutAlignment) {
    CodedStream stream;
    encodeRows(PageImage::filled(kFaxWidth, 1), Framing::FaxLines, 0, stream);
    encodeRows(PageImage::filled(kFaxWidth, 1), Framing::FaxLines, 0, stream);
    std::string codes = std::string(kEol) + "010011011" + "00110101";
    std::string first = codes + zeros(3) + std::string(kRtc);  // 104 bits: word 6, bit 8
    // The second page's EOL starts at bit 104; its row is then filled to bit 144.
    std::string second = codes + zeros(11) + std::string(kRtc);
    EXPECT_EQ(stream.bytes, packBits(first + second));
    EXPECT_EQ(stream.bitPosition, 104u + 40u + 72u);
}

TEST(T4Encoder, TiffRowsFillOnlyToTheNextByte) {
    PageImage page = PageImage::filled(13, 3);
    paintBlackRun(page.row(0), 0, 13);
    paintBlackRun(page.row(2), 0, 13);
    // Black rows: white 0 + black 13 = 16 bits, no fill; the white row: white 13 + 2 fill bits.
    std::string black = "00110101 00000100";
    std::string bits = black + "000011" + "00" + black;
    CodedStream stream = encode(page, Framing::TiffRows);
    EXPECT_EQ(stream.bytes, packBits(bits));
    EXPECT_EQ(stream.bitPosition, 48u) << "the page ends on a word boundary";
}

TEST(T4Encoder, LongRunsUseExtendedMakeUpCodes) {
    PageImage page = PageImage::filled(2560, 1);
    paintBlackRun(page.row(0), 2000, 560);
    // White 2000 = make-up 1984 + 16; black 560 = make-up 512 + 48.
    std::string bits = std::string("000000010010") + "101010" + "0000001101100" + "000001100100";
    EXPECT_EQ(encode(page, Framing::TiffRows).bytes, packBits(bits));

    PageImage wide = PageImage::filled(6000, 1);
    // 6000 = 2560 + 2560 + make-up 832 + 48.
    std::string wideBits = std::string("000000011111") + "000000011111" + "011010010" + "00001011";
    EXPECT_EQ(encode(wide, Framing::TiffRows).bytes, packBits(wideBits));
}

TEST(T4Encoder, WorstCaseRowsOfAnyWidthFitTheGrowingBuffer) {
    for (int width : {1728, 2560, 4000}) {
        PageImage page = fixtures::alternatingPage(width, 4);
        CodedStream stream = encode(page, Framing::FaxLines, 0);
        // 9 bits per pixel pair plus EOL and fill, per row.
        EXPECT_GE(stream.bytes.size(), static_cast<size_t>(width) * 9 / 16 * 4);
        EXPECT_EQ(stream.bytes.size() % 2, 0u);
    }
}

}  // namespace
}  // namespace pelmar::imaging::t4
