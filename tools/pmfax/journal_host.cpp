/*
 * Appends each session report to the installation's journal. It uses the language and date order
 * of the settings the host was built with. A failure is printed to standard error and leaves
 * journalled as it was.
 */
#include "journal_host.h"

#include <cstdio>

#include "messages.h"
#include "pelmar/console/session_journal.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_store.h"

namespace pmfax {

namespace journal = pelmar::records::journal;

void JournalHost::appendJournal(const pelmar::engine::SessionReport& report) {
    pelmar::records::RecordStore store(settings_.installFolder());
    journal::JournalStyle style{english() ? journal::Language::English : journal::Language::Russian,
                                settings_.dateOrder()};
    if (pelmar::Status written = pelmar::console::appendSessionReport(store, report, style);
        !written) {
        std::fprintf(stderr, "pmfax: journal: %s\n", printable(failureText(written)).c_str());
        return;
    }
    // Once set, journalled stays true; a later failed append never clears it.
    journalled = true;
}

}  // namespace pmfax
