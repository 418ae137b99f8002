/*
 * Turns an engine SessionReport into a journal event and appends it to the record store's journal.
 * A recorded voice message becomes a voice event that carries only its path and moment. A fax
 * becomes a sent or received event according to the report's kind, with an outcome and resolution
 * taken from the report.
 */
#include "pelmar/console/session_journal.h"

#include "pelmar/records/record_kind.h"

namespace pelmar::console {

namespace journal = records::journal;
using engine::SessionKind;
using engine::SessionOutcome;
using engine::SessionReport;

journal::JournalEvent journalEventOf(const SessionReport& report, journal::Language language) {
    if (report.kind == SessionKind::voiceRecorded)
        return journal::voiceRecordedEvent(report.documentPath, report.moment);
    // Any kind other than faxSent, once voiceRecorded is handled above, is journalled as a
    // received fax.
    bool sent = report.kind == SessionKind::faxSent;
    journal::Outcome outcome = journal::Outcome::Failed;
    // Any outcome other than completed or cancelled is journalled as Failed. A cancelled received
    // fax, for example, becomes Cancelled.
    if (report.outcome == SessionOutcome::completed)
        outcome = sent ? journal::Outcome::Sent : journal::Outcome::Received;
    else if (report.outcome == SessionOutcome::cancelled)
        outcome = journal::Outcome::Cancelled;
    journal::Resolution resolution =
        report.highQuality ? journal::Resolution::High : journal::Resolution::Normal;
    if (sent)
        return journal::faxSentEvent(report.documentPath, report.moment, report.pages, resolution,
                                     outcome, report.remoteIdentity, report.dialledNumber,
                                     report.recipientName);
    journal::JournalEvent event =
        journal::faxReceivedEvent(report.documentPath, report.moment, report.pages, resolution,
                                  outcome, report.remoteIdentity, report.dialledNumber);
    // Only received faxes carry a note, built from the bad lines and lost page and written in the
    // requested language.
    event.note = journal::receptionNote(report.badLines, report.lostPage, language);
    return event;
}

Status appendSessionReport(records::RecordStore& store, const SessionReport& report,
                           const journal::JournalStyle& style) {
    // createDB is called before each append, as in ScheduledSending::journalFailure.
    store.createDB(static_cast<int>(records::RecordKind::Journal));
    return journal::appendJournalEvent(store, journalEventOf(report, style.language), style);
}

}  // namespace pelmar::console
