// Counting the new items since a moment: only new incoming records at or after it, the moment
// compared as one value (an item after midnight counts for a period begun before it).
#include "pelmar/console/new_items.h"

#include <gtest/gtest.h>

#include "pelmar/platform/data_paths.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace journal = records::journal;

TEST(NewItems, CountsNewIncomingVoiceAndFaxFromTheMomentOn) {
    testing::TempFolder dir;
    EXPECT_EQ(countNewItems(dir.path(), {2026, 12, 13, 23, 50}).total(), 0);  // no journal

    records::RecordStore store(dir.path());
    ASSERT_TRUE(store.createDB(static_cast<int>(records::RecordKind::Journal)).ok());
    journal::JournalStyle style{journal::Language::English, DateOrder::DayFirst};
    auto add = [&](std::string path, LocalDateTime moment, bool seen) {
        journal::JournalEvent event =
            path.ends_with(".wav")
                ? journal::voiceRecordedEvent(path, moment)
                : journal::faxReceivedEvent(path, moment, 1, journal::Resolution::Normal,
                                            journal::Outcome::Received, "", "");
        ASSERT_TRUE(journal::appendJournalEvent(store, event, style).ok());
        if (seen) {
            // Seen in the viewer: the kind digit becomes "1".
            records::RecordFile file(dir.path() / names::kJournalFile, journal::kRecordSize);
            records::LoadedRecords loaded = file.load();
            std::uint32_t last = loaded.result.count - 1;
            std::string record =
                loaded.records.substr(last * journal::kRecordSize, journal::kRecordSize);
            record[journal::kKind.offset] = journal::kSeenIncoming;
            ASSERT_TRUE(file.overwrite(last, record).ok());
        }
    };
    add("/in/before.wav", {2026, 12, 13, 23, 49}, false);  // before the moment
    add("/in/at.wav", {2026, 12, 13, 23, 50}, false);      // at it
    add("/in/after.pmx", {2026, 12, 14, 0, 10}, false);    // after midnight, earlier clock
    add("/in/after.TIF", {2026, 12, 14, 8, 0}, false);
    add("/in/seen.wav", {2026, 12, 14, 8, 5}, true);  // already seen
    add("/in/voice2.wav", {2027, 1, 2, 7, 0}, false);

    NewItemCount count = countNewItems(dir.path(), {2026, 12, 13, 23, 50});
    EXPECT_EQ(count.voiceMessages, 2);
    EXPECT_EQ(count.faxes, 2);
    EXPECT_EQ(count.total(), 4);
}

}  // namespace
}  // namespace pelmar::console
