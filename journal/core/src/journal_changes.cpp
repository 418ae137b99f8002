/*
 * Removes journal records through the store in one call and, when asked, the documents they name.
 * deleteRows and clearGroup both turn their choice into RecordRef pairs of record number and
 * record bytes and pass them to deleteRecords. groupRecords reads the journal again at call time
 * and picks a group's records by their kind byte. Files are touched only after the store reports
 * success, and only where mayDeleteWithRecord agrees; every other file that is present is counted
 * as kept.
 */
#include "pelmar/journal/journal_changes.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "pelmar/journal/record_files.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::journal {

namespace fs = std::filesystem;
namespace rj = records::journal;

namespace {

// The store's kind number for the journal, used both to open it and to remove records from it.
constexpr int kJournalKind = 3;

// An incoming record (new or seen) whose remote party is the mail party; only such records also
// lose their companion text file.
bool isIncomingMail(std::string_view record) {
    char kind = record[rj::kKind.offset];
    return (kind == rj::kNewIncoming || kind == rj::kSeenIncoming) &&
           records::fieldText(record, rj::kRemoteParty.offset, rj::kRemoteParty.width) ==
               rj::kMailParty;
}

void deleteFile(const fs::path& file, const fs::path& dataFolder, DeleteOutcome& outcome) {
    std::error_code error;
    // symlink_status does not follow a link, so a link (even a dangling one) counts as present. A
    // missing file, or a failed status, counts nowhere.
    if (!fs::exists(fs::symlink_status(file, error)))
        return;
    if (!mayDeleteWithRecord(file, dataFolder)) {
        ++outcome.filesKeptOutside;
        return;
    }
    // A failed remove is neither counted nor reported.
    if (fs::remove(file, error))
        ++outcome.filesDeleted;
}

}  // namespace

DeleteOutcome deleteRecords(records::RecordStore& store,
                            const std::vector<records::RecordFile::RecordRef>& refs,
                            bool withFiles) {
    DeleteOutcome outcome;
    // An empty choice succeeds without touching the store.
    if (refs.empty()) {
        outcome.result.outcome = records::FileOutcome::Done;
        return outcome;
    }
    // Records go first; if the rewrite is refused, no file is touched.
    outcome.result = store.removeRecords(kJournalKind, refs);
    if (!outcome.result.ok())
        return outcome;
    // Once the store reports success, every ref is counted as deleted.
    outcome.recordsDeleted = static_cast<int>(refs.size());
    if (!withFiles)
        return outcome;
    const fs::path dataFolder = store.dataFolder();
    for (const records::RecordFile::RecordRef& ref : refs) {
        // The record holds its path in Windows-1251; the filesystem gets UTF-8.
        std::string path =
            cp1251ToUtf8(records::fieldText(ref.bytes, rj::kPath.offset, rj::kPath.width));
        // A record with no path has no file to delete.
        if (path.empty())
            continue;
        deleteFile(path, dataFolder, outcome);
        if (isIncomingMail(ref.bytes))
            deleteFile(companionPath(path), dataFolder, outcome);
    }
    return outcome;
}

DeleteOutcome deleteRows(records::RecordStore& store, const JournalRows& rows,
                         const std::vector<std::uint32_t>& selected, bool withFiles) {
    std::vector<records::RecordFile::RecordRef> refs;
    // Row numbers beyond the current rows are dropped silently.
    for (std::uint32_t row : selected)
        if (row < rows.count())
            refs.push_back({rows.recordNumber(row), std::string(rows.record(row))});
    return deleteRecords(store, refs, withFiles);
}

std::vector<records::RecordFile::RecordRef> groupRecords(records::RecordStore& store, char group,
                                                         records::FileResult* result) {
    std::vector<records::RecordFile::RecordRef> refs;
    std::optional<records::RecordFile> file = store.fileOf(kJournalKind);
    // With no journal file to open, the result reports a refusal and no records are returned.
    if (!file) {
        *result = {records::FileOutcome::Refused, 0, "no data folder"};
        return refs;
    }
    records::LoadedRecords loaded = file->load();
    *result = loaded.result;
    // A failed load returns no refs; n is each record's number in the file.
    for (std::uint32_t n = 0; loaded.result.ok() && n < loaded.result.count; ++n) {
        std::string_view record = std::string_view(loaded.records)
                                      .substr(std::size_t{n} * rj::kRecordSize, rj::kRecordSize);
        char kind = record[rj::kKind.offset];
        // Group '1' picks kinds '1' and '3', and group '2' picks '2' and '4'.
        if (kind == group || kind == group + 2)
            refs.push_back({n, std::string(record)});
    }
    return refs;
}

DeleteOutcome clearGroup(records::RecordStore& store, char group, bool withFiles) {
    records::FileResult read;
    std::vector<records::RecordFile::RecordRef> refs = groupRecords(store, group, &read);
    // If the read fails, nothing is deleted and the read's result is returned.
    if (!read.ok()) {
        DeleteOutcome outcome;
        outcome.result = read;
        return outcome;
    }
    return deleteRecords(store, refs, withFiles);
}

}  // namespace pelmar::journal
