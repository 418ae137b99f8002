/*
 * Checks that caller identity text is composed to fit its fixed field with room for a terminator.
 * It also checks that numbers and names from the remote end are cleaned and bounded, and that
 * identity is taken only from complete lines.
 */
#include "pelmar/line/caller_identity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace pelmar::line {
namespace {

TEST(CallerIdentity, CombinedTextAlwaysFitsItsFieldWithTheTerminator) {
    // Number and name lengths around the 80-byte field: 78, 79, 80 and far beyond.
    struct Case {
        size_t number, name;
    };
    for (Case c : {Case{20, 55}, Case{20, 56}, Case{20, 57}, Case{32, 64}, Case{10, 0}}) {
        std::string text =
            composeCallerIdentity(std::string(c.number, '5'), std::string(c.name, 'a'));
        // The expected length is the number alone when the name is empty, otherwise number plus
        // name plus three characters, capped at 79. For example, 20 + 57 + 3 = 80 becomes 79.
        size_t whole = c.number + (c.name ? c.name + 3 : 0);
        EXPECT_EQ(text.size(), std::min<size_t>(whole, 79)) << c.number << "+" << c.name;
        std::array<char, kCallerIdentityCapacity> field;
        // Pre-filling with '#' makes strlen prove that a terminator sits right after the text
        // rather than finding an old byte.
        field.fill('#');
        EXPECT_EQ(copyTerminated(text, field), text.size());
        EXPECT_EQ(std::strlen(field.data()), text.size());
    }
    std::array<char, 4> tiny;
    // A 4-byte field holds 3 characters plus the terminator.
    EXPECT_EQ(copyTerminated("123456", tiny), 3u);
    EXPECT_STREQ(tiny.data(), "123");
}

TEST(CallerIdentity, RemoteTextIsBoundedAndCleaned) {
    // Spaces, parentheses, dashes and the escape byte are dropped, while the digits 2 and J of the
    // escape sequence remain as "2".
    EXPECT_EQ(cleanCallerNumber(" +7 (495) 123-45-67\x1b[2J"), "+749512345672");
    EXPECT_EQ(cleanCallerNumber(std::string(500, '9')).size(), kCallerNumberLimit);
    EXPECT_EQ(cleanCallerName("  Ivan\x07 \x1b"
                              "Petrov\x7f  "),
              "Ivan Petrov");
    EXPECT_EQ(cleanCallerName(std::string(300, 'n')).size(), kCallerNameLimit);
}

TEST(CallerIdentity, FoundOnlyInCompleteLines) {
    // The NMBR line has no closing CR LF, so it is incomplete and yields nothing.
    EXPECT_FALSE(findCallerIdentity("\r\nRING\r\n\r\nNMBR = 5551"));
    auto identity =
        findCallerIdentity("\r\nDATE = 1212\r\nNMBR = 5551234\r\nNAME = ACME\x01 LTD\r\n");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->text(), "5551234 (ACME LTD)");
    auto numberOnly = findCallerIdentity("NMBR=+4930123\r\n");
    ASSERT_TRUE(numberOnly);
    EXPECT_EQ(numberOnly->text(), "+4930123");
    // A line with the key but no '=' gives no value.
    EXPECT_FALSE(findModemLineValue("NMBR no equals\r\nOK\r\n", "NMBR"));
}

}  // namespace
}  // namespace pelmar::line
