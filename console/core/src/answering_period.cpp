/*
 * Places a moment against a stored answering period and turns a stored wait-end text into a
 * moment. periodPhase compares epoch seconds and checks in a fixed order: a missing end makes the
 * period unreadable, an end not after its begin comes next, then reaching the end means over.
 * waitEndOf reads either a date and time split at the last space or a bare time taken for today.
 */
#include "pelmar/console/answering_period.h"

#include "pelmar/platform/date_text.h"

namespace pelmar::console {

PeriodPhase periodPhase(const std::optional<LocalDateTime>& begin,
                        const std::optional<LocalDateTime>& end, const LocalDateTime& now) {
    if (!begin || !end)
        return PeriodPhase::Unreadable;
    long long from = secondsSinceEpoch(*begin);
    long long to = secondsSinceEpoch(*end);
    long long at = secondsSinceEpoch(now);
    if (to <= from)
        return PeriodPhase::EndsBeforeBegin;
    if (at >= to)
        return PeriodPhase::Over;
    return at >= from ? PeriodPhase::Running : PeriodPhase::NotBegun;
}

// A bare time at or before now moves on a day: a time of 8:00 read at 9:00 gives 8:00 tomorrow,
// and one equal to now is pushed too. A dated text is returned as written, even when it is past; a
// bad date or time gives nullopt.
std::optional<LocalDateTime> waitEndOf(std::string_view text, const LocalDateTime& now) {
    std::size_t space = text.rfind(' ');
    std::string_view timeText = space == std::string_view::npos ? text : text.substr(space + 1);
    std::optional<TimeOfDay> time = parseStoredTime(timeText);
    if (!time)
        return std::nullopt;
    LocalDateTime end{now.year, now.month, now.day, time->hour, time->minute, time->second};
    if (space == std::string_view::npos) {
        if (secondsSinceEpoch(end) <= secondsSinceEpoch(now))
            end = dateTimeFromSeconds(secondsSinceEpoch(end) + 24 * 60 * 60);
        return end;
    }
    std::optional<CalendarDate> date = parseStoredDate(text.substr(0, space));
    if (!date)
        return std::nullopt;
    end.year = date->year;
    end.month = date->month;
    end.day = date->day;
    return end;
}

}  // namespace pelmar::console
