// Dates and times as the suite stores them in text: "dd.mm.yyyy" (day first) or
// "mm-dd-yyyy" (month first), and "hh:mm:ss". A stored date keeps the form it was written
// in, so readers tell the form from each value's own separator, never from the current
// setting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar {

struct CalendarDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;
};

enum class DateOrder { DayFirst, MonthFirst };

// The order a "DateFormat" value asks for: month first when it starts with "mm" (any case,
// blanks ignored), otherwise day first.
DateOrder dateOrderOfFormat(std::string_view format);

// Writes a date in the given form: "dd.mm.yyyy" or "mm-dd-yyyy".
std::string formatDate(const CalendarDate& date, DateOrder order);
std::string formatTime(const TimeOfDay& time);  // "hh:mm:ss", 24-hour

// Reads a stored date, telling its form by its separator: "." is day first, "-" or "/" is
// month first. Two-digit years are taken as 20yy. Returns nothing for text that is not a
// real calendar date.
std::optional<CalendarDate> parseStoredDate(std::string_view text);
// Reads "hh:mm" or "hh:mm:ss" (24-hour). Returns nothing for anything else.
std::optional<TimeOfDay> parseStoredTime(std::string_view text);

bool isValidDate(const CalendarDate& date);
int daysInMonth(int year, int month);

// Days since 1970-01-01 in the proleptic Gregorian calendar: a real day number, so the 31st
// of a month sorts before the 1st of the next.
long long dayNumber(const CalendarDate& date);
CalendarDate dateFromDayNumber(long long days);

// A moment as one number (seconds since 1970-01-01 00:00:00 of the same calendar, no zone),
// for comparing date and time together.
long long secondsSinceEpoch(const LocalDateTime& moment);
LocalDateTime dateTimeFromSeconds(long long seconds);

}  // namespace pelmar
