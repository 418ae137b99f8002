// "Forward as task…": a row's document put straight into the scheduled list ("Tl.dat") for a
// number and a moment the user gives, checked as an imported task line would be.
#pragma once

#include <cstdint>
#include <string>

#include "pelmar/journal/journal_rows.h"
#include "pelmar/journal/task_export.h"
#include "pelmar/records/record_store.h"

namespace pelmar::journal {

enum class ForwardRefusal {
    None,
    NoDocument,   // the record names no file, or it is not a regular file
    BadNumber,    // not only dial characters, or longer than the list's number field
    BadMoment,    // not a real date in the installation's form, or not "hh:mm"
    PathTooLong,  // over 255 bytes in Windows-1251, or not writable in it at all
    NotStored,    // the list could not be written
};

struct ForwardOutcome {
    ForwardRefusal refusal = ForwardRefusal::None;
    std::string detail;  // the list's own reason when it was not stored
    bool ok() const { return refusal == ForwardRefusal::None; }
};

// Adds the task for the row's document; the list keeps its date and time order.
ForwardOutcome forwardAsTask(records::RecordStore& store, const JournalRows& rows,
                             std::uint32_t row, const std::string& number,
                             const ExportMoment& moment);

}  // namespace pelmar::journal
