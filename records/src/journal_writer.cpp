/*
 * Builds journal events for each kind of exchange (fax sent or received, voice recorded or played,
 * mail fetched or sent) and encodes an event as one fixed-size Windows-1251 record. A record holds
 * the path, a shortened file name, the date in the set order, the time, pages, resolution and
 * outcome words in the chosen language, the remote party, a note and a kind byte. New events take
 * kNewIncoming or kNewOutgoing, which markSeen later turns into the seen kinds. appendJournalEvent
 * encodes an event first and touches the store only when that succeeds.
 */
#include "pelmar/records/journal_writer.h"

#include "pelmar/platform/codepage.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::records::journal {

namespace {

void put(std::string& record, FieldSpan field, std::string_view bytes) {
    setField(record, field.offset, field.width, bytes);
}

// Windows-1251 bytes of the characters that it can represent and that print; others are
// dropped, since these texts come from peers and users and must not break a record.
std::string printableCp1251(std::string_view utf8) {
    std::string out;
    // Valid UTF-8 is taken one character at a time. A character with no Windows-1251 form is
    // dropped, not replaced.
    if (isValidUtf8(utf8)) {
        std::size_t pos = 0;
        while (pos < utf8.size()) {
            std::size_t length = 1;
            auto lead = static_cast<unsigned char>(utf8[pos]);
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            if (auto byte = utf8ToCp1251(utf8.substr(pos, length)))
                out += *byte;
            pos += length;
        }
    } else {
        out.assign(utf8);  // bytes as the peer sent them: keep the printable ASCII ones
        // The encoding of invalid text is unknown, so every byte at or above 0x80 is dropped.
        std::erase_if(out, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    // Both paths then drop control bytes, DEL and 0x98. A party of "\x01" therefore becomes empty.
    std::erase_if(out, [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || byte == 0x98;
    });
    return out;
}

std::string_view lastElement(std::string_view path) {
    // Only '/' separates elements here, so a backslash stays part of the name.
    std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Longest extension kept whole when a name is shortened.
constexpr std::size_t kLongestKeptExtension = 10;

JournalEvent eventOf(std::string path, LocalDateTime moment, Outcome outcome, char kind) {
    JournalEvent event;
    event.documentPath = std::move(path);
    event.moment = moment;
    event.outcome = outcome;
    event.kind = kind;
    return event;
}

std::string partyOf(std::string_view stationId, std::string_view dialled) {
    // The station id is used when it keeps at least one printable non-blank character; otherwise
    // the dialled number is used. The id is returned as given, and encodeJournalRecord cleans it
    // later. An id of "   " gives the dialled number.
    std::string station = printableCp1251(stationId);
    if (station.find_first_not_of(' ') != std::string::npos)
        return std::string(stationId);
    return std::string(dialled);
}

}  // namespace

JournalEvent faxSentEvent(std::string path, LocalDateTime moment, int pages, Resolution resolution,
                          Outcome outcome, std::string_view stationId, std::string_view dialled,
                          std::string recipientName) {
    // For a sent fax the recipient's name is kept in the note field.
    JournalEvent event = eventOf(std::move(path), moment, outcome, kNewOutgoing);
    event.pages = pages;
    event.resolution = resolution;
    event.remoteParty = partyOf(stationId, dialled);
    event.note = std::move(recipientName);
    return event;
}

JournalEvent faxReceivedEvent(std::string path, LocalDateTime moment, int pages,
                              Resolution resolution, Outcome outcome, std::string_view stationId,
                              std::string_view dialled) {
    JournalEvent event = eventOf(std::move(path), moment, outcome, kNewIncoming);
    event.pages = pages;
    event.resolution = resolution;
    event.remoteParty = partyOf(stationId, dialled);
    return event;
}

JournalEvent voiceRecordedEvent(std::string path, LocalDateTime moment) {
    return eventOf(std::move(path), moment, Outcome::Received, kNewIncoming);
}

JournalEvent voicePlayedEvent(std::string path, LocalDateTime moment, std::string recipientName) {
    JournalEvent event = eventOf(std::move(path), moment, Outcome::Sent, kNewOutgoing);
    event.note = std::move(recipientName);
    return event;
}

JournalEvent mailFetchedEvent(std::string path, LocalDateTime moment) {
    JournalEvent event = eventOf(std::move(path), moment, Outcome::Received, kNewIncoming);
    // Mail records name kMailParty as the remote party, not a number.
    event.remoteParty = kMailParty;
    return event;
}

JournalEvent mailSentEvent(std::string path, LocalDateTime moment, std::string address,
                           bool delivered) {
    // An undelivered mail is journalled as Failed, not left out.
    JournalEvent event =
        eventOf(std::move(path), moment, delivered ? Outcome::Sent : Outcome::Failed, kNewOutgoing);
    event.remoteParty = kMailParty;
    event.note = std::move(address);
    return event;
}

std::string_view outcomeWord(Outcome outcome, Language language) {
    bool english = language == Language::English;
    switch (outcome) {
        case Outcome::Sent:
            return english ? "OK" : "Передан";
        case Outcome::Received:
            return english ? "OK" : "Принят";
        case Outcome::Cancelled:
            return english ? "cancelled" : "Отменен";
        case Outcome::Failed:
            return english ? "Error" : "Ошибка";
    }
    // A value outside the enum gives an empty word.
    return {};
}

std::string_view resolutionWord(Resolution resolution, Language language) {
    bool english = language == Language::English;
    switch (resolution) {
        case Resolution::None:
            // With no resolution the field stays zero-filled, and reads back as empty.
            return {};
        case Resolution::Normal:
            return english ? "Normal" : "Нормальное";
        case Resolution::High:
            return english ? "High" : "Высокое";
    }
    return {};
}

// Counts of zero or less are left out. badLines 3 and lostPage 2 in English give "3 bad lines;
// page 2 not stored"; both zero give an empty note.
std::string receptionNote(int badLines, int lostPage, Language language) {
    bool english = language == Language::English;
    std::string note;
    if (badLines > 0)
        note = std::to_string(badLines) + (english ? " bad lines" : " плохих строк");
    if (lostPage > 0)
        note += (note.empty() ? "" : "; ") + std::string(english ? "page " : "страница ") +
                std::to_string(lostPage) + (english ? " not stored" : " не сохранена");
    return note;
}

std::optional<std::string> storedFileName(std::string_view path) {
    std::optional<std::string> name = utf8ToCp1251(lastElement(path));
    if (!name)
        return std::nullopt;
    // A name that fits is stored unchanged.
    if (name->size() <= kFileName.width)
        return name;
    std::size_t dot = name->rfind('.');
    // The extension length includes the dot. A name over the width that ends ".pdf" keeps those 4
    // bytes and cuts the part before them to width minus 4. With no dot, or an extension over 10
    // bytes, the name is simply cut at the width.
    std::size_t extension = dot == std::string::npos ? 0 : name->size() - dot;
    if (extension == 0 || extension > kLongestKeptExtension)
        return name->substr(0, kFileName.width);
    return name->substr(0, kFileName.width - extension) + name->substr(dot);
}

std::optional<std::string> encodeJournalRecord(const JournalEvent& event, const JournalStyle& style,
                                               std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The full path must convert and fit; it is refused rather than cut, so it still names the
    // document.
    std::optional<std::string> path = utf8ToCp1251(event.documentPath);
    if (!path)
        return refuse("the path cannot be stored in the journal: " + event.documentPath);
    if (path->size() > kPath.width)
        return refuse("the path is longer than the journal keeps: " + event.documentPath);
    std::optional<std::string> name = storedFileName(event.documentPath);
    if (!name)
        return refuse("the file name cannot be stored in the journal");

    // The record starts zero-filled, so every field left unset reads back as empty.
    std::string record(kRecordSize, '\0');
    put(record, kPath, *path);
    put(record, kFileName, *name);
    CalendarDate date{event.moment.year, event.moment.month, event.moment.day};
    put(record, kDate, formatDate(date, style.dateOrder));
    put(record, kTime,
        formatTime(TimeOfDay{event.moment.hour, event.moment.minute, event.moment.second}));
    // Zero or negative page counts leave the pages field empty.
    if (event.pages >= 1)
        put(record, kPages, std::to_string(event.pages));
    put(record, kResolution, *utf8ToCp1251(resolutionWord(event.resolution, style.language)));
    put(record, kResult, *utf8ToCp1251(outcomeWord(event.outcome, style.language)));
    // The remote party and note come from peers and users, so they pass through printableCp1251
    // before storing.
    put(record, kRemoteParty, printableCp1251(event.remoteParty));
    put(record, kNote, printableCp1251(event.note));
    record[kKind.offset] = event.kind;
    return record;
}

Status appendJournalEvent(RecordStore& store, const JournalEvent& event,
                          const JournalStyle& style) {
    std::string error;
    std::optional<std::string> record = encodeJournalRecord(event, style, &error);
    // An event that cannot be encoded is reported without opening the journal.
    if (!record)
        return Status::failure(error);
    FileResult added = store.addRec(static_cast<int>(RecordKind::Journal), *record);
    if (!added.ok())
        return Status::failure(added.message);
    return Status::success();
}

}  // namespace pelmar::records::journal
