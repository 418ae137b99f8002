/*
 * Turns selected journal rows into text lines of send tasks, one line for each row that has both a
 * document path and a dialable number, and counts the rows that lack either.
 */
#include "pelmar/journal/task_export.h"

#include <algorithm>

#include "pelmar/records/task_text.h"

namespace pelmar::journal {

// Separators are dropped, and any other character that is not a dial character rejects the whole
// text. "+7 (495) 123-45-67" gives "+74951234567", "ext 12" gives nothing, and text made only of
// separators gives nothing.
std::optional<std::string> dialNumberOf(std::string_view remoteParty) {
    std::string number;
    for (char c : remoteParty) {
        if (c == ' ' || c == '\t' || c == '-' || c == '(' || c == ')')
            continue;
        bool dialChar = (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ',';
        if (!dialChar)
            return std::nullopt;
        number += c;
    }
    if (number.empty())
        return std::nullopt;
    return number;
}

TaskExport exportTasks(const JournalRows& rows, std::vector<std::uint32_t> selected,
                       const std::optional<ExportMoment>& moment) {
    // Sorting and removing duplicates makes each row export once, in list order.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    TaskExport result;
    for (std::uint32_t row : selected) {
        // Rows past the end are dropped without being counted as skipped.
        if (row >= rows.count())
            continue;
        records::journal::JournalEntry entry = rows.entry(row);
        std::optional<std::string> number = dialNumberOf(entry.remoteParty);
        if (entry.path.empty() || !number) {
            ++result.skipped;
            continue;
        }
        records::TaskText task;
        task.document = entry.path;
        task.number = *number;
        task.date = moment ? moment->date : entry.date;
        // Without a chosen moment the record's own date and time are used, with the time cut to
        // "hh:mm".
        task.time = moment ? moment->time : entry.time.substr(0, 5);
        result.text += records::taskTextLine(task);
        ++result.lines;
    }
    return result;
}

}  // namespace pelmar::journal
