/*
 * Tests two record helpers: attaching a file path to a journal record found by its contents, and
 * the round trip between task text lines and TaskText. The attach test moves a record by deleting
 * its neighbour, then checks the rewritten path and short file name, Cyrillic paths, and refusals
 * that leave the record untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/journal_marks.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_text.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::records {
namespace {

using testing::TempFolder;

// Records differ only by path and kind; date, outcome and number are fixed.
std::string journalRecord(const std::string& path, char kind) {
    journal::JournalEvent event{path,
                                LocalDateTime{2026, 12, 1, 10, 0, 0},
                                1,
                                journal::Resolution::Normal,
                                journal::Outcome::Received,
                                "123",
                                "",
                                kind};
    return *journal::encodeJournalRecord(event, journal::JournalStyle{}, nullptr);
}

TEST(AttachFile, PointsTheRecordFoundByIdentityAtTheFileOrRefuses) {
    TempFolder folder;
    RecordStore store(folder.path());
    ASSERT_TRUE(store.createDB(3).ok());
    std::string first = journalRecord("/in/a.pmx", '1');
    std::string second = journalRecord("/in/b.pmx", '3');
    ASSERT_TRUE(store.addRec(3, first).ok());
    ASSERT_TRUE(store.addRec(3, second).ok());
    ASSERT_TRUE(store.modRec(3, kModeDelete, 0, "").ok());  // `second` moved to number 0

    const std::string longName = "quarterly-report-for-the-board-2026.pmx";  // 39 + dot
    const std::string target = "/home/user/" + longName;
    // Passes the record's old number 1; the attach still finds and rewrites it at number 0.
    ASSERT_TRUE(journal::attachFile(store, 1, second, target).ok());
    ASSERT_EQ(store.openDB(3, 0), 1u);
    journal::JournalEntry entry = journal::readJournalRecord(*store.record(3, 0));
    EXPECT_EQ(entry.path, target);
    // The short name fills the field's whole width and still ends in '.pmx'.
    EXPECT_EQ(entry.fileName.size(), journal::kFileName.width);
    EXPECT_TRUE(entry.fileName.ends_with(".pmx")) << entry.fileName;
    // Attaching leaves the kind byte as it was.
    EXPECT_EQ(entry.kind, '3');

    const std::string cyrillic = "/home/user/Факсы/счёт.tif";
    std::string attached = *store.record(3, 0);
    ASSERT_TRUE(journal::attachFile(store, 0, attached, cyrillic).ok());
    store.openDB(3, 0);
    EXPECT_EQ(journal::readJournalRecord(*store.record(3, 0)).path, cyrillic);
    // Cyrillic survives storage and comes back as UTF-8, and the short name is the path's last
    // component.
    EXPECT_EQ(journal::readJournalRecord(*store.record(3, 0)).fileName, "счёт.tif");

    std::string before = *store.record(3, 0);
    // A path too long for the record and a character outside Windows-1251 are both BadRecord.
    EXPECT_EQ(journal::attachFile(store, 0, before, "/" + std::string(299, 'x')).outcome,
              FileOutcome::BadRecord);
    EXPECT_EQ(journal::attachFile(store, 0, before, "/tmp/\xE2\x98\x83.pmx").outcome,
              FileOutcome::BadRecord);  // a snowman has no Windows-1251 form
    // `first` was deleted, so no stored record matches it.
    EXPECT_EQ(journal::attachFile(store, 0, first, "/tmp/x.pmx").outcome, FileOutcome::Mismatch);
    store.openDB(3, 0);
    // None of the refused calls changed the record.
    EXPECT_EQ(*store.record(3, 0), before);
}

TEST(TaskText, FieldsWithBlanksAndQuotesComeBackAsWritten) {
    struct Case {
        TaskText task;
        std::string line;
    };
    const Case cases[] = {
        {{"/in/a.pmx", "5551234", "01.12.2026", "10:00", "Auto", "1"},
         "/in/a.pmx 5551234 01.12.2026 10:00 Auto 1\r\n"},
        {{"/home/user/My Faxes/a b.pmx", "+7 495 123", "01.12.2026", "10:00", "Auto", "1"},
         "\"/home/user/My Faxes/a b.pmx\" \"+7 495 123\" 01.12.2026 10:00 Auto 1\r\n"},
        {{"/in/say \"hi\".wav", "1", "12-01-2026", "23:59", "Auto", "1"},
         "\"/in/say \"\"hi\"\".wav\" 1 12-01-2026 23:59 Auto 1\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taskTextLine(c.task), c.line);
        // Only the first four fields are compared after the round trip.
        std::optional<TaskText> back = parseTaskTextLine(c.line, {});
        ASSERT_TRUE(back) << c.line;
        EXPECT_EQ(back->document, c.task.document);
        EXPECT_EQ(back->number, c.task.number);
        EXPECT_EQ(back->date, c.task.date);
        EXPECT_EQ(back->time, c.task.time);
    }
    TaskText defaults{"", "", "13.12.2026", "09:00", "Auto", "1"};
    // Leading, trailing and repeated blanks are skipped; date and later fields come from the
    // defaults.
    std::optional<TaskText> shortLine = parseTaskTextLine("  /in/a.pmx   555  ", defaults);
    ASSERT_TRUE(shortLine);
    EXPECT_EQ(shortLine->number, "555");
    EXPECT_EQ(shortLine->date, "13.12.2026");
    // One field, an open quote and an empty line are all refused.
    EXPECT_FALSE(parseTaskTextLine("/in/a.pmx", defaults));
    EXPECT_FALSE(parseTaskTextLine("\"/in/open quote 555", defaults));
    EXPECT_FALSE(parseTaskTextLine("", defaults));
}

}  // namespace
}  // namespace pelmar::records
