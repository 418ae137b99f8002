/*
 * Checks the Windows-1251 and UTF-8 conversions in both directions, the case fold of single
 * Windows-1251 bytes, and the base64 encoder and decoder, including input each one must refuse.
 */
#include "pelmar/platform/codepage.h"

#include <gtest/gtest.h>

#include "pelmar/platform/base64.h"

namespace pelmar {
namespace {

TEST(CodepageTest, EveryAssignedByteRoundTrips) {
    // Starting at 1 leaves the zero byte out of the round trip.
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;  // unassigned in Windows-1251
        std::string byte(1, static_cast<char>(b));
        auto back = utf8ToCp1251(cp1251ToUtf8(byte));
        // ASSERT ends the test at the first refusal, so *back is never read from an empty
        // optional.
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, byte) << b;
    }
}

TEST(CodepageTest, KnownCharacters) {
    EXPECT_EQ(cp1251ToUtf8("\xcc\xe8\xf0"), "\xd0\x9c\xd0\xb8\xd1\x80");  // "Мир"
    EXPECT_EQ(cp1251ToUtf8("\xa8\xb8\xb9"), "\xd0\x81\xd1\x91\xe2\x84\x96");  // "Ёё№"
    EXPECT_EQ(utf8ToCp1251("\xe2\x82\xac"), std::string("\x88"));  // euro sign
}

TEST(CodepageTest, RefusesWhatCannotBeStored) {
    EXPECT_FALSE(utf8ToCp1251("\xe4\xb8\xad").has_value());  // a CJK character
    EXPECT_FALSE(utf8ToCp1251("\xff").has_value());          // not UTF-8
    EXPECT_FALSE(utf8ToCp1251("\xc0\x80").has_value());      // overlong
    EXPECT_FALSE(utf8ToCp1251("\xd0").has_value());          // cut short
    EXPECT_FALSE(utf8ToCp1251("\xef\xbf\xbd").has_value());  // U+FFFD has no byte
}

TEST(CodepageTest, FoldsOnlyLatinAndCyrillicCapitals) {
    EXPECT_EQ(foldCp1251('A'), 'a');
    EXPECT_EQ(foldCp1251('Z'), 'z');
    // The Cyrillic range folds by the same offset of 0x20 as the Latin one, as the pairs C0 to E0
    // and DF to FF show.
    EXPECT_EQ(foldCp1251(0xC0), 0xE0);
    EXPECT_EQ(foldCp1251(0xDF), 0xFF);
    EXPECT_EQ(foldCp1251(0xA8), 0xA8);  // "Ё" is outside the fold
    EXPECT_EQ(foldCp1251('a'), 'a');
    EXPECT_EQ(foldCp1251('['), '[');
}

TEST(Base64Test, RoundTripsEveryLengthAndRejectsGarbage) {
    std::string bytes;
    // Lengths 0 to 299 cover every remainder of the length divided by 3, so every padding form is
    // round-tripped. Each new byte is i*7 cut to a char, which spreads values over the whole byte
    // range.
    for (int i = 0; i < 300; ++i) {
        auto decoded = decodeBase64(encodeBase64(bytes));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, bytes);
        bytes += static_cast<char>(i * 7);
    }
    EXPECT_EQ(encodeBase64("Man"), "TWFu");
    EXPECT_EQ(encodeBase64("Ma"), "TWE=");
    // Refused inputs: a length that is not a multiple of 4, padding in the middle of the text, and
    // a newline inside the input.
    EXPECT_FALSE(decodeBase64("TWF").has_value());
    EXPECT_FALSE(decodeBase64("T=Fu").has_value());
    EXPECT_FALSE(decodeBase64("TW\n=").has_value());
}

}  // namespace
}  // namespace pelmar
