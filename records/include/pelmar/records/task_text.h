// One scheduled task as a line of a task text file: document, number, date, time, speed and
// voice flag, separated by blanks. A field holding a blank or a double quote is written in
// double quotes, with each quote inside doubled, so paths and numbers with blanks come back
// as they were written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmar::records {

struct TaskText {
    std::string document;
    std::string number;
    std::string date;  // in the installation's date form
    std::string time;  // "hh:mm"
    std::string speed = "Auto";
    std::string voiceFlag = "1";
};

// The line for a task, ended by CR LF.
std::string taskTextLine(const TaskText& task);

// Reads a line as taskTextLine writes it (and the older form without quotes). Fields missing
// at the end take those of `defaults` (document and number are never defaulted). Nothing for a
// line without a document and a number, or with a quote left open.
std::optional<TaskText> parseTaskTextLine(std::string_view line, const TaskText& defaults);

}  // namespace pelmar::records
