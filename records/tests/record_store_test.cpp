// Loads, sorted views, ordered inserts and the journal's lists.
#include "pelmar/records/record_store.h"

#include <gtest/gtest.h>

#include <array>

#include "pelmar/records/recola.h"
#include "record_fixtures.h"

namespace pelmar::records {
namespace {

using fixtures::fileImage;
using fixtures::recordWith;
using fixtures::task;
using fixtures::wordsOf;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The manual clock fixes today as 1 March 2004 at noon, which the journal day windows below count
// back from.
class RecordStoreTest : public ::testing::Test {
  protected:
    // The clock is declared before the store so it already exists when the store is given its
    // address.
    RecordStoreTest() : store(folder.path(), &clock) {
        std::filesystem::create_directory(folder / "TFD");
    }

    // Loads every task and returns the one-character number at offset 240 of each row, in row
    // order.
    std::vector<std::string> taskNumbers() {
        std::vector<std::string> numbers;
        std::uint32_t count = store.openDB(5, 0);
        for (std::uint32_t row = 0; row < count; ++row)
            numbers.emplace_back(store.record(5, row)->substr(240, 1));
        return numbers;
    }

    // Builds a 476-byte journal record holding only a date at offset 285 and a kind byte at offset
    // 475.
    std::string journalRecord(std::string_view date, char kind) {
        return recordWith(476, {{285, date}, {475, std::string_view(&kind, 1)}});
    }

    TempFolder folder;
    ManualClock clock{LocalDateTime{2004, 3, 1, 12, 0, 0}};
    RecordStore store;
};

// Key 1 sorts by offset 0 without regard to case, so both "a" (record 1) and "A" (record 2) come
// before "B" (record 0); the index file holds those record numbers as little-endian words, one per
// row.
TEST_F(RecordStoreTest, SortedLoadShowsRowsInOrderAndWritesTheIndexFile) {
    writeFile(folder / "Phref.dat",
              fileImage(3, {recordWith(301, {{0, "B"}}), recordWith(301, {{0, "a"}}),
                            recordWith(301, {{0, "A"}})}));
    ASSERT_EQ(store.openDB(1, 1), 3u);
    EXPECT_EQ(store.record(1, 0)->substr(0, 1), "a");
    EXPECT_EQ(store.record(1, 1)->substr(0, 1), "A");
    EXPECT_EQ(store.record(1, 2)->substr(0, 1), "B");
    EXPECT_EQ(wordsOf(readFile(folder / "TFD" / "Phref.ind")),
              (std::vector<std::uint32_t>{1, 2, 0}));
    EXPECT_EQ(store.recordNumberOfRow(1, 0), 1u);
    // A row past the loaded count has no record number.
    EXPECT_FALSE(store.recordNumberOfRow(1, 3));
}

// Keys 1, 3 and 5 start at offsets where record 0 has 'a', so those sorts give [0, 1]; keys 2, 4
// and 6 give [1, 0].
TEST_F(RecordStoreTest, EachKeyStartsAtItsOffset) {
    // Phone book keys at 0, 80, 160, 240, 252, 264: record 1 is smaller on odd keys.
    std::array<std::size_t, 6> offsets = {0, 80, 160, 240, 252, 264};
    std::string first(301, '\0'), second(301, '\0');
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        first[offsets[k]] = k % 2 ? 'b' : 'a';
        second[offsets[k]] = k % 2 ? 'a' : 'b';
    }
    writeFile(folder / "Phref.dat", fileImage(2, {first, second}));
    for (int key = 1; key <= 6; ++key) {
        ASSERT_EQ(store.openDB(1, key), 2u);
        std::vector<std::uint32_t> expected =
            key % 2 ? std::vector<std::uint32_t>{0, 1} : std::vector<std::uint32_t>{1, 0};
        EXPECT_EQ(wordsOf(readFile(folder / "TFD" / "Phref.ind")), expected) << "key " << key;
    }
}

// Loading an empty file still writes an index file, zero bytes long.
TEST_F(RecordStoreTest, EmptyAndSingleFilesWriteEmptyAndSingleIndexes) {
    ASSERT_TRUE(store.createDB(2).ok());
    EXPECT_EQ(store.openDB(2, 1), 0u);
    ASSERT_TRUE(std::filesystem::exists(folder / "TFD" / "Codes.ind"));
    EXPECT_EQ(readFile(folder / "TFD" / "Codes.ind"), "");
    ASSERT_TRUE(store.addRec(2, recordWith(104, {{0, "x"}})).ok());
    EXPECT_EQ(store.openDB(2, 1), 1u);
    EXPECT_EQ(wordsOf(readFile(folder / "TFD" / "Codes.ind")), std::vector<std::uint32_t>{0});
}

// Kinds 2 and 4 share one loaded slot: loading kind 4 replaces the kind 2 rows, so row 0 of kind 2
// is "e1", and closing kind 2 empties kind 4 as well.
TEST_F(RecordStoreTest, CodeListsShareOneSlot) {
    writeFile(folder / "CodesR.dat",
              fileImage(2, {recordWith(104, {{0, "r1"}}), recordWith(104, {{0, "r2"}})}));
    writeFile(folder / "CodesE.dat", fileImage(1, {recordWith(104, {{0, "e1"}})}));
    ASSERT_EQ(store.openDB(2, 1), 2u);
    ASSERT_EQ(store.openDB(4, 1), 1u);
    EXPECT_EQ(store.record(2, 0)->substr(0, 2), "e1");
    EXPECT_FALSE(store.record(2, 1));
    store.closeDB(2);
    EXPECT_FALSE(store.record(4, 0));
}

// retRec fills the buffer only for a loaded row and a buffer at least one record long; 161 bytes
// is one short, and after closeDB every row is gone.
TEST_F(RecordStoreTest, RowsBeyondTheLoadedSetReadNothing) {
    writeFile(folder / "SrvTl.dat", fileImage(1, {recordWith(162, {{0, "x"}})}));
    ASSERT_EQ(store.openDB(6, 0), 1u);
    std::array<std::byte, 162> buffer{};
    std::array<std::byte, 161> shortBuffer{};
    EXPECT_TRUE(store.retRec(6, 0, buffer));
    EXPECT_EQ(buffer[0], std::byte{'x'});
    EXPECT_FALSE(store.retRec(6, 1, buffer));
    EXPECT_FALSE(store.retRec(6, 4000000000u, buffer));
    EXPECT_FALSE(store.retRec(6, 0, shortBuffer));
    store.closeDB(6);
    EXPECT_FALSE(store.retRec(6, 0, buffer));
}

// The last modRec argument is the record as the caller saw it; the write goes ahead only if the
// file still holds those bytes at that number.
TEST_F(RecordStoreTest, WritesCheckWhatTheCallerSawBeforeChangingIt) {
    std::string a = recordWith(301, {{0, "a"}});
    std::string b = recordWith(301, {{0, "b"}});
    std::string c = recordWith(301, {{0, "c"}});
    writeFile(folder / "Phref.dat", fileImage(2, {a, b}));
    ASSERT_EQ(store.openDB(1, 1), 2u);
    std::uint32_t numberOfB = *store.recordNumberOfRow(1, 1);
    std::string seen = *store.record(1, 1);
    // Another program deletes record 0 meanwhile: the number now names nothing, or another.
    RecordStore other(folder.path());
    ASSERT_TRUE(other.modRec(1, 2, 0, {}).ok());
    // After the other store's delete the file holds one record, so number 1 is past the end and
    // gives OutOfRange.
    EXPECT_EQ(store.modRec(1, 1, numberOfB, c, seen).outcome, FileOutcome::OutOfRange);
    ASSERT_TRUE(other.addRec(1, a).ok());  // file is now [b, a]
    // Number 1 now holds a, not the expected b, so both overwrite and delete give Mismatch and
    // change nothing.
    EXPECT_EQ(store.modRec(1, 1, 1, c, b).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(store.modRec(1, 2, 1, {}, b).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(readFile(folder / "Phref.dat"), fileImage(2, {b, a}));
    EXPECT_TRUE(store.modRec(1, 1, 0, c, b).ok());
    EXPECT_EQ(readFile(folder / "Phref.dat"), fileImage(2, {c, a}));
}

// removeRecords is given (number, bytes) pairs and finds records by their bytes when they have
// moved; b and twin have the same bytes.
TEST_F(RecordStoreTest, BulkDeleteFindsMovedRecordsByTheirBytesOrChangesNothing) {
    std::string a = recordWith(301, {{0, "a"}});
    std::string b = recordWith(301, {{0, "b"}});
    std::string c = recordWith(301, {{0, "c"}});
    std::string twin = recordWith(301, {{0, "b"}});
    writeFile(folder / "Phref.dat", fileImage(4, {a, b, c, twin}));
    // The caller saw b at 1 and c at 2; another program has since deleted a, so both moved.
    RecordStore other(folder.path());
    ASSERT_TRUE(other.modRec(1, 2, 0, {}).ok());
    // After the other delete the file is [b, c, twin]; the removal takes the first b and c,
    // leaving one twin, and the reported count, 1, equals the records left.
    FileResult removed = store.removeRecords(1, {{1, b}, {2, c}});
    ASSERT_TRUE(removed.ok()) << removed.message;
    EXPECT_EQ(removed.count, 1u);
    EXPECT_EQ(readFile(folder / "Phref.dat"), fileImage(1, {twin}));
    // Two equal records asked for, one there: nothing goes.
    EXPECT_EQ(store.removeRecords(1, {{0, b}, {0, twin}}).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(store.removeRecords(1, {{0, a}}).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(readFile(folder / "Phref.dat"), fileImage(1, {twin}));
}

// Task records are placed by moment whatever the date form; equal moments keep the order they were
// added in, so b stays ahead of c.
TEST_F(RecordStoreTest, TasksGoInMomentOrder) {
    ASSERT_TRUE(store.createDB(5).ok());
    struct Step {
        const char* number;
        const char* date;
        const char* time;
    };
    const Step steps[] = {
        {"a", "01.02.2004", "10:00"},  // 1 Feb 10:00
        {"b", "01-31-2004", "23:00"},  // 31 Jan 23:00, month first: before 1 Feb
        {"c", "31.01.2004", "23:00"},  // same moment as b, day first: after b
        {"d", "01.02.2004", "9:59"},   // one-digit hour
        {"e", "02-01-2004", "00:00"},  // 1 Feb midnight, month first
        {"f", "31.12.2003", "23:59"},  // earliest
        {"g", "29.02.2004", "0:01"},   // leap day
        {"h", "01.03.2004", "00:00"},  // the day after the leap day
    };
    for (const Step& s : steps)
        ASSERT_TRUE(store.addRec(5, task(s.number, s.date, s.time)).ok());
    EXPECT_EQ(taskNumbers(), (std::vector<std::string>{"f", "b", "c", "e", "d", "a", "g", "h"}));
}

// The flat AddRec works on the process-wide store once a data folder is set, and for tasks returns
// the new count.
TEST_F(RecordStoreTest, OrderedInsertReturnsTheNewCountAndPutsUnreadableDatesLast) {
    ASSERT_TRUE(store.createDB(5).ok());
    SetDataFolder(folder.path());
    EXPECT_EQ(AddRec(5, task("x", "not a date", "10:00")), 1u);
    EXPECT_EQ(AddRec(5, task("b", "02.01.2004", "10:00")), 2u);
    EXPECT_EQ(AddRec(5, task("a", "01.01.2004", "bad")), 3u);
    EXPECT_EQ(AddRec(5, task("c", "01.01.2004", "10:00")), 4u);
    // An unreadable date goes after every readable one; an unreadable time still sorts by its
    // date, here after c's 10:00 on the same day and before the next day.
    EXPECT_EQ(taskNumbers(), (std::vector<std::string>{"c", "a", "b", "x"}));
    // The process-wide folder is cleared so later tests start without one.
    SetDataFolder({});
}

// openLogNew replaces the old list with the decimal numbers of the kind '3' records, each ending
// in CRLF; the '1' and '4' records are left out.
TEST_F(RecordStoreTest, NewItemListIsWrittenAfreshEveryTime) {
    writeFile(folder / "TFD" / "~newjrn.ind", "7\r\n9\r\n11\r\n");
    writeFile(folder / "Sesjrn.dat",
              fileImage(4, {journalRecord("01.03.2004", '3'), journalRecord("01.03.2004", '1'),
                            journalRecord("01.03.2004", '3'), journalRecord("01.03.2004", '4')}));
    EXPECT_EQ(store.openLogNew(), 2u);
    EXPECT_EQ(readFile(folder / "TFD" / "~newjrn.ind"), "0\r\n2\r\n");
    // The loaded set becomes just the listed records, so row 1 is file record 2 and there is no
    // row 2.
    EXPECT_EQ(store.recordNumberOfRow(3, 1), 2u);
    EXPECT_FALSE(store.record(3, 2));
    // getGR counts kinds within the loaded set only, so record 1's '1' is not counted.
    EXPECT_EQ(store.getGR('3'), 2u);
    EXPECT_EQ(store.getGR('1'), 0u);
}

// Counts come from the loaded set, so they stay zero until a load.
TEST_F(RecordStoreTest, CountsByJournalKind) {
    writeFile(folder / "Sesjrn.dat", fileImage(3, {journalRecord("", '3'), journalRecord("", '1'),
                                                   journalRecord("", '3')}));
    EXPECT_EQ(store.getGR('3'), 0u);  // nothing loaded yet
    ASSERT_EQ(store.openDB(3, 0), 3u);
    EXPECT_EQ(store.getGR('3'), 2u);
    EXPECT_EQ(store.getGR('1'), 1u);
    EXPECT_EQ(store.getGR('4'), 0u);
}

// Group '1' takes kinds '1' and '3', group '2' takes kinds '2' and '4', and kind '5' is in
// neither; zero days means no day limit.
TEST_F(RecordStoreTest, GroupIndexListsItsKindsWithinRealDays) {
    // Today is 1 March 2004 (a leap year). With 7 days, 23 Feb is the last day left out.
    writeFile(folder / "Sesjrn.dat",
              fileImage(8, {
                               journalRecord("01.03.2004", '3'),  // 0 today, incoming
                               journalRecord("02-23-2004", '1'),  // 1 23 Feb, month first: out
                               journalRecord("24.02.2004", '1'),  // 2 24 Feb: in
                               journalRecord("02-29-2004", '4'),  // 3 outgoing
                               journalRecord("garbled", '3'),     // 4 unreadable: listed
                               journalRecord("31.01.2004", '3'),  // 5 long ago
                               journalRecord("01.03.2004", '2'),  // 6 outgoing
                               journalRecord("01.03.2004", '5'),  // 7 no group
                           }));
    ASSERT_EQ(store.openDB(3, 0), 8u);
    std::filesystem::path jrn1 = folder / "TFD" / "jrn1.ind";
    EXPECT_EQ(store.buildLogIndex('1', 0, jrn1), 5u);
    EXPECT_EQ(wordsOf(readFile(jrn1)), (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
    // With 7 days, a record is kept when it is fewer than 7 days back: 24 Feb is 6 days back and
    // stays, 23 Feb is 7 and goes, and the unreadable date is still listed.
    EXPECT_EQ(store.buildLogIndex('1', 7, jrn1), 3u);
    EXPECT_EQ(wordsOf(readFile(jrn1)), (std::vector<std::uint32_t>{0, 2, 4}));
    // Two days back from 1 March 2004 keeps yesterday, 29 February, which a day key of
    // 30-day months (29 Feb = 1 Mar - 2) would have dropped.
    EXPECT_EQ(store.buildLogIndex('2', 2, folder / "TFD" / "jrn2.ind"), 2u);
    EXPECT_EQ(wordsOf(readFile(folder / "TFD" / "jrn2.ind")), (std::vector<std::uint32_t>{3, 6}));
    // One day keeps only today, so 29 February drops out.
    EXPECT_EQ(store.buildLogIndex('2', 1, folder / "TFD" / "jrn2.ind"), 1u);
    EXPECT_EQ(store.buildLogIndex('1', 30, jrn1), 4u);  // 31 January is 30 days back: out
    store.closeDB(3);
    // With nothing loaded, the index lists no records.
    EXPECT_EQ(store.buildLogIndex('1', 0, jrn1), 0u);
}

// Only kind '3' records 1 and 2 are loaded after openLogNew, and the group index names them by
// their file numbers 1 and 2, not by their rows 0 and 1.
TEST_F(RecordStoreTest, GroupIndexAfterTheNewItemListNamesFileRecords) {
    writeFile(folder / "Sesjrn.dat",
              fileImage(3, {journalRecord("01.03.2004", '1'), journalRecord("01.03.2004", '3'),
                            journalRecord("01.03.2004", '3')}));
    ASSERT_EQ(store.openLogNew(), 2u);
    std::filesystem::path index = folder / "TFD" / "jrn1.ind";
    EXPECT_EQ(store.buildLogIndex('1', 0, index), 2u);
    EXPECT_EQ(wordsOf(readFile(index)), (std::vector<std::uint32_t>{1, 2}));
}

// The flat functions report through plain values: CreateDB, RetRec and ModRec give 1 or 0, while
// the two journal appends each give 1.
TEST_F(RecordStoreTest, FlatOperationsWorkOnTheProcessStore) {
    std::array<std::byte, 476> buffer{};
    EXPECT_EQ(CreateDB(3), 0);  // no data folder named yet
    SetDataFolder(folder.path());
    EXPECT_EQ(CreateDB(3), 1);
    EXPECT_EQ(AddRec(3, journalRecord("01.03.2004", '3')), 1u);
    EXPECT_EQ(AddRec(3, journalRecord("02.03.2004", '4')), 1u);
    EXPECT_EQ(OpenDB(3, 0), 2u);
    EXPECT_EQ(GetGR('4'), 1u);
    EXPECT_EQ(RetRec(3, 1, buffer), 1);
    EXPECT_EQ(buffer[475], std::byte{'4'});
    EXPECT_EQ(RetRec(3, 2, buffer), 0);
    // Deleting record 0 succeeds, while record 5 lies past the end and gives 0.
    EXPECT_EQ(ModRec(3, 2, 0, {}), 1);
    EXPECT_EQ(ModRec(3, 2, 5, {}), 0);
    // The only record left is kind '4', so no new items are listed.
    EXPECT_EQ(OpenLogNew(), 0u);
    EXPECT_EQ(OpenDB(3, 0), 1u);
    EXPECT_EQ(BuildLogIndex('2', 0, folder / "TFD" / "jrn2.ind"), 1u);
    CloseDB(3);
    EXPECT_EQ(GetGR('4'), 0u);
    // Section 2 sends phone book files to Phref2.dat; the section is set back to 0 and the folder
    // cleared at the end because the process store outlives this test.
    GetSectionNum(2);
    EXPECT_EQ(CreateDB(1), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "Phref2.dat"));
    GetSectionNum(0);
    SetDataFolder({});
}

}  // namespace
}  // namespace pelmar::records
