/*
 * Decides whether a stored task's date and time have been reached by a given local time.
 */
#include "pelmar/records/task_due.h"

#include "pelmar/platform/date_text.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/stored_moment.h"

namespace pelmar::records {

namespace {

constexpr std::size_t kTimeOffset = 297;
constexpr std::size_t kTimeWidth = 20;

}  // namespace

TaskTiming taskTiming(std::string_view record, const LocalDateTime& now) {
    StoredMoment moment = taskMoment(record);
    // taskMoment turns a bad time into an end-of-day minute that would still compare, so the time
    // is parsed again here with the same offset and width; a task at 10:00 checked at 10:00 counts
    // as Due.
    if (moment.dateUnreadable || !parseStoredTime(fieldText(record, kTimeOffset, kTimeWidth)))
        return TaskTiming::Unreadable;
    StoredMoment current{false, dayNumber({now.year, now.month, now.day}),
                         now.hour * 60 + now.minute};
    return moment <= current ? TaskTiming::Due : TaskTiming::NotYet;
}

bool taskDue(std::string_view record, const LocalDateTime& now) {
    return taskTiming(record, now) == TaskTiming::Due;
}

}  // namespace pelmar::records
