// When a scheduled task falls due: its date and time taken together as one moment, so a task
// missed yesterday at 23:00 is due at once today, not again at 23:00.
#pragma once

#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar::records {

enum class TaskTiming {
    NotYet,
    Due,
    Unreadable,  // the date or time cannot be read: the task can never fall due
};

TaskTiming taskTiming(std::string_view record, const LocalDateTime& now);

// True when the task's moment has come (at or before `now`, to the minute).
bool taskDue(std::string_view record, const LocalDateTime& now);

}  // namespace pelmar::records
