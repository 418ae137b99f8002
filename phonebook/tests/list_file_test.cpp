// Opening lists without ever emptying a file, converting the old layout, and the changes the
// windows make: exactly the rows the user saw, or nothing.
#include "pelmar/phonebook/list_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>

#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/phonebook/sections.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::phonebook {
namespace {

using records::FileOutcome;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

std::string person(std::string_view name, std::string_view number) {
    std::string record(kEntrySize, '\0');
    records::setField(record, 0, 80, name);
    records::setField(record, 264, 30, number);
    records::setField(record, 294, 7, "Auto");
    return record;
}

std::string code(std::string_view city, std::string_view cityCode, std::string_view country) {
    std::string record(kCodeEntrySize, '\0');
    records::setField(record, 0, 80, city);
    records::setField(record, 80, 12, cityCode);
    records::setField(record, 92, 12, country);
    return record;
}

std::string image(const std::vector<std::string>& records) {
    std::string bytes = records::headerBytes(static_cast<std::uint32_t>(records.size()));
    for (const std::string& r : records)
        bytes += r;
    return bytes;
}

class ListFileTest : public ::testing::Test {
  protected:
    ListFileTest() : store(folder.path()) { std::filesystem::create_directory(folder / "TFD"); }
    TempFolder folder;
    records::RecordStore store;
};

TEST_F(ListFileTest, RangeDeleteWithEqualKeysRemovesExactlyTheSelectedRows) {
    std::string petrov0 = person("Petrov", "0"), petrov1 = person("Petrov", "1"),
                ivanov2 = person("Ivanov", "2");
    writeFile(folder / "Phref.dat", image({petrov0, petrov1, ivanov2}));
    ASSERT_EQ(openList(store, 1, 0, 1).rows, 3u);
    // Sorted by name the rows are Ivanov, then the two Petrovs: delete rows 1-2 (both Petrovs).
    ASSERT_TRUE(deleteRows(store, 1, 1, 2).ok());
    EXPECT_EQ(readFile(folder / "Phref.dat"), image({ivanov2}));

    writeFile(folder / "Phref.dat", image({petrov0, petrov1, ivanov2}));
    ASSERT_EQ(openList(store, 1, 0, 6).rows, 3u);  // by number: Petrov#0, Petrov#1, Ivanov#2
    ASSERT_TRUE(deleteRows(store, 1, 0, 1).ok());
    EXPECT_EQ(readFile(folder / "Phref.dat"), image({ivanov2}));

    // Codes sorted by country code, all "7": the rows the user saw go, whatever the order.
    std::vector<std::string> codes;
    for (const char* city : {"Moscow", "Omsk", "Kazan", "Tver", "Perm"})
        codes.push_back(code(city, std::to_string(codes.size() * 111), "7"));
    writeFile(folder / "CodesR.dat", image(codes));
    ASSERT_EQ(openList(store, 2, 0, 3).rows, 5u);
    std::vector<std::string> gone = {*store.record(2, 1), *store.record(2, 2), *store.record(2, 3)};
    ASSERT_TRUE(deleteRows(store, 2, 1, 3).ok());
    std::vector<std::string> left;
    for (const std::string& c : codes)
        if (std::find(gone.begin(), gone.end(), c) == gone.end())
            left.push_back(c);
    EXPECT_EQ(readFile(folder / "CodesR.dat"), image(left));
}

TEST_F(ListFileTest, RandomRangeDeletesMatchAReference) {
    std::mt19937 random(22);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> records;
        std::size_t n = 1 + random() % 12;
        for (std::size_t i = 0; i < n; ++i)  // few distinct keys, so many ties
            records.push_back(person(std::string(1, char('A' + random() % 3)),
                                     std::to_string(random() % 3) + "#" + std::to_string(i)));
        writeFile(folder / "Phref.dat", image(records));
        int key = random() % 2 ? 1 : 6;
        std::uint32_t rows = openList(store, 1, 0, key).rows;
        ASSERT_EQ(rows, n);
        std::uint32_t first = random() % rows, last = first + random() % (rows - first);
        std::vector<std::string> expected = records;
        for (std::uint32_t row = first; row <= last; ++row)
            expected.erase(std::find(expected.begin(), expected.end(), *store.record(1, row)));
        ASSERT_TRUE(deleteRows(store, 1, first, last).ok());
        ASSERT_EQ(readFile(folder / "Phref.dat"), image(expected)) << "round " << round;
    }
}

TEST_F(ListFileTest, ChangesByAnotherProgramBetweenLoadAndEditChangeNothingWrong) {
    std::string a = person("Adams", "1"), b = person("Brown", "2"), c = person("Clark", "3");
    writeFile(folder / "Phref.dat", image({a, b, c}));
    ASSERT_EQ(openList(store, 1, 0, 1).rows, 3u);
    records::RecordStore other(folder.path());
    // Another program deletes Adams: Brown and Clark moved, but they are still found.
    ASSERT_TRUE(other.modRec(1, 2, 0, {}).ok());
    std::string clark2 = person("Clark", "33");
    ASSERT_TRUE(replaceRow(store, 1, 2, clark2).ok());
    ASSERT_TRUE(deleteRows(store, 1, 1, 1).ok());
    EXPECT_EQ(readFile(folder / "Phref.dat"), image({clark2}));
    // Another program edits Clark again: the user's edit and delete of what was shown change
    // nothing.
    std::string clark3 = person("Clark", "333");
    ASSERT_TRUE(other.modRec(1, 1, 0, clark3).ok());
    EXPECT_EQ(replaceRow(store, 1, 2, person("Clark", "9")).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(deleteRows(store, 1, 2, 2).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(readFile(folder / "Phref.dat"), image({clark3}));
    // A row the load does not hold is no record at all.
    EXPECT_EQ(deleteRows(store, 1, 3, 3).outcome, FileOutcome::OutOfRange);
}

TEST_F(ListFileTest, DamagedFilesAreLeftAsTheyAre) {
    const std::string damaged = "this is not a record file at all";
    writeFile(folder / "Phref3.dat", damaged);
    OpenedList opened = openList(store, 1, 3, 1);
    EXPECT_EQ(opened.state, ListState::Damaged);
    EXPECT_EQ(readFile(folder / "Phref3.dat"), damaged);
    writeFile(folder / "CodesE.dat", "RC");
    EXPECT_EQ(openList(store, 4, 0, 1).state, ListState::Damaged);
    EXPECT_EQ(readFile(folder / "CodesE.dat"), "RC");
    // A missing file is created empty; an empty one opens as empty.
    EXPECT_EQ(openList(store, 1, 5, 1).state, ListState::Ready);
    EXPECT_EQ(readFile(folder / "Phref5.dat"), records::headerBytes(0));
}

TEST_F(ListFileTest, ASectionFileSurvivingALostSectionListIsKept) {
    writeFile(folder / "Phref4.dat", image({person("Kept", "1")}));
    SectionNames names = loadSections(folder.path());
    EXPECT_FALSE(names.exists(4));
    EXPECT_TRUE(std::filesystem::exists(folder / "Sections.lst"));
    // Making a new section 4 over it shows its entries instead of emptying it.
    ASSERT_TRUE(storeSectionName(folder.path(), 4, "Found again").ok());
    EXPECT_EQ(openList(store, 1, 4, 1).rows, 1u);
    EXPECT_EQ(readFile(folder / "Phref4.dat"), image({person("Kept", "1")}));
}

std::string oldEntry(std::string_view name) {
    std::string record(kOldEntrySize, '\0');
    records::setField(record, 0, 80, name);
    records::setField(record, 264, 30, "123");
    return record;
}

TEST_F(ListFileTest, OldLayoutIsToldBySizeAndConvertedWholeEntriesOnly) {
    // Entry 1's name at offset 294 of entry 0 reads "Auto..." to a check of the speed field.
    std::string old = records::headerBytes(2) + oldEntry("Acme") + oldEntry("Autotrade Ltd");
    writeFile(folder / "Phref.dat", old);
    EXPECT_TRUE(hasOldLayout(folder / "Phref.dat"));
    EXPECT_EQ(openList(store, 1, 0, 1).state, ListState::OldLayout);
    EXPECT_EQ(readFile(folder / "Phref.dat"), old);
    // A cut-off third entry is dropped, and the header counts what was kept.
    writeFile(folder / "Phref.dat", records::headerBytes(3) + oldEntry("Acme") +
                                        oldEntry("Autotrade Ltd") + oldEntry("Cut").substr(0, 100));
    ASSERT_TRUE(convertOldLayout(folder / "Phref.dat").ok());
    std::string acme = oldEntry("Acme") + std::string("Auto\0\0\0", 7);
    std::string autotrade = oldEntry("Autotrade Ltd") + std::string("Auto\0\0\0", 7);
    EXPECT_EQ(readFile(folder / "Phref.dat"), image({acme, autotrade}));
    EXPECT_FALSE(hasOldLayout(folder / "Phref.dat"));
    EXPECT_EQ(openList(store, 1, 0, 1).rows, 2u);
    // Sections other than Main are checked too.
    writeFile(folder / "Phref7.dat", old);
    EXPECT_EQ(openList(store, 1, 7, 1).state, ListState::OldLayout);
}

TEST_F(ListFileTest, ConversionStoppedByAFullDiskLeavesTheOldFile) {
    std::vector<std::string> entries(40, oldEntry("Entry"));
    std::string old = records::headerBytes(40);
    for (const std::string& e : entries)
        old += e;
    writeFile(folder / "Phref.dat", old);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = old.size();  // the new, longer file cannot be written whole
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Status converted = convertOldLayout(folder / "Phref.dat");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(converted.ok());
    EXPECT_EQ(readFile(folder / "Phref.dat"), old);
    EXPECT_TRUE(hasOldLayout(folder / "Phref.dat"));
}

}  // namespace
}  // namespace pelmar::phonebook
