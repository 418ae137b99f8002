// The remote menu's view of the journal: new items of the period as one moment, counts, and
// deleting a message safely (re-checked record, files only inside InBox), on a real journal.
#include "pelmar/engine/voice_messages.h"

#include <gtest/gtest.h>

#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::engine {
namespace {

namespace fs = std::filesystem;
namespace journal = records::journal;
// The journal's record kind as an int, the form in which the store calls below (createDB, openDB,
// modRec) are given it.
constexpr int kJournal = static_cast<int>(records::RecordKind::Journal);

// Each test gets a fresh temporary folder with an InBox inside it and a RecordStore rooted at that
// same folder. Members are built in declaration order, so folder exists before inBox and store are
// derived from it.
struct VoiceMessages : ::testing::Test {
    testing::TempFolder folder;
    fs::path inBox = folder / "InBox";
    records::RecordStore store{folder.path()};

    // InBox is created before each test because MessageOps is handed this path and the deletion
    // checks compare against it.
    void SetUp() override { fs::create_directories(inBox); }

    // Journals an incoming item; with `withFile` its file exists.
    fs::path add(const fs::path& path, LocalDateTime moment, char kind = '3', bool withFile = true) {
        // Only with withFile is a file written, and its parent folders are made first, since paths
        // such as Documents or InBox/../OutBox do not exist yet. Without the file the record
        // points at nothing, which the last test uses.
        if (withFile) {
            fs::create_directories(path.parent_path());
            testing::writeFile(path, "sound");
        }
        // A voice-recording event at the given moment whose kind is then overwritten. The cases
        // use '3' for a new item and '1' for one already seen.
        journal::JournalEvent event = journal::voiceRecordedEvent(path.string(), moment);
        event.kind = kind;
        // The journal database is created before appending, and add does this on every call,
        // including after records were deleted.
        store.createDB(kJournal);
        // A failed append is reported but does not stop the test, and the path is returned either
        // way.
        const Status added = journal::appendJournalEvent(store, event, {});
        EXPECT_TRUE(added.ok()) << added.message();
        return path;
    }
    // The record count openDB gives for the journal, used to check whether a delete really removed
    // a record.
    std::uint32_t journalCount() { return store.openDB(kJournal, 0); }
};

// isNewItem must compare the whole date-time with the start, not the day and the hour apart. For
// example, 15 Dec 09:00 is new although 09 < 18, while 30 Nov 23:00 is not although 23 > 18. A '1'
// kind is never new, whatever its moment.
TEST(NewItems, OneMomentNotTwoKeys) {
    const LocalDateTime start{2026, 12, 14, 18, 0, 0};  // Monday 18:00
    struct Case {
        LocalDateTime moment;
        char kind;
        bool isNew;
    } cases[] = {
        {{2026, 12, 14, 17, 59, 0}, '3', false},
        {{2026, 12, 14, 18, 0, 0}, '3', true},
        {{2026, 12, 15, 1, 0, 0}, '3', true},   // after midnight
        {{2026, 12, 15, 9, 0, 0}, '3', true},   // next day, earlier hour than the start
        {{2026, 12, 15, 9, 0, 0}, '1', false},  // already seen
        {{2027, 1, 1, 0, 5, 0}, '3', true},
        {{2026, 11, 30, 23, 0, 0}, '3', false},  // later hour, earlier day
    };
    for (const Case& c : cases) {
        journal::JournalEvent event = journal::voiceRecordedEvent("/x/InBox/m.wav", c.moment);
        event.kind = c.kind;
        // Each record is encoded in both date orders, so the result must not depend on how the
        // date is written in the record.
        for (DateOrder order : {DateOrder::DayFirst, DateOrder::MonthFirst}) {
            const auto record = journal::encodeJournalRecord(event, {journal::Language::English, order}, nullptr);
            ASSERT_TRUE(record);
            // On failure the message shows day.month and hour, which tells the cases apart.
            EXPECT_EQ(isNewItem(*record, start), c.isNew)
                << c.moment.day << "." << c.moment.month << " " << c.moment.hour;
        }
    }
}

TEST_F(VoiceMessages, CountsVoiceAndFaxesOfThePeriod) {
    const LocalDateTime start{2026, 12, 14, 18, 0, 0};
    add(inBox / "old.wav", {2026, 12, 14, 17, 0, 0});
    add(inBox / "a.wav", {2026, 12, 14, 19, 0, 0});
    add(inBox / "f.pmx", {2026, 12, 15, 1, 0, 0});
    add(inBox / "seen.wav", {2026, 12, 15, 2, 0, 0}, '1');
    add(inBox / "b.WAV", {2026, 12, 15, 9, 0, 0});
    add(inBox / "g.tif", {2026, 12, 15, 9, 30, 0});
    add(inBox / "mail.eml", {2026, 12, 15, 9, 40, 0});
    // load reads the journal once, and the counts and message numbers below come from that load.
    MessageOps ops(store, inBox, start);
    ASSERT_TRUE(ops.load());
    EXPECT_EQ(ops.voiceCount(), 2);
    EXPECT_EQ(ops.faxCount(), 2);
    // Voice messages are numbered from 1 in journal order, skipping the fax and mail items between
    // them.
    EXPECT_EQ(ops.messageFile(1), inBox / "a.wav");
    EXPECT_EQ(ops.messageFile(2), inBox / "b.WAV");
    // Only two voice messages exist, so number 3 yields an empty result rather than a path.
    EXPECT_FALSE(ops.messageFile(3));
}

TEST_F(VoiceMessages, DeletesOnlyMessagesOneToCount) {
    const LocalDateTime start{2026, 12, 14, 18, 0, 0};
    const fs::path first = add(inBox / "1.wav", {2026, 12, 14, 19, 0, 0});
    const fs::path second = add(inBox / "2.wav", {2026, 12, 14, 20, 0, 0});
    MessageOps ops(store, inBox, start);
    ASSERT_TRUE(ops.load());
    // Numbers outside 1..voiceCount (0, -1 and 3 here) are refused without touching the journal,
    // as the count of 2 afterwards shows.
    for (int n : {0, -1, 3}) EXPECT_EQ(ops.deleteMessage(n), DeleteOutcome::noSuchMessage) << n;
    EXPECT_EQ(journalCount(), 2u);

    EXPECT_EQ(ops.deleteMessage(2), DeleteOutcome::deleted);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(journalCount(), 1u);
    // The counts and numbering of ops follow the delete without another load, so 1.wav is still
    // message 1.
    EXPECT_EQ(ops.voiceCount(), 1);
    EXPECT_EQ(ops.messageFile(1), first);
}

// Three records lead outside InBox: a plain path elsewhere, a path climbing out through "..", and
// a path through a symlink inside InBox. Each is counted and its record is removed, but its file
// is left in place.
TEST_F(VoiceMessages, FilesOutsideInBoxAreNeverDeleted) {
    const LocalDateTime start{2026, 12, 14, 18, 0, 0};
    const fs::path outside = add(folder / "Documents" / "letter.wav", {2026, 12, 14, 19, 0, 0});
    const fs::path dotted = add(inBox / ".." / "OutBox" / "reply.wav", {2026, 12, 14, 20, 0, 0});
    // The link points to the Documents folder made by the first add, so linked.wav is written
    // through it into Documents.
    fs::create_symlink(folder / "Documents", inBox / "link");
    const fs::path linked = add(inBox / "link" / "linked.wav", {2026, 12, 14, 21, 0, 0});
    MessageOps ops(store, inBox, start);
    ASSERT_TRUE(ops.load());
    ASSERT_EQ(ops.voiceCount(), 3);
    // Deleting from 3 down to 1 keeps the lower numbers where they were, since a delete renumbers
    // the messages after it.
    for (int n = 3; n >= 1; --n) EXPECT_EQ(ops.deleteMessage(n), DeleteOutcome::deleted) << n;
    EXPECT_EQ(journalCount(), 0u);  // the records go...
    EXPECT_TRUE(fs::exists(outside));  // ...the files outside InBox stay
    EXPECT_TRUE(fs::exists(dotted));
    EXPECT_TRUE(fs::exists(linked));
}

TEST_F(VoiceMessages, RecordsAreMatchedAgainBeforeDeleting) {
    const LocalDateTime start{2026, 12, 14, 18, 0, 0};
    add(inBox / "1.wav", {2026, 12, 14, 19, 0, 0});
    const fs::path second = add(inBox / "2.wav", {2026, 12, 14, 20, 0, 0});
    const fs::path third = add(inBox / "3.wav", {2026, 12, 14, 21, 0, 0});
    MessageOps ops(store, inBox, start);
    ASSERT_TRUE(ops.load());

    // Another program deletes the first two records after this load: message 3 has moved and
    // is still found by its bytes; message 2 is gone and nothing is deleted in its name.
    ASSERT_TRUE(store.modRec(kJournal, records::kModeDelete, 0, {}).ok());
    ASSERT_TRUE(store.modRec(kJournal, records::kModeDelete, 0, {}).ok());
    // 4.wav keeps the journal at two records, so the record count alone cannot reveal the change.
    add(inBox / "4.wav", {2026, 12, 14, 22, 0, 0});
    // Message 2 still names 2.wav from the earlier load, but that record is gone. Nothing is
    // deleted and the count stays at 2.
    EXPECT_EQ(ops.deleteMessage(2), DeleteOutcome::recordChanged);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(journalCount(), 2u);

    ASSERT_TRUE(ops.load());
    ASSERT_EQ(ops.voiceCount(), 2);  // 3.wav and 4.wav now
    // stale loads the same journal state as ops before ops deletes, so its message 1 is the record
    // ops then removes.
    MessageOps stale(store, inBox, start);
    ASSERT_TRUE(stale.load());
    EXPECT_EQ(ops.deleteMessage(1), DeleteOutcome::deleted);
    EXPECT_FALSE(fs::exists(third));
    // stale's message 1 no longer matches any record, so it is refused instead of deleting 4.wav
    // in its place.
    EXPECT_EQ(stale.deleteMessage(1), DeleteOutcome::recordChanged);
    EXPECT_EQ(journalCount(), 1u);
}

TEST_F(VoiceMessages, MissingFilesAndBadJournals) {
    const LocalDateTime start{2026, 12, 14, 18, 0, 0};
    MessageOps ops(store, inBox, start);
    // A store without a journal database loads as success with nothing new.
    EXPECT_TRUE(ops.load());  // no journal yet: nothing new
    EXPECT_EQ(ops.voiceCount(), 0);

    add(inBox / "gone.wav", {2026, 12, 14, 19, 0, 0}, '3', false);
    ASSERT_TRUE(ops.load());
    EXPECT_FALSE(ops.messageFile(1));  // its file is gone: the record goes too
    EXPECT_EQ(journalCount(), 0u);

    // dataFilePath gives the journal's data file. Overwriting it with plain text makes the next
    // load fail.
    testing::writeFile(records::dataFilePath(folder.path(), records::RecordKind::Journal, 0),
                       "not a record file");
    EXPECT_FALSE(ops.load());
    // After the failed load the counts read zero.
    EXPECT_EQ(ops.voiceCount(), 0);
}

}  // namespace
}  // namespace pelmar::engine
