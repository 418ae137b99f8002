// The session journal: records written at the end of sessions, read back, and marked.
#include <gtest/gtest.h>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/attachment_name.h"
#include "pelmar/records/journal_marks.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "record_fixtures.h"

namespace pelmar::records::journal {
namespace {

using fixtures::fileImage;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// One fixed moment for every event below, so the date and time fields in each record can be
// compared as exact strings ("31.01.2004" day first, "01-31-2004" month first, "23:05:09").
constexpr LocalDateTime kEvening{2004, 1, 31, 23, 5, 9};
constexpr JournalStyle kEnglishDayFirst{Language::English, DateOrder::DayFirst};
constexpr JournalStyle kRussianMonthFirst{Language::Russian, DateOrder::MonthFirst};

// Builds one fixed-width record field: the text followed by NUL bytes up to width, or cut to width
// if longer; e.g. padded("2", 10) is "2" plus nine NULs.
std::string padded(std::string_view text, std::size_t width) {
    std::string field(text);
    field.resize(width, '\0');
    return field;
}

class JournalTest : public ::testing::Test {
  protected:
    // The TFD subfolder must exist before the store writes index files into it; createDB(3) leaves
    // Sesjrn.dat holding only its 8-byte header with a count of zero.
    JournalTest() : store(folder.path()) {
        std::filesystem::create_directory(folder / "TFD");
        EXPECT_TRUE(store.createDB(3).ok());
    }

    // Reads the journal file straight from disk and skips the 8-byte header ("RCDB" plus a
    // little-endian count), so record 1 starts at byte 8 + 476 = 484.
    std::string recordAt(std::uint32_t number) {
        std::string file = readFile(folder / "Sesjrn.dat");
        return file.substr(8 + number * kRecordSize, kRecordSize);
    }

    // Declared before store because members are built in declaration order and the store is
    // constructed from this folder's path.
    TempFolder folder;
    RecordStore store;
};

// The event's last argument, the caller's name, lands in the note field, and the sent fax gets
// kind '4'.
TEST_F(JournalTest, FaxSentRecordIsTheFieldsPaddedInOrder) {
    JournalEvent event = faxSentEvent("/data/OutBox/Doc1.pmx", kEvening, 2, Resolution::High,
                                      Outcome::Sent, "", "5551234", "Иванов");
    ASSERT_TRUE(appendJournalEvent(store, event, kEnglishDayFirst));
    // Field widths 255, 30, 15, 15, 10, 20, 30, 30 and 70 add up to 475, so the one-byte kind sits
    // at offset 475 of a 476-byte record; the Cyrillic name appears as six single-byte code-page
    // characters, one per letter.
    std::string expected = padded("/data/OutBox/Doc1.pmx", 255) + padded("Doc1.pmx", 30) +
                           padded("31.01.2004", 15) + padded("23:05:09", 15) + padded("2", 10) +
                           padded("High", 20) + padded("OK", 30) + padded("5551234", 30) +
                           padded("\xC8\xE2\xE0\xED\xEE\xE2", 70) + "4";
    // A successful append rewrites the header count to 1 and adds the record unchanged after it.
    EXPECT_EQ(readFile(folder / "Sesjrn.dat"), fileImage(1, {expected}));
}

TEST_F(JournalTest, RussianWordsAndMonthFirstDates) {
    JournalEvent event = faxReceivedEvent("/data/InBox/F1.tif", kEvening, 0, Resolution::Normal,
                                          Outcome::Cancelled, "REMOTE 1", "");
    // With a null error pointer the encoder still returns the record; the dereference assumes it
    // succeeded.
    std::string record = *encodeJournalRecord(event, kRussianMonthFirst, nullptr);
    JournalEntry entry = readJournalRecord(record);
    EXPECT_EQ(entry.date, "01-31-2004");
    // Zero pages leaves the pages field empty rather than writing "0".
    EXPECT_EQ(entry.pages, "");
    EXPECT_EQ(entry.resolution, "Нормальное");
    EXPECT_EQ(entry.result, "Отменен");
    EXPECT_EQ(entry.remoteParty, "REMOTE 1");
    // A received fax gets kind '3', the same kind the voice-recorded and mail-fetched cases below
    // get.
    EXPECT_EQ(entry.kind, '3');
}

// Each writer puts its own words into result, remote party and note; the kind is '3' for received
// items and '4' for sent or played ones.
TEST_F(JournalTest, WritersFillTheirFields) {
    struct Case {
        JournalEvent event;
        std::string result, party, note;
        char kind;
    };
    const Case cases[] = {
        {voiceRecordedEvent("/d/InBox/M1.wav", kEvening), "OK", "", "", '3'},
        {voicePlayedEvent("/d/Tonel/G.wav", kEvening, "Petrov"), "OK", "", "Petrov", '4'},
        {mailFetchedEvent("/d/InBox/a.doc", kEvening), "OK", "Mail", "", '3'},
        {mailSentEvent("/d/OutBox/a.pmx", kEvening, "a@b.example", false), "Error", "Mail",
         "a@b.example", '4'},
        {faxReceivedEvent("/d/InBox/F.pmx", kEvening, 1, Resolution::High, Outcome::Received,
                          "\x01\x1b  ", "555"),
         "OK", "555", "", '3'},
    };
    // The stream insertions name the failing case by its document path, since all five cases share
    // one loop.
    for (const Case& c : cases) {
        JournalEntry entry =
            readJournalRecord(*encodeJournalRecord(c.event, kEnglishDayFirst, nullptr));
        EXPECT_EQ(entry.result, c.result) << c.event.documentPath;
        EXPECT_EQ(entry.remoteParty, c.party) << c.event.documentPath;
        EXPECT_EQ(entry.note, c.note) << c.event.documentPath;
        EXPECT_EQ(entry.kind, c.kind) << c.event.documentPath;
        EXPECT_EQ(entry.time, "23:05:09");
    }
}

// Control characters such as BEL, CR, LF and ESC are dropped one by one, so the printable "[31m"
// left after the ESC byte stays in the party field.
TEST_F(JournalTest, RemotePartyKeepsPrintableCharactersOnly) {
    JournalEvent event = faxReceivedEvent("/d/F.pmx", kEvening, 1, Resolution::High,
                                          Outcome::Received, "+7\x07 495\r\n\x1b[31m 1", "");
    EXPECT_EQ(readJournalRecord(*encodeJournalRecord(event, kEnglishDayFirst, nullptr)).remoteParty,
              "+7 495[31m 1");
}

// A 44-character name does not fit the 30-byte name field: the stem is cut to 26 letters so that
// ".wav" still ends the field and the type lookup still sees a voice item.
TEST_F(JournalTest, LongNamesKeepTheirExtensionAndLongPathsAreRefused) {
    std::string longName = std::string(40, 'n') + ".wav";
    JournalEvent event = voiceRecordedEvent("/d/InBox/" + longName, kEvening);
    std::string record = *encodeJournalRecord(event, kEnglishDayFirst, nullptr);
    JournalEntry entry = readJournalRecord(record);
    EXPECT_EQ(entry.fileName, std::string(26, 'n') + ".wav");
    EXPECT_EQ(itemTypeOf(entry.fileName), ItemType::Voice);
    // The path field keeps the whole path, because 55 bytes fit in 255.
    EXPECT_EQ(entry.path, "/d/InBox/" + longName);

    // A 256-byte path is refused with a message, while a 255-byte one fills the field exactly and
    // is accepted.
    std::string error;
    EXPECT_FALSE(encodeJournalRecord(voiceRecordedEvent("/" + std::string(255, 'p'), kEvening),
                                     kEnglishDayFirst, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(encodeJournalRecord(voiceRecordedEvent("/" + std::string(254, 'p'), kEvening),
                                    kEnglishDayFirst, nullptr));
    // Characters the code page cannot hold, and invalid UTF-8, are refused in paths.
    for (std::string path : {"/d/InBox/\xE6\xBC\xA2.wav", "/d/InBox/\xFF.wav"}) {
        // Each refused path leaves the journal untouched, so the file still holds only a header
        // with a count of zero.
        EXPECT_FALSE(
            appendJournalEvent(store, voiceRecordedEvent(path, kEvening), kEnglishDayFirst));
    }
    EXPECT_EQ(readFile(folder / "Sesjrn.dat"), fileImage(0, {}));
    // A Cyrillic path counts its Windows-1251 bytes, one per letter.
    EXPECT_TRUE(encodeJournalRecord(voiceRecordedEvent(
                                        "/" + std::string(127, 'p') +
                                            [] {
                                                // 127 letters of two UTF-8 bytes each become 127
                                                // code-page bytes; with the slash and 127 'p's that
                                                // is 255 bytes, within the limit although the UTF-8
                                                // text is 382 bytes long.
                                                std::string s;
                                                for (int i = 0; i < 127; ++i)
                                                    s += "ж";
                                                return s;
                                            }(),
                                        kEvening),
                                    kEnglishDayFirst, nullptr));
}

// The comparison ignores case, so "PMX" and "Tif" are both fax; "tiff" ends in "iff" and falls to
// mail, as does a name shorter than three characters.
TEST_F(JournalTest, ItemTypesComeFromTheLastThreeCharacters) {
    EXPECT_EQ(itemTypeOf("A.PMX"), ItemType::Fax);
    EXPECT_EQ(itemTypeOf("b.Tif"), ItemType::Fax);
    EXPECT_EQ(itemTypeOf("c.wav"), ItemType::Voice);
    EXPECT_EQ(itemTypeOf("d.tiff"), ItemType::Mail);
    EXPECT_EQ(itemTypeOf("av"), ItemType::Mail);
}

// journalMoment accepts either date form, so records written under different styles give the same
// moment.
TEST_F(JournalTest, MomentsAreReadInTheFormEachRecordWasWrittenIn) {
    std::string dayFirst =
        *encodeJournalRecord(voiceRecordedEvent("/a.wav", kEvening), kEnglishDayFirst, nullptr);
    std::string monthFirst =
        *encodeJournalRecord(voiceRecordedEvent("/a.wav", kEvening), kRussianMonthFirst, nullptr);
    EXPECT_EQ(journalMoment(dayFirst), kEvening);
    EXPECT_EQ(journalMoment(monthFirst), kEvening);
    std::string after =
        *encodeJournalRecord(voiceRecordedEvent("/a.wav", LocalDateTime{2004, 2, 1, 0, 0, 1}),
                             kRussianMonthFirst, nullptr);
    // Compared as text, "02-01-2004" would sort before "31.01.2004"; compared as seconds, 1 Feb
    // 00:00:01 still comes after 31 Jan 23:05:09.
    EXPECT_LT(secondsSinceEpoch(*journalMoment(dayFirst)),
              secondsSinceEpoch(*journalMoment(after)));
}

// markSeen rewrites only the kind byte at offset 475: an incoming '3' becomes '1' and an outgoing
// '4' becomes '2'.
TEST_F(JournalTest, MarkingSeenChangesOnlyNewRecords) {
    std::string incoming =
        *encodeJournalRecord(voiceRecordedEvent("/a.wav", kEvening), kEnglishDayFirst, nullptr);
    std::string outgoing =
        *encodeJournalRecord(voicePlayedEvent("/b.wav", kEvening, ""), kEnglishDayFirst, nullptr);
    ASSERT_TRUE(store.addRec(3, incoming).ok());
    ASSERT_TRUE(store.addRec(3, outgoing).ok());
    ASSERT_TRUE(markSeen(store, 0, incoming).ok());
    ASSERT_TRUE(markSeen(store, 1, outgoing).ok());
    EXPECT_EQ(recordAt(0)[475], '1');
    EXPECT_EQ(recordAt(1)[475], '2');
    // Marking a record already at '1' again leaves the file identical byte for byte.
    std::string before = readFile(folder / "Sesjrn.dat");
    ASSERT_TRUE(markSeen(store, 0, recordAt(0)).ok());
    EXPECT_EQ(readFile(folder / "Sesjrn.dat"), before);
}

// All three records are kind '3', so openLogNew lists all three and row 1 names file record 1.
TEST_F(JournalTest, ForwardMarkAfterAnInterleavedDeleteTouchesNoOtherRecord) {
    std::string first = *encodeJournalRecord(mailFetchedEvent("/d/InBox/1.doc", kEvening),
                                             kEnglishDayFirst, nullptr);
    std::string second =
        *encodeJournalRecord(faxReceivedEvent("/d/InBox/2.pmx", kEvening, 1, Resolution::High,
                                              Outcome::Received, "X", ""),
                             kEnglishDayFirst, nullptr);
    std::string third = *encodeJournalRecord(voiceRecordedEvent("/d/InBox/3.wav", kEvening),
                                             kEnglishDayFirst, nullptr);
    for (const auto& r : {first, second, third})
        ASSERT_TRUE(store.addRec(3, r).ok());
    ASSERT_EQ(store.openLogNew(), 3u);
    std::uint32_t number = *store.recordNumberOfRow(3, 1);
    // These are the bytes as seen before markSeen, so they still carry kind '3'.
    std::string seen = *store.record(3, 1);
    // The viewer opens the second record and deletes the first meanwhile.
    ASSERT_TRUE(markSeen(store, number, seen).ok());
    // Deleting file record 0 shifts the second record down to number 0, and its old number 1 now
    // names the third record.
    ASSERT_TRUE(store.modRec(3, 2, 0, {}).ok());
    // markForwarded still finds the second record at its new place, sets its note to "Done",
    // leaves its seen mark and does not touch the third record that now holds number 1.
    ASSERT_TRUE(markForwarded(store, number, seen).ok());
    EXPECT_EQ(readJournalRecord(recordAt(0)).note, "Done");
    EXPECT_EQ(recordAt(0)[475], '1');  // seen stays seen
    EXPECT_EQ(recordAt(1), third);
    EXPECT_TRUE(isForwarded(recordAt(0)));
    // Once the record itself is gone, nothing is changed and the caller is told.
    ASSERT_TRUE(store.modRec(3, 2, 0, {}).ok());
    std::string before = readFile(folder / "Sesjrn.dat");
    // With the record deleted, the call reports Mismatch rather than changing the record that now
    // holds a nearby number.
    EXPECT_EQ(markForwarded(store, number, seen).outcome, FileOutcome::Mismatch);
    EXPECT_EQ(readFile(folder / "Sesjrn.dat"), before);
}

// Incoming and outgoing groups each get their own index file under TFD.
TEST_F(JournalTest, GroupIndexFilesLieInTheWorkFolder) {
    EXPECT_EQ(groupIndexPath(folder.path(), kIncomingGroup), folder / "TFD" / "jrn1.ind");
    EXPECT_EQ(groupIndexPath(folder.path(), kOutgoingGroup), folder / "TFD" / "jrn2.ind");
}

// Zero bad lines or a zero page number means that part is absent; when both are present they are
// joined with "; ".
TEST(ReceptionNote, NamesBadLinesAndTheLostPageInEitherLanguage) {
    EXPECT_EQ(receptionNote(0, 0, Language::English), "");
    EXPECT_EQ(receptionNote(12, 0, Language::English), "12 bad lines");
    EXPECT_EQ(receptionNote(12, 3, Language::English), "12 bad lines; page 3 not stored");
    EXPECT_EQ(receptionNote(0, 3, Language::Russian), "страница 3 не сохранена");
    EXPECT_EQ(receptionNote(5, 0, Language::Russian), "5 плохих строк");
}

// Directory parts with either slash are dropped, ':' and control characters removed, a name left
// empty or made of dots becomes "attachment", and characters outside the code page become '_'.
TEST(AttachmentName, NamesFromMailStayInsideTheInbox) {
    struct Case {
        std::string_view raw, safe;
    };
    const Case cases[] = {{"../x.wav", "x.wav"},         {"..\\..\\win.ini", "win.ini"},
                          {"/etc/passwd", "passwd"},     {"..", "attachment"},
                          {".", "attachment"},           {"", "attachment"},
                          {"a:b\x01\x1f.txt", "ab.txt"}, {"dir/", "attachment"},
                          {"отчёт.doc", "отчёт.doc"},    {"漢.doc", "_.doc"}};
    for (const Case& c : cases)
        EXPECT_EQ(safeAttachmentName(c.raw), c.safe) << c.raw;

    // A free name is used as is after cleaning; a taken one gets " (n)" before the extension,
    // counting up from 2 past every name already present.
    TempFolder inbox;
    EXPECT_EQ(uniqueAttachmentPath(inbox.path(), "../x.wav"), inbox / "x.wav");
    writeFile(inbox / "x.wav", "1");
    writeFile(inbox / "x (2).wav", "2");
    EXPECT_EQ(uniqueAttachmentPath(inbox.path(), "x.wav"), inbox / "x (3).wav");
}

}  // namespace
}  // namespace pelmar::records::journal
