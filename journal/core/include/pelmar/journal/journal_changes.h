// Deleting records from the journal, with or without their files: the records of the rows the
// user chose (or a whole group) go by identity in one locked rewrite, so records other
// programs append or move meanwhile are kept; a record changed meanwhile changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "pelmar/journal/journal_rows.h"
#include "pelmar/records/record_store.h"

namespace pelmar::journal {

struct DeleteOutcome {
    records::FileResult result;
    int recordsDeleted = 0;
    int filesDeleted = 0;
    // Files that were there but lie outside InBox and OutBox (or are links): kept.
    int filesKeptOutside = 0;
};

// Deletes the records of the rows given; with `withFiles`, their documents (and the companion
// text of a fetched mail attachment) where mayDeleteWithRecord allows it.
DeleteOutcome deleteRows(records::RecordStore& store, const JournalRows& rows,
                         const std::vector<std::uint32_t>& selected, bool withFiles);
// The records of a group as the journal holds them now, for clearGroup.
std::vector<records::RecordFile::RecordRef> groupRecords(records::RecordStore& store, char group,
                                                         records::FileResult* result);
// Deletes records read earlier (each found again by its bytes), then their files.
DeleteOutcome deleteRecords(records::RecordStore& store,
                            const std::vector<records::RecordFile::RecordRef>& refs,
                            bool withFiles);
// Deletes every record of the group ('1' incoming: kinds 1 and 3; '2' outgoing: 2 and 4) as the
// journal holds it now, whatever period is shown.
DeleteOutcome clearGroup(records::RecordStore& store, char group, bool withFiles);

}  // namespace pelmar::journal
