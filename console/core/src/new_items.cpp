/*
 * Counts new incoming voice messages and faxes in the journal from a given moment on. It loads the
 * whole journal file and walks it in fixed-size records, ignoring a trailing partial record. If
 * the load fails, both counts stay zero.
 */
#include "pelmar/console/new_items.h"

#include "pelmar/platform/data_paths.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_file.h"

namespace pelmar::console {

namespace journal = records::journal;

NewItemCount countNewItems(const std::filesystem::path& installFolder, const LocalDateTime& since) {
    NewItemCount count;
    records::RecordFile file(installFolder / names::kJournalFile, journal::kRecordSize);
    records::LoadedRecords loaded = file.load();
    if (!loaded.result.ok())
        return count;
    std::string_view all = loaded.records;
    for (size_t at = 0; at + journal::kRecordSize <= all.size(); at += journal::kRecordSize) {
        std::string_view record = all.substr(at, journal::kRecordSize);
        // The kind byte is tested first, so the record is parsed only if it is new and incoming.
        if (record[journal::kKind.offset] != journal::kNewIncoming)
            continue;
        std::optional<LocalDateTime> moment = journal::journalMoment(record);
        // Skips records whose moment cannot be read. since is inclusive: a record stamped exactly
        // at since is counted.
        if (!moment || *moment < since)
            continue;
        journal::JournalEntry entry = journal::readJournalRecord(record);
        switch (journal::itemTypeOf(entry.fileName)) {
            case journal::ItemType::Voice:
                ++count.voiceMessages;
                break;
            case journal::ItemType::Fax:
                ++count.faxes;
                break;
            case journal::ItemType::Mail:
                break;  // mail attachments are not among the line's new items
        }
    }
    return count;
}

}  // namespace pelmar::console
