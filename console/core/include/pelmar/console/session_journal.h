// The journal record of a fax session the engine reported: its outcome, pages, moment and
// remote party as data, turned into the journal's words by the records library.
#pragma once

#include "pelmar/engine/engine_host.h"
#include "pelmar/platform/status.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_store.h"

namespace pelmar::console {

records::journal::JournalEvent journalEventOf(const engine::SessionReport& report,
                                              records::journal::Language language);

// Appends the record to the installation's journal (made on first use, as the console does).
Status appendSessionReport(records::RecordStore& store, const engine::SessionReport& report,
                           const records::journal::JournalStyle& style);

}  // namespace pelmar::console
