/*
 * Turns the stored date and time text of a task or journal record into comparable day and minute
 * numbers, reading each field at a fixed byte offset of the raw record; taskMoment reads both
 * fields, journalDay only the date.
 */
#include "pelmar/records/stored_moment.h"

#include "pelmar/platform/date_text.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::records {

namespace {

constexpr std::size_t kTaskDateOffset = 277;
constexpr std::size_t kTaskTimeOffset = 297;
constexpr std::size_t kTaskDateWidth = 20;
constexpr std::size_t kTaskTimeWidth = 20;
constexpr std::size_t kJournalDateOffset = 285;
constexpr std::size_t kJournalDateWidth = 15;
constexpr int kMinutesPerDay = 24 * 60;

}  // namespace

StoredMoment momentOf(std::string_view dateText, std::string_view timeText) {
    StoredMoment moment;
    std::optional<CalendarDate> date = parseStoredDate(dateText);
    if (!date)
        return moment;
    moment.dateUnreadable = false;
    moment.day = dayNumber(*date);
    std::optional<TimeOfDay> time = parseStoredTime(timeText);
    // An unreadable time becomes minute 1440, one past the day's last real minute (23:59 gives
    // 1439), so such a task sorts after every timed moment on its date.
    moment.minute = time ? time->hour * 60 + time->minute : kMinutesPerDay;
    return moment;
}

StoredMoment taskMoment(std::string_view record) {
    return momentOf(fieldText(record, kTaskDateOffset, kTaskDateWidth),
                    fieldText(record, kTaskTimeOffset, kTaskTimeWidth));
}

std::optional<long long> journalDay(std::string_view record) {
    std::optional<CalendarDate> date =
        parseStoredDate(fieldText(record, kJournalDateOffset, kJournalDateWidth));
    if (!date)
        return std::nullopt;
    return dayNumber(*date);
}

}  // namespace pelmar::records
