/*
 * Reads journal records back. Each field is turned into UTF-8 text, the item type comes from the
 * file name's extension, and the moment comes from the stored date and time. The file also picks
 * the index file for a group and tells whether a record is marked forwarded.
 */
#include "pelmar/records/journal_record.h"

#include <cctype>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::records::journal {

namespace {

// fieldText stops at the first zero byte, so the unused tail of a field never shows in the text.
std::string textOf(std::string_view record, FieldSpan field) {
    return cp1251ToUtf8(fieldText(record, field.offset, field.width));
}

}  // namespace

JournalEntry readJournalRecord(std::string_view record) {
    JournalEntry entry;
    entry.path = textOf(record, kPath);
    entry.fileName = textOf(record, kFileName);
    entry.date = textOf(record, kDate);
    entry.time = textOf(record, kTime);
    entry.pages = textOf(record, kPages);
    entry.resolution = textOf(record, kResolution);
    entry.result = textOf(record, kResult);
    entry.remoteParty = textOf(record, kRemoteParty);
    entry.note = textOf(record, kNote);
    // A record too short to hold the kind byte gives '\0'.
    entry.kind = record.size() > kKind.offset ? record[kKind.offset] : '\0';
    return entry;
}

ItemType itemTypeOf(std::string_view fileName) {
    // Names shorter than three characters are counted as mail.
    if (fileName.size() < 3)
        return ItemType::Mail;
    std::string last;
    // The test ignores case, so "SCAN.TIF" is a fax. No dot is needed, so a name ending "wav"
    // counts as voice.
    for (char c : fileName.substr(fileName.size() - 3))
        last += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (last == "pmx" || last == "tif")
        return ItemType::Fax;
    if (last == "wav")
        return ItemType::Voice;
    return ItemType::Mail;
}

std::optional<LocalDateTime> journalMoment(std::string_view record) {
    auto date = parseStoredDate(fieldText(record, kDate.offset, kDate.width));
    auto time = parseStoredTime(fieldText(record, kTime.offset, kTime.width));
    // If either the date or the time cannot be read, the record has no moment.
    if (!date || !time)
        return std::nullopt;
    return LocalDateTime{date->year, date->month,  date->day,
                         time->hour, time->minute, time->second};
}

std::filesystem::path groupIndexPath(const std::filesystem::path& dataFolder, char group) {
    // Every group other than the outgoing one takes the incoming index.
    return dataFolder / names::kWorkFolder /
           (group == kOutgoingGroup ? kOutgoingIndexFile : kIncomingIndexFile);
}

bool isForwarded(std::string_view record) {
    // The marker is searched for anywhere in the note, not only as the whole note.
    return fieldText(record, kNote.offset, kNote.width).find(kForwardedNote) !=
           std::string_view::npos;
}

}  // namespace pelmar::records::journal
