// The journal record of a fax session the engine reported: its outcome, pages, moment and
// remote party as data, turned into the journal's words by the records library.
#pragma once

#include "pelmar/engine/engine_host.h"
#include "pelmar/platform/status.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_store.h"

namespace pmfax {

pelmar::records::journal::JournalEvent journalEventOf(const pelmar::engine::SessionReport& report,
                                                      pelmar::records::journal::Language language);

// Appends the record to the installation's journal (made on first use, as the console does).
pelmar::Status appendSessionReport(pelmar::records::RecordStore& store,
                                   const pelmar::engine::SessionReport& report,
                                   const pelmar::records::journal::JournalStyle& style);

}  // namespace pmfax
