// The files the store writes, byte for byte, and what it does with damaged files.
#include <gtest/gtest.h>

#include <filesystem>

#include "pelmar/records/record_store.h"
#include "record_fixtures.h"

namespace pelmar::records {
namespace {

using fixtures::fileImage;
using fixtures::littleEndian;
using fixtures::recordWith;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Only the TFD subfolder is made here; no data file exists until a test writes or creates one.
class RecordStoreFiles : public ::testing::Test {
  protected:
    RecordStoreFiles() : store(folder.path()) { std::filesystem::create_directory(folder / "TFD"); }
    TempFolder folder;
    RecordStore store;
};

// One row of the kind-to-file table: the kind number, its data file name and its fixed record
// size.
struct GoldenCase {
    int kind;
    const char* file;
    std::size_t size;
};

// Each of the six kinds maps to its own file and record size; createDB writes only the 8-byte
// header with a count of zero.
TEST_F(RecordStoreFiles, EveryKindWritesHeaderAndPaddedRecords) {
    const GoldenCase cases[] = {{1, "Phref.dat", 301},  {2, "CodesR.dat", 104},
                                {3, "Sesjrn.dat", 476}, {4, "CodesE.dat", 104},
                                {5, "Tl.dat", 574},     {6, "SrvTl.dat", 162}};
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(store.createDB(c.kind).ok());
        EXPECT_EQ(readFile(folder / c.file), std::string("RCDB\0\0\0\0", 8));
        // "Иван" in Windows-1251, then NUL padding to the record's end; the last byte set
        // shows that the record is written whole.
        std::string first(c.size, '\0');
        first.replace(0, 4, "\xC8\xE2\xE0\xED");
        // Setting the final byte proves the store writes all c.size bytes and does not stop at the
        // first NUL.
        first[c.size - 1] = '1';
        std::string second(c.size, '\0');
        second.replace(0, 2, "Zz");
        // Task records are placed by their date at offset 277; with equal moments the two records
        // keep the order they were added in, so the expected image holds up for kind 5 too.
        if (c.kind == 5) {  // tasks go in date order: give both the same moment
            first.replace(277, 10, "01.02.2004");
            second.replace(277, 10, "01.02.2004");
        }
        ASSERT_TRUE(store.addRec(c.kind, first).ok());
        ASSERT_TRUE(store.addRec(c.kind, second).ok());
        // The header count is little-endian, so two records give the bytes 02 00 00 00.
        std::string expected = std::string("RCDB\x02\x00\x00\x00", 8) + first + second;
        EXPECT_EQ(readFile(folder / c.file), expected);
    }
}

// Section 3 is chosen before the file exists, so both the data file and its index carry the
// section number and no plain Phref.dat is made.
TEST_F(RecordStoreFiles, PhoneBookSectionsHaveTheirOwnFiles) {
    store.getSectionNum(3);
    ASSERT_TRUE(store.createDB(1).ok());
    ASSERT_TRUE(store.addRec(1, recordWith(301, {{0, "b"}})).ok());
    ASSERT_TRUE(store.addRec(1, recordWith(301, {{0, "a"}})).ok());
    EXPECT_EQ(store.openDB(1, 1), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder / "Phref3.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Phref.dat"));
    // Sorted by the first key, "a" (record 1) precedes "b" (record 0), giving the index words 1
    // and 0.
    EXPECT_EQ(readFile(folder / "TFD" / "Phref3.ind"), littleEndian(1) + littleEndian(0));
}

// The header says one record, so the append is written at byte 8 + 162, over the torn bytes, and
// the count becomes 2.
TEST_F(RecordStoreFiles, AppendAfterBytesBeyondTheCountLandsAtTheCountedEnd) {
    std::string kept = recordWith(162, {{0, "kept"}});
    writeFile(folder / "SrvTl.dat", fileImage(1, {kept}) + "torn half of an append");
    std::string added = recordWith(162, {{0, "added"}});
    ASSERT_TRUE(store.addRec(6, added).ok());
    ASSERT_EQ(store.openDB(6, 0), 2u);
    EXPECT_EQ(store.record(6, 1), added);
    EXPECT_EQ(readFile(folder / "SrvTl.dat").substr(0, 8 + 2 * 162), fileImage(2, {kept, added}));
}

// A bad magic value, a file shorter than its header, or an empty file loads nothing and refuses
// every write; a count larger than the data loads only the whole records that are present.
TEST_F(RecordStoreFiles, DamagedFilesAreRefusedAndLeftAsTheyAre) {
    std::string record = recordWith(476, {{0, "x"}});
    struct Case {
        const char* name;
        std::string image;
        std::uint32_t loads;
    };
    const Case cases[] = {
        {"wrong magic", "XXXX" + littleEndian(1) + record, 0},
        {"a few bytes", "RCD", 0},
        {"empty", "", 0},
        {"count beyond the file", fileImage(4000000000u, {record}), 1},
        {"count beyond a short tail", fileImage(3, {record}) + "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / "Sesjrn.dat", c.image);
        EXPECT_EQ(store.openDB(3, 0), c.loads);
        if (c.loads == 0) {
            EXPECT_FALSE(store.addRec(3, record).ok());
            EXPECT_FALSE(store.modRec(3, 2, 0, record).ok());
            EXPECT_FALSE(store.modRec(3, 1, 0, record).ok());
            EXPECT_EQ(readFile(folder / "Sesjrn.dat"), c.image);
        } else {
            EXPECT_EQ(store.record(3, 0), record);
            EXPECT_FALSE(store.record(3, 1));
        }
    }
}

// createDB refuses to overwrite a file with a foreign magic value, a file too short to judge, or
// one that holds records.
TEST_F(RecordStoreFiles, CreateKeepsFilesThatHoldRecordsOrAreNoRecordFiles) {
    // The programs create a file when a load finds nothing, which a damaged file also gives.
    const std::string images[] = {"XXXX" + littleEndian(0) + "user data", "RCD",
                                  fileImage(1, {recordWith(162, {{0, "kept"}})})};
    for (const std::string& image : images) {
        writeFile(folder / "SrvTl.dat", image);
        EXPECT_FALSE(store.createDB(6).ok());
        EXPECT_EQ(readFile(folder / "SrvTl.dat"), image);
    }
    // An empty file, or a zero count followed by stray bytes, is rewritten to a bare header.
    for (const std::string& image : {std::string(), fileImage(0, {}) + "tail"}) {
        writeFile(folder / "SrvTl.dat", image);
        EXPECT_TRUE(store.createDB(6).ok());
        EXPECT_EQ(readFile(folder / "SrvTl.dat"), fileImage(0, {}));
    }
}

// The header claims 9 records but only one whole record follows, so the new record goes at byte 8
// + 162, the three stray bytes are lost and the count becomes 2.
TEST_F(RecordStoreFiles, AppendToAFileShorterThanItsHeaderContinuesAfterTheLastWholeRecord) {
    std::string first = recordWith(162, {{0, "first"}});
    writeFile(folder / "SrvTl.dat", fileImage(9, {first}) + "abc");
    std::string second = recordWith(162, {{0, "second"}});
    ASSERT_TRUE(store.addRec(6, second).ok());
    EXPECT_EQ(readFile(folder / "SrvTl.dat"), fileImage(2, {first, second}));
}

// For both overwrite (mode 1) and delete (mode 2), any number from the count upward, including a
// very large one, is OutOfRange and the file stays as it was.
TEST_F(RecordStoreFiles, RecordNumbersAtOrBeyondTheCountChangeNothing) {
    std::vector<std::string> records = {recordWith(104, {{0, "a"}}), recordWith(104, {{0, "b"}})};
    for (std::uint32_t count : {0u, 2u}) {
        std::vector<std::string> held(records.begin(), records.begin() + count);
        std::string image = fileImage(count, held);
        writeFile(folder / "CodesR.dat", image);
        for (std::uint32_t number : {count, count + 1, 4000000000u}) {
            for (int mode : {1, 2}) {
                FileResult result = store.modRec(2, mode, number, records[0]);
                EXPECT_EQ(result.outcome, FileOutcome::OutOfRange) << count << " " << number;
            }
        }
        EXPECT_EQ(readFile(folder / "CodesR.dat"), image);
    }
}

// Modes 0, 3, -1 and 65538 are refused; 65538 has 2 in its low 16 bits and is still refused, so
// the mode is not cut down to 16 bits.
TEST_F(RecordStoreFiles, OnlyModeTwoDeletesAndTasksHaveNoOverwrite) {
    std::string a = recordWith(104, {{0, "a"}});
    std::string b = recordWith(104, {{0, "b"}});
    std::string c = recordWith(104, {{0, "c"}});
    writeFile(folder / "CodesE.dat", fileImage(2, {a, b}));
    for (int mode : {0, 3, -1, 65538})
        EXPECT_EQ(store.modRec(4, mode, 0, c).outcome, FileOutcome::Refused);
    EXPECT_EQ(readFile(folder / "CodesE.dat"), fileImage(2, {a, b}));
    EXPECT_TRUE(store.modRec(4, 1, 1, c).ok());
    EXPECT_EQ(readFile(folder / "CodesE.dat"), fileImage(2, {a, c}));
    EXPECT_TRUE(store.modRec(4, 2, 0, {}).ok());
    EXPECT_EQ(readFile(folder / "CodesE.dat"), fileImage(1, {c}));

    // Task files refuse overwrite in mode 1 but still allow delete in mode 2.
    std::string task = fixtures::task("1", "01.02.2004", "10:00");
    writeFile(folder / "Tl.dat", fileImage(1, {task}));
    EXPECT_FALSE(store.modRec(5, 1, 0, fixtures::task("2", "01.02.2004", "10:00")).ok());
    EXPECT_EQ(readFile(folder / "Tl.dat"), fileImage(1, {task}));
    EXPECT_TRUE(store.modRec(5, 2, 0, {}).ok());
    EXPECT_EQ(readFile(folder / "Tl.dat"), fileImage(0, {}));
}

// A delete rewrites the file with the new count and drops stray bytes beyond the counted records.
TEST_F(RecordStoreFiles, DeleteDropsBytesBeyondTheCount) {
    std::string a = recordWith(162, {{0, "a"}});
    std::string b = recordWith(162, {{0, "b"}});
    writeFile(folder / "SrvTl.dat", fileImage(2, {a, b}) + "junk");
    ASSERT_TRUE(store.modRec(6, 2, 0, {}).ok());
    EXPECT_EQ(readFile(folder / "SrvTl.dat"), fileImage(1, {b}));
}

// A record shorter than the kind's size is refused as BadRecord and nothing is written.
TEST_F(RecordStoreFiles, ShortRecordsAreRefused) {
    ASSERT_TRUE(store.createDB(6).ok());
    EXPECT_EQ(store.addRec(6, "short").outcome, FileOutcome::BadRecord);
    EXPECT_EQ(readFile(folder / "SrvTl.dat"), fileImage(0, {}));
}

// Add and modify report Missing for an absent file and never create it.
TEST_F(RecordStoreFiles, MissingFilesAreNotCreatedByWriters) {
    EXPECT_EQ(store.addRec(3, recordWith(476, {})).outcome, FileOutcome::Missing);
    EXPECT_EQ(store.modRec(3, 2, 0, {}).outcome, FileOutcome::Missing);
    EXPECT_EQ(store.openDB(3, 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "Sesjrn.dat"));
}

// A store built without a folder refuses every call and writes nothing into the working directory;
// the working directory is restored at the end because EXPECT failures do not stop the test.
TEST(RecordStoreWithoutFolder, EveryOperationRefuses) {
    TempFolder cwd;
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    RecordStore store;
    EXPECT_EQ(store.createDB(3).outcome, FileOutcome::Refused);
    EXPECT_EQ(store.addRec(3, recordWith(476, {})).outcome, FileOutcome::Refused);
    EXPECT_EQ(store.modRec(3, 2, 0, {}).outcome, FileOutcome::Refused);
    EXPECT_EQ(store.openDB(3, 0), 0u);
    EXPECT_EQ(store.openLogNew(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    std::filesystem::current_path(previous);
}

// Kinds outside 1 to 6, including 65537 with 1 in its low 16 bits, are refused, and the folder
// still holds only TFD.
TEST_F(RecordStoreFiles, UnknownKindsDoNothing) {
    for (int kind : {0, 7, -1, 65537}) {
        EXPECT_EQ(store.createDB(kind).outcome, FileOutcome::Refused);
        EXPECT_EQ(store.openDB(kind, 1), 0u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace pelmar::records
