// The dialling codes we ship: every row fits a codes entry, and a user's list is never
// overwritten by them.
#include "pelmar/phonebook/shipped_codes.h"

#include <gtest/gtest.h>

#include "pelmar/records/record_bytes.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::phonebook {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Counts the lines that are neither empty nor start with '#', which are the rows parseCodesTable
// should keep. A last line with no newline still counts, because find then returns npos.
std::size_t dataLines(const std::string& text) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // end == at marks an empty line; text[at] is in range because at < size.
        if (text[at] != '#' && end != at)
            ++lines;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(ShippedCodes, EveryShippedRowFitsWithDigitCodes) {
    // The shipped tables are read from PHONEBOOK_DATA_DIR.
    std::string international =
        readFile(std::string(PHONEBOOK_DATA_DIR) + "/codes-international.tsv");
    std::string russia = readFile(std::string(PHONEBOOK_DATA_DIR) + "/codes-russia.tsv");
    std::vector<CodeEntry> rows = parseCodesTable(international);
    EXPECT_EQ(rows.size(), dataLines(international));
    EXPECT_GT(rows.size(), 200u);
    std::vector<CodeEntry> areas = parseCodesTable(russia);
    EXPECT_EQ(areas.size(), dataLines(russia));
    // The Russian table has 89 area codes, each a three-digit city code with no country code.
    EXPECT_EQ(areas.size(), 89u);
    for (const CodeEntry& area : areas) {
        EXPECT_TRUE(area.countryCode.empty());
        EXPECT_EQ(area.cityCode.size(), 3u);
    }
    // Countries without area codes are rows of their own.
    EXPECT_NE(std::find(rows.begin(), rows.end(), CodeEntry{"Denmark", "", "45"}), rows.end());
}

TEST(ShippedCodes, RowsThatDoNotFitArePassedOver) {
    // The columns are name, country code, city code, so "Oslo\t47" yields country 47. Passed over:
    // the comment, a row with no code, letters in a code, an 81-character name, a character
    // outside the code page, a short row and the empty line. Oslo's trailing CR is tolerated.
    std::vector<CodeEntry> rows = parseCodesTable(
        "# comment\nOslo\t47\t\r\nNo codes\t\t\nLetters\t4a\t1\n" + std::string(81, 'x') +
        "\t1\t2\nSnow\xe2\x98\x83\t1\t2\nshort line\t7\n\nKazan\t7\t843");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (CodeEntry{"Oslo", "", "47"}));
    EXPECT_EQ(rows[1], (CodeEntry{"Kazan", "843", "7"}));
}

TEST(ShippedCodes, ListsAreWrittenOnlyWhenMissingUnlessRestored) {
    TempFolder install, shipped;
    writeFile(shipped / "codes-russia.tsv", "Kazan\t\t843\nOmsk\t\t3812\n");
    // Argument 2 writes CodesR.dat from codes-russia.tsv because the list is missing.
    ASSERT_TRUE(installShippedCodes(install.path(), shipped.path(), 2, false).ok());
    std::string made = readFile(install / "CodesR.dat");
    // The file is an 8-byte header plus 104 bytes per codes record.
    EXPECT_EQ(made.size(), 8 + 2 * 104u);
    EXPECT_EQ(made.substr(0, 8), records::headerBytes(2));
    const std::string users = records::headerBytes(0);
    writeFile(install / "CodesR.dat", users);
    // An existing list, even an empty one, is kept; only a true last argument rewrites it from the
    // table.
    ASSERT_TRUE(installShippedCodes(install.path(), shipped.path(), 2, false).ok());
    EXPECT_EQ(readFile(install / "CodesR.dat"), users);
    ASSERT_TRUE(installShippedCodes(install.path(), shipped.path(), 2, true).ok());
    EXPECT_EQ(readFile(install / "CodesR.dat"), made);
    // No shipped table: the list stays missing (an empty list is valid).
    ASSERT_TRUE(installShippedCodes(install.path(), shipped.path(), 4, false).ok());
    EXPECT_FALSE(std::filesystem::exists(install / "CodesE.dat"));
}

}  // namespace
}  // namespace pelmar::phonebook
