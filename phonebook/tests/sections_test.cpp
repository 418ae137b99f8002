// "Sections.lst": parsing, validation and the locked rewrite that drops stale lines.
#include "pelmar/phonebook/sections.h"

#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar::phonebook {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

TEST(Sections, ParsingIgnoresBadLinesAndValidationFallsBack) {
    // The input holds blank lines, numbers 0 and 100 that are out of range, a non-numeric line, a
    // Windows-1251 name for 3, a second line for 1 ending in a bare LF, and "5" with no name. Only
    // 1 and 3 survive: the later line for 1 wins, and the name for 3 is stored as UTF-8.
    SectionNames names = parseSections(
        "1 Clients\r\n\r\n0 Zero\r\n100 Big\r\nx Bad\r\n"
        "3 \xCA\xEB\xE8\xE5\xED\xF2\xFB\r\n1 Partners\n5");
    EXPECT_EQ(names.names[1], "Partners");
    EXPECT_EQ(names.names[3], "Клиенты");
    EXPECT_FALSE(names.exists(0));
    EXPECT_FALSE(names.exists(5));  // a number without a name is no section
    // 1 and 3 are named, so 2 is the lowest free number.
    EXPECT_EQ(names.lowestFree(), 2);
    // Negative and unnamed numbers give 0 (Main). Numbers above kMaxSection are first clamped to
    // it, so 150 becomes 99 and then 0 here, but 99 in a full list.
    EXPECT_EQ(names.validated(-4), 0);
    EXPECT_EQ(names.validated(3), 3);
    EXPECT_EQ(names.validated(2), 0);
    EXPECT_EQ(names.validated(150), 0);  // 99, which has no name
    // 3 steps past the unnamed 2 to 1, and below 1 there is only Main (0).
    EXPECT_EQ(names.nearestBelow(3), 1);
    EXPECT_EQ(names.nearestBelow(1), 0);
    SectionNames full;
    for (int n = 1; n <= kMaxSection; ++n)
        full.names[n] = "S";
    EXPECT_FALSE(full.lowestFree());  // 99 named sections and Main: no 100th
    EXPECT_EQ(full.validated(150), 99);
}

TEST(Sections, RewriteDropsStaleLinesAndKeepsOthers) {
    TempFolder folder;
    writeFile(folder / "Sections.lst", "2 Old name\r\n7 Suppliers\r\n2 Older\r\n");
    // Storing a name drops every line for that number, stale or not, and appends the new line in
    // Windows-1251 after the other lines, which keep their order.
    ASSERT_TRUE(storeSectionName(folder.path(), 2, "Раздел 2").ok());
    EXPECT_EQ(readFile(folder / "Sections.lst"), "7 Suppliers\r\n2 \xD0\xE0\xE7\xE4\xE5\xEB 2\r\n");
    // An empty name removes the section's line.
    ASSERT_TRUE(storeSectionName(folder.path(), 7, "").ok());
    EXPECT_EQ(readFile(folder / "Sections.lst"), "2 \xD0\xE0\xE7\xE4\xE5\xEB 2\r\n");
    EXPECT_EQ(loadSections(folder.path()).names[2], "Раздел 2");
    // Rejected in turn: 81 characters, a line break, a character with no Windows-1251 byte, and
    // number 100. The file is left as it was each time.
    EXPECT_FALSE(storeSectionName(folder.path(), 3, std::string(81, 'x')).ok());
    EXPECT_FALSE(storeSectionName(folder.path(), 3, "Line\nbreak").ok());
    EXPECT_FALSE(storeSectionName(folder.path(), 3, "\xe2\x98\x83").ok());  // not in the code page
    EXPECT_FALSE(storeSectionName(folder.path(), 100, "x").ok());
    EXPECT_EQ(readFile(folder / "Sections.lst"), "2 \xD0\xE0\xE7\xE4\xE5\xEB 2\r\n");
}

}  // namespace
}  // namespace pelmar::phonebook
