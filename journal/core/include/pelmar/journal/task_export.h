// The chosen rows as a task text file the scheduled list imports: one task per row with a
// document and a fax number, at the moment the user chose or at the record's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/journal/journal_rows.h"

namespace pelmar::journal {

// The number to dial from a remote party: its characters without blanks, "-", "(" and ")",
// when only digits and "+", "*", "#", "," remain; nothing otherwise (a name, a mail party).
std::optional<std::string> dialNumberOf(std::string_view remoteParty);

struct ExportMoment {
    std::string date;  // in the installation's date form
    std::string time;  // "hh:mm"
};

struct TaskExport {
    std::string text;  // CR LF lines
    int lines = 0;
    int skipped = 0;  // rows without a document or a fax number
};

// Rows in ascending order; without a moment, each record's own date and time ("hh:mm").
TaskExport exportTasks(const JournalRows& rows, std::vector<std::uint32_t> selected,
                       const std::optional<ExportMoment>& moment);

}  // namespace pelmar::journal
