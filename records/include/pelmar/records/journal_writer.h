// The journal record written at the end of every session (fax sent or received, voice
// message recorded or played, mail fetched or sent), built from UTF-8 values and appended
// through the record store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/status.h"
#include "pelmar/records/record_store.h"

namespace pelmar::records::journal {

enum class Language { Russian, English };
enum class Resolution { None, Normal, High };
enum class Outcome { Sent, Received, Cancelled, Failed };

// The language and date form current when a record is written; stored words stay in it.
struct JournalStyle {
    Language language = Language::English;
    DateOrder dateOrder = DateOrder::DayFirst;
};

struct JournalEvent {
    std::string documentPath;  // UTF-8, native path
    LocalDateTime moment;
    int pages = 0;  // stored only when 1 or more
    Resolution resolution = Resolution::None;
    Outcome outcome = Outcome::Received;
    std::string remoteParty;
    std::string note;
    char kind = '3';
};

// The writers' events. The remote station's identifier wins over the dialled number.
JournalEvent faxSentEvent(std::string path, LocalDateTime moment, int pages, Resolution resolution,
                          Outcome outcome, std::string_view stationId, std::string_view dialled,
                          std::string recipientName);
JournalEvent faxReceivedEvent(std::string path, LocalDateTime moment, int pages,
                              Resolution resolution, Outcome outcome, std::string_view stationId,
                              std::string_view dialled);
JournalEvent voiceRecordedEvent(std::string path, LocalDateTime moment);
JournalEvent voicePlayedEvent(std::string path, LocalDateTime moment, std::string recipientName);
JournalEvent mailFetchedEvent(std::string path, LocalDateTime moment);
JournalEvent mailSentEvent(std::string path, LocalDateTime moment, std::string address,
                           bool delivered);

// The stored words of an outcome and a resolution, in UTF-8.
std::string_view outcomeWord(Outcome outcome, Language language);
std::string_view resolutionWord(Resolution resolution, Language language);
// The note of a received fax: its damaged lines ("12 bad lines") and the page that arrived
// but could not be kept ("page 3 not stored"), each when there is one; empty otherwise.
std::string receptionNote(int badLines, int lostPage, Language language);

// The 476-byte record. Refused when the path is longer than its field or holds characters
// Windows-1251 cannot represent; a file name too long for its field is shortened from the
// stem, keeping the extension; the remote party keeps printable characters only; the time
// is always "HH:mm:ss".
std::optional<std::string> encodeJournalRecord(const JournalEvent& event, const JournalStyle& style,
                                               std::string* error);

// The file-name field for a path: its last element, shortened to fit.
std::optional<std::string> storedFileName(std::string_view path);

// Encodes and appends the record to the store's journal.
Status appendJournalEvent(RecordStore& store, const JournalEvent& event, const JournalStyle& style);

}  // namespace pelmar::records::journal
