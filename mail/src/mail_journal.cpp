/*
 * Records mail events in the journal and looks up whether a file path is already recorded there.
 * appendMailRecord creates the journal database the first time it is needed, then appends the
 * event. journalHolds loads the journal as fixed-size records and compares each record's
 * NUL-padded path field with the wanted path, converted to cp1251.
 */
#include "pelmar/mail/mail_journal.h"

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_kind.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

Status appendMailRecord(const fs::path& installFolder, const records::journal::JournalEvent& event,
                        const records::journal::JournalStyle& style) {
    records::RecordStore store(installFolder);
    constexpr int kJournal = static_cast<int>(records::RecordKind::Journal);
    std::error_code ignored;
    // Errors from exists are ignored, so a folder that cannot be checked counts as having no
    // journal and createDB is attempted.
    if (!fs::exists(installFolder / names::kJournalFile, ignored)) {
        records::FileResult created = store.createDB(kJournal);
        if (!created.ok())
            return Status::failure(created.message);
    }
    return records::journal::appendJournalEvent(store, event, style);
}

bool journalHolds(const fs::path& installFolder, const fs::path& file) {
    // Stored paths are cp1251, so the UTF-8 path is converted first. A path that cp1251 cannot
    // express gives false.
    std::optional<std::string> wanted = utf8ToCp1251(file.string());
    if (!wanted)
        return false;
    records::RecordFile journal(installFolder / names::kJournalFile, records::journal::kRecordSize);
    records::LoadedRecords loaded = journal.load();
    if (!loaded.result.ok())
        return false;
    const std::size_t size = records::journal::kRecordSize;
    // Visits whole records only; a trailing partial record is skipped.
    for (std::size_t offset = 0; offset + size <= loaded.records.size(); offset += size) {
        std::string_view path(loaded.records.data() + offset, records::journal::kPath.width);
        // Everything from the first NUL on is padding. A field with no NUL is used whole, since
        // find returns npos and substr then keeps all of it.
        path = path.substr(0, path.find('\0'));
        if (path == *wanted)
            return true;
    }
    return false;
}

}  // namespace pelmar::mail
