/*
 * Tests ProfileText, which parses INI text held in memory, and the free helpers profileInteger and
 * cutToCharacters. value() looks up a key by section and key name, ignoring case and trimming
 * blanks; the first match wins, and an empty result means the key was not found. set() changes,
 * adds or removes a key and leaves every other line in place, and content() returns the resulting
 * text. isStorableValue decides which values a single line can hold.
 */
#include "pelmar/platform/profile_text.h"

#include <gtest/gtest.h>

namespace pelmar {
namespace {

// One lookup case. An expected value of nullopt means the key must not be found. PrintTo prints
// only the name, so gtest shows a readable label instead of binary content.
struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, ReadsAsTheProfileFunctionsDo) {
    const ReadCase& c = GetParam();
    // The case name is streamed too, so a failure says which row broke.
    EXPECT_EQ(ProfileText(c.content).value(c.section, c.key), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(
        ReadCase{"plain", "[MODEM]\nWaitCalls=3\n", "MODEM", "WaitCalls", "3"},
        ReadCase{"case-insensitive names", "[modem]\nwaitcalls=3\n", "MODEM", "WAITCALLS", "3"},
        ReadCase{"blanks trimmed", "[MODEM]\n waitcalls = 3 \n", "MODEM", "WaitCalls", "3"},
        ReadCase{"blanks in section line", "  [ MODEM ]  \nA=1\n", "MODEM", "A", "1"},
        ReadCase{"first key wins", "[M]\nA=1\nA=2\n", "M", "A", "1"},
        ReadCase{"first section wins", "[M]\nB=1\n[M]\nA=2\n", "M", "A", std::nullopt},
        ReadCase{"double quotes dropped", "[M]\nA=\"x y\"\n", "M", "A", "x y"},
        ReadCase{"single quotes dropped", "[M]\nA='x'\n", "M", "A", "x"},
        ReadCase{"unmatched quote kept", "[M]\nA=\"x'\n", "M", "A", "\"x'"},
        ReadCase{"cut at zero byte", std::string("[M]\nA=ab\0cd\n", 12), "M", "A", "ab"},
        ReadCase{"CRLF lines", "[M]\r\nA=1\r\n", "M", "A", "1"},
        ReadCase{"empty value", "[M]\nA=\n", "M", "A", ""},
        ReadCase{"missing key", "[M]\nA=1\n", "M", "B", std::nullopt},
        ReadCase{"key of another section", "[M]\nA=1\n[N]\n", "N", "A", std::nullopt},
        ReadCase{"comment is no key", "[M]\n;A=1\n", "M", ";A", std::nullopt},
        ReadCase{"equals in value", "[M]\nA=b=c\n", "M", "A", "b=c"},
        ReadCase{"no trailing newline", "[M]\nA=1", "M", "A", "1"},
        ReadCase{"binary garbage", std::string("\xff\xfe[\x01\n=\n\0\0\n[M\nA=1\0x", 18), "M", "A",
                 "1"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; "first key wins" becomes first_key_wins.
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Parsing stops at the first character that is not a digit: "12abc" gives 12, and "0x10" gives 0
// because it stops at x. Text with no digits gives 0, and a value too large for int is held at
// 2147483647.
TEST(ProfileIntegerTest, ReadsLeadingNumberOrZero) {
    struct {
        const char* text;
        int expected;
    } cases[] = {{"3", 3},   {" 42 ", 42},  {"-7", -7}, {"12abc", 12},
                 {"abc", 0}, {"", 0},       {"+5", 5},  {"99999999999999", 2147483647},
                 {"-", 0},   {"0x10", 0}};
    // Each case's text is streamed so a failure names its input.
    for (auto& c : cases) EXPECT_EQ(profileInteger(c.text), c.expected) << c.text;
}

TEST(ProfileWriteTest, KeepsOtherLinesAndOrder) {
    std::string original = "; settings\n[MODEM]\nComPort=2\n\n; end of modem\n[COMMON]\nX=1\n";
    ProfileText text(original);
    // Names are given in lower case, but the existing ComPort line is still updated in place;
    // comments, the blank line and the order stay the same.
    text.set("modem", "comport", "3");
    EXPECT_EQ(text.content(),
              "; settings\n[MODEM]\nComPort=3\n\n; end of modem\n[COMMON]\nX=1\n");
}

TEST(ProfileWriteTest, NewKeyGoesAtTheEndOfItsSection) {
    ProfileText text("[MODEM]\nA=1\n\n[COMMON]\nX=1\n");
    // B is placed after the last key of MODEM, before the blank line that ends the section.
    text.set("MODEM", "B", "2");
    EXPECT_EQ(text.content(), "[MODEM]\nA=1\nB=2\n\n[COMMON]\nX=1\n");
}

TEST(ProfileWriteTest, CreatesMissingSectionAndKeepsCRLF) {
    ProfileText text("[MODEM]\r\nA=1\r\n");
    // A missing section is added at the end of the text, and the new lines use the CRLF endings
    // the text already has.
    text.set("EMAIL", "User", "me");
    EXPECT_EQ(text.content(), "[MODEM]\r\nA=1\r\n[EMAIL]\r\nUser=me\r\n");
}

TEST(ProfileWriteTest, AddsToFileWithoutFinalNewline) {
    ProfileText text("[M]\nA=1");
    // A newline is added after the last line first, so the new key does not join A=1.
    text.set("M", "B", "2");
    EXPECT_EQ(text.content(), "[M]\nA=1\nB=2\n");
}

TEST(ProfileWriteTest, RemovesKey) {
    ProfileText text("[M]\nA=1\nB=2\n");
    // nullopt removes the whole line, and the key name matches regardless of case.
    text.set("M", "a", std::nullopt);
    EXPECT_EQ(text.content(), "[M]\nB=2\n");
}

TEST(ProfileWriteTest, RefusesUnstorableValues) {
    // An equals sign or blanks inside a value are fine; CR, LF and a zero byte would each break or
    // cut the line.
    EXPECT_TRUE(ProfileText::isStorableValue("plain = text"));
    EXPECT_FALSE(ProfileText::isStorableValue("a\nb"));
    EXPECT_FALSE(ProfileText::isStorableValue("a\rb"));
    EXPECT_FALSE(ProfileText::isStorableValue(std::string("a\0b", 3)));
}

TEST(CutToCharactersTest, CutsWholeUtf8Characters) {
    // The limit counts characters, not bytes; text shorter than the limit is returned whole.
    EXPECT_EQ(cutToCharacters("abcdef", 3), "abc");
    EXPECT_EQ(cutToCharacters("\xd0\x9c\xd0\xb8\xd1\x80", 2), "\xd0\x9c\xd0\xb8");  // "Мир" -> "Ми"
    EXPECT_EQ(cutToCharacters("ab", 5), "ab");
}

}  // namespace
}  // namespace pelmar
