// Task list files: lines read into checked task records (the import), and the list written
// back as lines (the export). A line is taken only when it can run unattended: a readable
// document of a kind a task sends, a number that can be dialled, a real date and time, a
// listed speed and a voice flag of 0 or 1, each fitting its field in Windows-1251.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/records/task_record.h"
#include "pelmar/records/task_text.h"

namespace pelmar::records {

enum class SkipReason {
    Unreadable,   // no document and number, or a quote left open
    BadDocument,  // not a regular readable .pmx, .tif, .bmp or .wav file
    BadSound,     // a .wav file the modem cannot play
    BadNumber,    // anything but digits, "+", "*", "#", "," and blanks
    BadDate,
    BadTime,
    BadSpeed,      // none of the seven speeds
    BadVoiceFlag,  // not "0" or "1"
    TooLong,       // a field longer than its place in the record
    NotCp1251,     // a character Windows-1251 cannot write
};

struct SkippedLine {
    std::size_t line = 0;  // 1-based
    SkipReason reason = SkipReason::Unreadable;
};

struct TaskImportRules {
    LocalDateTime now;                          // the date and time of lines that give none
    DateOrder dateOrder = DateOrder::DayFirst;  // the form dates are stored in
    // Whether a .wav file is in a format the modem can play; without it every .wav is refused.
    std::function<bool(const std::filesystem::path&)> soundAccepted;
};

struct TaskImport {
    std::vector<std::string> records;  // whole task records, in the order of the lines
    std::vector<SkippedLine> skipped;
};

// The stored task for the fields of one line (UTF-8), or why it cannot be taken. The date is
// stored in the set form, the time as "hh:mm".
std::variant<TaskRecord, SkipReason> checkedTask(const TaskText& text,
                                                 const TaskImportRules& rules);
// The fields a line without date, time, speed or flag takes: now, "Auto" and "1".
TaskText taskTextDefaults(const TaskImportRules& rules);

// Reads a task text file's content: UTF-8, or Windows-1251 when it is not valid UTF-8 (older
// files). Empty lines are neither tasks nor skipped.
TaskImport readTaskLines(std::string_view content, const TaskImportRules& rules);

// "Tasks to add: N. Lines skipped: M." and a line for each skipped line with its reason.
std::string importPreviewText(const TaskImport& import, bool english);
std::string_view skipReasonText(SkipReason reason, bool english);

// The lines (UTF-8, CR LF) for whole task records: document, number, date, time, speed and
// voice flag, quoted where needed; readTaskLines reads them back as the same tasks.
std::string taskLinesOf(std::string_view records);

}  // namespace pelmar::records
