// The viewer's logic without windows: which records a log lists for a period, the type of a
// record's file, deleting and clearing by identity while other programs write, which files go
// with their records, and the export's task lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "journal_fixture.h"
#include "pelmar/journal/journal_changes.h"
#include "pelmar/journal/journal_rows.h"
#include "pelmar/journal/record_files.h"
#include "pelmar/journal/task_export.h"
#include "pelmar/journal/task_forward.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_record.h"
#include "pelmar/records/task_text.h"

namespace pelmar::journal {
namespace {

namespace fs = std::filesystem;
using pelmar::testing::readFile;
using pelmar::testing::TempFolder;
using pelmar::testing::writeFile;
using testing::Event;
using testing::journalRecord;
using testing::writeJournal;

// Builds a moment at a whole hour, noon unless given, with zero minutes and seconds.
LocalDateTime at(int year, int month, int day, int hour = 12) {
    return LocalDateTime{year, month, day, hour, 0, 0};
}

// Row paths in row order, so a whole listing compares as one vector.
std::vector<std::string> pathsOf(const JournalRows& rows) {
    std::vector<std::string> paths;
    for (std::uint32_t r = 0; r < rows.count(); ++r)
        paths.push_back(rows.path(r));
    return paths;
}

TEST(JournalRows, PeriodsCountRealDaysAcrossMonthEnds) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    // Journal positions 0 to 6 in this order; only the noon jan31 is outgoing (kind '2'), and the
    // rest take the fixture's default kind and fall in group '1'.
    writeJournal(folder.path(), {{"/in/jan24.pmx", at(2026, 1, 24)},
                                 {"/in/jan25.pmx", at(2026, 1, 25)},
                                 {"/in/jan26.pmx", at(2026, 1, 26)},
                                 {"/out/jan31.pmx", at(2026, 1, 31), '2'},
                                 {"/in/jan31.pmx", at(2026, 1, 31, 23)},
                                 {"/in/feb01.pmx", at(2026, 2, 1, 0)},
                                 {"/in/jan02.pmx", at(2026, 1, 2)}});
    // Now is 1 Feb 2026 09:00, so a period of N days reaches back over today and the N−1 days
    // before it, across the January end.
    ManualClock clock(at(2026, 2, 1, 9));
    records::RecordStore store(folder.path(), &clock);
    struct Case {
        int setting;
        char group;
        std::vector<std::string> listed;
    };
    // Worked from that clock: 1 day keeps only feb01 (00:00 today); 7 days start at 26 Jan; 30
    // days start at 3 Jan, so jan24 is in and jan02 out; settings 0 and 5 list everything; the
    // outgoing jan31 is in the week but not in today. Rows follow journal order, hence jan02 last.
    const Case cases[] = {
        {1, '1', {"/in/feb01.pmx"}},
        {7, '1', {"/in/jan26.pmx", "/in/jan31.pmx", "/in/feb01.pmx"}},
        {30,
         '1',
         {"/in/jan24.pmx", "/in/jan25.pmx", "/in/jan26.pmx", "/in/jan31.pmx", "/in/feb01.pmx"}},
        {0,
         '1',
         {"/in/jan24.pmx", "/in/jan25.pmx", "/in/jan26.pmx", "/in/jan31.pmx", "/in/feb01.pmx",
          "/in/jan02.pmx"}},
        {5,
         '1',
         {"/in/jan24.pmx", "/in/jan25.pmx", "/in/jan26.pmx", "/in/jan31.pmx", "/in/feb01.pmx",
          "/in/jan02.pmx"}},
        {7, '2', {"/out/jan31.pmx"}},
        {1, '2', {}},
    };
    for (const Case& c : cases) {
        JournalRows rows;
        // periodFromSetting turns the stored setting into the period argument load takes; the week
        // below passes 7 straight.
        EXPECT_EQ(rows.load(store, c.group, periodFromSetting(c.setting)), LoadState::Listed);
        EXPECT_EQ(pathsOf(rows), c.listed) << "period " << c.setting << " group " << c.group;
    }
    // The group's index file is written for other programs; the numbers are kept in memory.
    JournalRows week;
    week.load(store, '1', 7);
    // Three listed rows at four bytes each in the index file; record numbers count from 0 in
    // journal order, so jan26 is 2 and feb01 is 5.
    EXPECT_EQ(readFile(records::journal::groupIndexPath(folder.path(), '1')).size(), 3u * 4);
    EXPECT_EQ(week.recordNumber(0), 2u);
    EXPECT_EQ(week.recordNumber(2), 5u);
    EXPECT_EQ(store.loadedCount(3), 0u);  // the journal is released after the filling
}

TEST(JournalRows, MissingAndDamagedJournalsListNothing) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    records::RecordStore store(folder.path());
    JournalRows rows;
    // No Sesjrn.dat yet gives Missing; a file that is not a record file gives Damaged, lists
    // nothing and is left byte for byte.
    EXPECT_EQ(rows.load(store, '1', 0), LoadState::Missing);
    EXPECT_EQ(rows.count(), 0u);
    writeFile(folder / "Sesjrn.dat", "garbage that is no record file");
    EXPECT_EQ(rows.load(store, '1', 0), LoadState::Damaged);
    EXPECT_EQ(rows.count(), 0u);
    EXPECT_EQ(readFile(folder / "Sesjrn.dat"), "garbage that is no record file");
}

TEST(RecordFiles, TypeComesFromTheLastElementsExtensionInAnyCase) {
    struct Case {
        const char* path;
        DocumentType type;
    };
    // Only the extension of the last path element counts, in any letter case: dots in folder names
    // are ignored, a bare ".tiff" name has no extension, and a trailing ".gz" hides ".pmx".
    const Case cases[] = {
        {"/home/a.b/data.v2/InBox/fax1.pmx", DocumentType::FaxDocument},
        {"/home/user/InBox/FAX.PMX", DocumentType::FaxDocument},
        {"/in/scan.tiff", DocumentType::TiffImage},
        {"/in/scan.TIF", DocumentType::TiffImage},
        {"/in/.tiff", DocumentType::Other},
        {"/in/msg.Wav", DocumentType::Sound},
        {"/in/logo.bmp", DocumentType::Bitmap},
        {"/in.box/noextension", DocumentType::Other},
        {"/in/archive.pmx.gz", DocumentType::Other},
        {"", DocumentType::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentTypeOf(c.path), c.type) << c.path;
    // The companion replaces the extension with .txt, or adds .txt to a name without one.
    EXPECT_EQ(companionPath("/in/mail.pmx"), fs::path("/in/mail.txt"));
    EXPECT_EQ(companionPath("/in/ab"), fs::path("/in/ab.txt"));
}

// Three rows whose records lie apart, with records of the other log between them; meanwhile
// another program appends one record and deletes one that lies before them.
TEST(JournalChanges, DeleteTakesExactlyTheChosenRecordsWhileOthersWrite) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    std::vector<Event> events;
    // Records 0 to 8 on 1 to 9 Jan; odd ones are outgoing, so group '1' holds doc0, doc2, doc4,
    // doc6 and doc8.
    for (int i = 0; i < 9; ++i)
        events.push_back(
            {"/doc" + std::to_string(i) + ".pmx", at(2026, 1, 1 + i), i % 2 ? '2' : '1'});
    writeJournal(folder.path(), events);
    records::RecordStore store(folder.path());
    JournalRows rows;
    rows.load(store, '1', 0);  // doc0 doc2 doc4 doc6 doc8
    ASSERT_EQ(rows.count(), 5u);

    // A second store on the same folder writes the journal without the first one knowing.
    records::RecordStore other(folder.path());
    ASSERT_TRUE(other.addRec(3, journalRecord({"/late.pmx", at(2026, 2, 1)})).ok());
    // The rows were filled before these two changes; the delete below must still take doc2, doc4
    // and doc8 and nothing else.
    ASSERT_TRUE(other.modRec(3, records::kModeDelete, 1, "").ok());  // doc1, before them

    DeleteOutcome outcome = deleteRows(store, rows, {1, 2, 4}, false);  // doc2 doc4 doc8
    ASSERT_TRUE(outcome.result.ok()) << outcome.result.message;
    // The journal went from 9 records to 10 and back to 9 through the other store, and now holds
    // 6: doc0, doc3, doc5, doc6, doc7 and late.pmx.
    JournalRows after;
    after.load(store, '1', 0);
    EXPECT_EQ(pathsOf(after), (std::vector<std::string>{"/doc0.pmx", "/doc6.pmx", "/late.pmx"}));
    after.load(store, '2', 0);
    EXPECT_EQ(pathsOf(after), (std::vector<std::string>{"/doc3.pmx", "/doc5.pmx", "/doc7.pmx"}));

    // A record another program changed since the filling: nothing is deleted.
    JournalRows stale;
    stale.load(store, '1', 0);
    // doc0 leaves after stale was filled, so stale's row 0 names a record that is gone; the whole
    // delete is refused, doc6 in row 1 stays too, and five records remain.
    ASSERT_TRUE(other.modRec(3, records::kModeDelete, 0, "").ok());
    EXPECT_EQ(deleteRows(store, stale, {0, 1}, false).result.outcome,
              records::FileOutcome::Mismatch);
    EXPECT_EQ(store.fileOf(3)->load().result.count, 5u);
}

TEST(JournalChanges, ClearTakesTheWholeGroupButNotWhatArrivesMeanwhile) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    // Kinds '1' and '3' belong to group '1', kinds '2' and '4' to group '2'.
    writeJournal(folder.path(), {{"/old-in.pmx", at(2025, 3, 1), '1'},
                                 {"/out.pmx", at(2025, 3, 1), '4'},
                                 {"/new-in.pmx", at(2026, 2, 1), '3'},
                                 {"/out2.pmx", at(2026, 2, 1), '2'}});
    ManualClock clock(at(2026, 2, 1, 13));
    records::RecordStore store(folder.path(), &clock);
    JournalRows day;
    // At 13:00 on 1 Feb the one-day period shows only new-in, yet the clear below still takes
    // old-in, which this listing hides.
    day.load(store, '1', 1);
    ASSERT_EQ(pathsOf(day), std::vector<std::string>{"/new-in.pmx"});

    // An incoming record appended while the clear runs (between its read and its rewrite)
    // stays: the rewrite removes only the records the clear read.
    records::FileResult read;
    // groupRecords reads every record of the group whatever the period, and deleteRecords removes
    // just those, so 2 go and the later arrival stays.
    std::vector<records::RecordFile::RecordRef> group = groupRecords(store, '1', &read);
    ASSERT_TRUE(read.ok());
    records::RecordStore other(folder.path());
    ASSERT_TRUE(other.addRec(3, journalRecord({"/arrived.pmx", at(2026, 2, 1)})).ok());
    DeleteOutcome cleared = deleteRecords(store, group, false);
    ASSERT_TRUE(cleared.result.ok());
    EXPECT_EQ(cleared.recordsDeleted, 2);
    JournalRows all;
    all.load(store, '1', 0);
    EXPECT_EQ(pathsOf(all), std::vector<std::string>{"/arrived.pmx"});
    all.load(store, '2', 0);
    EXPECT_EQ(pathsOf(all), (std::vector<std::string>{"/out.pmx", "/out2.pmx"}));
}

TEST(JournalChanges, FilesGoOnlyFromInBoxAndOutBoxAndCompanionsOnlyForMail) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    const fs::path inbox = folder / "InBox";
    const fs::path outbox = folder / "OutBox";
    const fs::path own = folder / "Documents";
    fs::create_directories(own);
    // Files inside the boxes and outside them, with .txt files beside some, to see which go with
    // their records.
    for (const fs::path& file :
         {inbox / "fax.pmx", inbox / "fax.txt", inbox / "mail.pmx", inbox / "mail.txt",
          outbox / "sent.pmx", own / "report.pmx", own / "report.txt", own / "target.pmx"})
        writeFile(file, "x");
    fs::create_symlink(own / "target.pmx", inbox / "link.pmx");
    fs::create_directory_symlink(own, inbox / "linked-folder");

    // A remote party of "Mail" marks a mail record; only those take their .txt companion along.
    writeJournal(folder.path(),
                 {{(inbox / "fax.pmx").string(), at(2026, 1, 1), '1'},
                  {(inbox / "mail.pmx").string(), at(2026, 1, 1), '1', "Mail"},
                  {(outbox / "sent.pmx").string(), at(2026, 1, 1), '2'},
                  {(own / "report.pmx").string(), at(2026, 1, 1), '2', "Mail"},
                  {(inbox / "link.pmx").string(), at(2026, 1, 1), '1'},
                  {(inbox / "linked-folder" / "report.pmx").string(), at(2026, 1, 2), '1'}});
    records::RecordStore store(folder.path());
    // true also removes the records' files, but only files in InBox or OutBox go, and nothing
    // reached through a link.
    DeleteOutcome incoming = clearGroup(store, '1', true);
    ASSERT_TRUE(incoming.result.ok());
    DeleteOutcome outgoing = clearGroup(store, '2', true);
    ASSERT_TRUE(outgoing.result.ok());

    EXPECT_FALSE(fs::exists(inbox / "fax.pmx"));
    EXPECT_TRUE(fs::exists(inbox / "fax.txt"));  // not a mail record: its "companion" stays
    EXPECT_FALSE(fs::exists(inbox / "mail.pmx"));
    EXPECT_FALSE(fs::exists(inbox / "mail.txt"));
    EXPECT_FALSE(fs::exists(outbox / "sent.pmx"));
    EXPECT_TRUE(fs::exists(own / "report.pmx"));  // the user's own document, sent by mail
    EXPECT_TRUE(fs::exists(own / "report.txt"));
    EXPECT_TRUE(fs::is_symlink(inbox / "link.pmx"));  // links are neither followed nor removed
    EXPECT_TRUE(fs::exists(own / "target.pmx"));
    EXPECT_EQ(incoming.filesKeptOutside, 2);  // the link and the file behind the linked folder
    EXPECT_EQ(outgoing.filesKeptOutside, 1);
}

TEST(TaskExport, LinesAtTheChosenOrOwnMomentAndRowsWithoutANumberSkipped) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    writeJournal(folder.path(),
                 {{"/home/user/My Faxes/offer.pmx", at(2026, 3, 4, 9), '2', "+7 (495) 123-45-67"},
                  {"/out/b.pmx", at(2026, 3, 5, 17), '2', "ACME Corp"},
                  {"/out/c.pmx", at(2026, 3, 6, 8), '2', "5551234"},
                  {"/out/d.pmx", at(2026, 3, 7, 8), '2', ""}});
    records::RecordStore store(folder.path());
    // Rows are offer, b, c and d in journal order; b has letters only and d no number at all.
    JournalRows rows;
    rows.load(store, '2', 0);

    // Rows picked out of order still come out in row order; b and d count as skipped, the number
    // keeps only the plus and the digits, a path with a space is quoted, and each line ends in CR
    // LF.
    TaskExport own = exportTasks(rows, {2, 1, 0, 3}, std::nullopt);
    EXPECT_EQ(own.skipped, 2);
    EXPECT_EQ(own.text,
              "\"/home/user/My Faxes/offer.pmx\" +74951234567 04.03.2026 09:00 Auto 1\r\n"
              "/out/c.pmx 5551234 06.03.2026 08:00 Auto 1\r\n");

    // Read back with the task-list parser, every line carries the chosen date and time, and the
    // quoted path comes back without its quotes.
    TaskExport chosen = exportTasks(rows, {0, 2}, ExportMoment{"24.12.2026", "18:30"});
    std::vector<records::TaskText> imported;
    std::string_view text = chosen.text;
    // Splits at each LF; the CR stays at the end of the line handed to the parser, and a last line
    // without an LF is taken whole.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (std::optional<records::TaskText> task =
                records::parseTaskTextLine(text.substr(0, end), {}))
            imported.push_back(*task);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].document, "/home/user/My Faxes/offer.pmx");
    EXPECT_EQ(imported[0].number, "+74951234567");
    for (const records::TaskText& task : imported) {
        EXPECT_EQ(task.date, "24.12.2026");
        EXPECT_EQ(task.time, "18:30");
        EXPECT_EQ(task.speed, "Auto");
        EXPECT_EQ(task.voiceFlag, "1");
    }
    // Neither the mail marker nor a dash yields a number to dial.
    EXPECT_EQ(dialNumberOf("Mail"), std::nullopt);
    EXPECT_EQ(dialNumberOf(" - "), std::nullopt);
}

// Forwarding writes a task record into the scheduled list, in date and time order, only for a
// document that is there, a dialable number and a real moment.
TEST(TaskForward, ARowsDocumentGoesIntoTheScheduledListAfterTheImportChecks) {
    TempFolder folder;
    testing::makeBoxes(folder.path());
    // A document name outside ASCII, to show that the task list keeps the path in CP1251.
    const fs::path offer = folder / "OutBox" / "Предложение 1.pmx";
    pelmar::testing::writeFile(offer, "document");
    writeJournal(folder.path(), {{offer.string(), at(2026, 3, 4, 9), '2', "5551234"},
                                 {(folder / "OutBox" / "gone.pmx").string(), at(2026, 3, 5, 9),
                                  '2', "5551234"}});
    records::RecordStore store(folder.path());
    JournalRows rows;
    rows.load(store, '2', 0);
    const ExportMoment christmas{"24.12.2026", "18:30"};

    // Each refusal on its own: gone.pmx is not on disk, letters and a 31-digit number cannot be
    // dialled, and 31 Feb, hour 25 and a time with seconds are no moment.
    const struct {
        std::uint32_t row;
        const char* number;
        ExportMoment moment;
        ForwardRefusal refusal;
    } refusals[] = {
        {1, "5551234", christmas, ForwardRefusal::NoDocument},
        {0, "ACME Corp", christmas, ForwardRefusal::BadNumber},
        {0, "1234567890123456789012345678901", christmas, ForwardRefusal::BadNumber},
        {0, "5551234", {"31.02.2026", "18:30"}, ForwardRefusal::BadMoment},
        {0, "5551234", {"24.12.2026", "25:00"}, ForwardRefusal::BadMoment},
        {0, "5551234", {"24.12.2026", "18:30:00"}, ForwardRefusal::BadMoment},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(forwardAsTask(store, rows, r.row, r.number, r.moment).refusal, r.refusal)
            << r.number << " " << r.moment.date << " " << r.moment.time;
    // No refused forward creates the task list.
    EXPECT_FALSE(fs::exists(folder / "Tl.dat"));

    const ForwardOutcome first = forwardAsTask(store, rows, 0, "+7 (495) 123-45-67", christmas);
    ASSERT_TRUE(first.ok()) << static_cast<int>(first.refusal) << " " << first.detail;
    // This task, on 1 Dec, is earlier than the first one, on 24 Dec, so it has to land in front of
    // it.
    ASSERT_TRUE(forwardAsTask(store, rows, 0, "5550000", {"01.12.2026", "08:00"}).ok());
    std::vector<records::TaskRecord> tasks;
    records::RecordFile list(folder / "Tl.dat", records::kTaskRecordSize);
    records::LoadedRecords loaded = list.load();
    // Tl.dat holds fixed-size task records; each is cut out of the loaded bytes by its index and
    // decoded.
    for (std::uint32_t i = 0; i < loaded.result.count; ++i)
        tasks.push_back(*records::decodeTask(
            std::string_view(loaded.records).substr(i * records::kTaskRecordSize,
                                                    records::kTaskRecordSize)));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].number, "5550000");  // the earlier moment first
    EXPECT_EQ(tasks[1].number, "+74951234567");
    EXPECT_EQ(tasks[1].date, "24.12.2026");
    EXPECT_EQ(tasks[1].time, "18:30");
    EXPECT_EQ(tasks[1].speed, "Auto");
    EXPECT_EQ(cp1251ToUtf8(tasks[1].documentPath), offer.string());
}

}  // namespace
}  // namespace pelmar::journal
