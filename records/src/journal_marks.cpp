/*
 * Changes single journal records in place: marks an event seen or forwarded, sets its note, or
 * attaches a file path and name. Each change goes through changeRecord, which finds the record
 * again under the file's lock and edits only that copy. The record is matched by comparing the
 * bytes before the note field with the copy the caller read. A record that has moved to another
 * number is still found, and so is one whose note was changed meanwhile.
 */
#include "pelmar/records/journal_marks.h"

#include <optional>
#include <string>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::records::journal {

namespace {

using Edit = RecordFile::RecordEdit;

// The record the caller saw: at its number if it is still there, else the first record of the
// same event.
std::optional<std::uint32_t> findAgain(std::string_view records, std::uint32_t count,
                                       std::uint32_t number, std::string_view seen) {
    // Record n's bytes, taken from the records read under the lock.
    auto at = [&](std::uint32_t n) { return records.substr(n * kRecordSize, kRecordSize); };
    // The caller's number is tried first. Otherwise the scan returns the first record with the
    // same leading bytes, so of two identical events the earlier one is changed.
    if (number < count && sameEvent(at(number), seen))
        return number;
    for (std::uint32_t n = 0; n < count; ++n)
        if (sameEvent(at(n), seen))
            return n;
    return std::nullopt;
}

template <typename Change>
FileResult changeRecord(RecordStore& store, std::uint32_t number, std::string_view seen,
                        const Change& change) {
    // Without a record file for the journal, nothing is read or written.
    std::optional<RecordFile> file = store.fileOf(static_cast<int>(RecordKind::Journal));
    if (!file)
        return FileResult{FileOutcome::Refused, 0, "no data folder"};
    // A short copy could never match through sameEvent, so it is refused before the file is
    // opened.
    if (seen.size() < kRecordSize)
        return FileResult{FileOutcome::BadRecord, 0, "short journal record"};
    return file->update([&](std::string_view records, std::uint32_t count) -> std::optional<Edit> {
        std::optional<std::uint32_t> found = findAgain(records, count, number, seen);
        // Returning nothing makes update report Mismatch and write nothing.
        if (!found)
            return std::nullopt;
        // Only this copy is changed, and update writes it back at the number where it was found.
        std::string record(records.substr(*found * kRecordSize, kRecordSize));
        change(record);
        return Edit{*found, std::move(record)};
    });
}

}  // namespace

// Records shorter than the note offset never match, not even each other.
bool sameEvent(std::string_view a, std::string_view b) {
    return a.size() >= kNote.offset && b.size() >= kNote.offset &&
           a.substr(0, kNote.offset) == b.substr(0, kNote.offset);
}

FileResult markSeen(RecordStore& store, std::uint32_t number, std::string_view seenRecord) {
    return changeRecord(store, number, seenRecord, [](std::string& record) {
        // Only the two new kinds change, so marking a seen record again leaves its kind as it is.
        char& kind = record[kKind.offset];
        if (kind == kNewIncoming)
            kind = kSeenIncoming;
        else if (kind == kNewOutgoing)
            kind = kSeenOutgoing;
    });
}

FileResult markForwarded(RecordStore& store, std::uint32_t number, std::string_view seenRecord) {
    return changeRecord(store, number, seenRecord, [](std::string& record) {
        // The whole note is replaced by the forwarded marker, which isForwarded looks for.
        setField(record, kNote.offset, kNote.width, kForwardedNote);
    });
}

FileResult setNote(RecordStore& store, std::uint32_t number, std::string_view seenRecord,
                   std::string_view note) {
    return changeRecord(store, number, seenRecord, [&](std::string& record) {
        // A note longer than the field is cut to the field's width.
        setField(record, kNote.offset, kNote.width, note.substr(0, kNote.width));
    });
}

FileResult attachFile(RecordStore& store, std::uint32_t number, std::string_view seenRecord,
                      std::string_view path) {
    // The path is checked and converted before the file is locked, so a refusal leaves the journal
    // untouched.
    std::optional<std::string> stored = utf8ToCp1251(path);
    if (!stored)
        return FileResult{FileOutcome::BadRecord, 0,
                          "the path holds characters the journal cannot store"};
    // An empty path is refused as well as one longer than the path field.
    if (stored->empty() || stored->size() > kPath.width)
        return FileResult{FileOutcome::BadRecord, 0, "the path is longer than the journal keeps"};
    // The file name is shortened the way storedFileName does it for new records.
    std::optional<std::string> name = storedFileName(path);
    if (!name)
        return FileResult{FileOutcome::BadRecord, 0,
                          "the file name holds characters the journal cannot store"};
    return changeRecord(store, number, seenRecord, [&](std::string& record) {
        setField(record, kPath.offset, kPath.width, *stored);
        setField(record, kFileName.offset, kFileName.width, *name);
    });
}

}  // namespace pelmar::records::journal
