/*
 * Converts calendar dates and times of day to and from text, and dates to and from a count of days
 * or seconds. Parsing reads digits with a bounded reader and rejects anything that is not a real
 * date or time. The counts apply no time zone, so dateTimeFromSeconds undoes secondsSinceEpoch for
 * valid fields.
 */
#include "pelmar/platform/date_text.h"

#include <cctype>
#include <cstdio>

namespace pelmar {

namespace {

// Reads an unsigned decimal number of 1..maxDigits digits at text[pos].
std::optional<int> readNumber(std::string_view text, size_t& pos, size_t maxDigits) {
    size_t start = pos;
    int value = 0;
    // Stops after maxDigits digits even if more follow, so the caller's next check meets the extra
    // digit and rejects it; with at most four digits the value cannot overflow an int.
    while (pos < text.size() && pos - start < maxDigits &&
           std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Only a format whose first two characters, after trimming, are m or M counts as month first;
// anything else, empty text included, is day first.
DateOrder dateOrderOfFormat(std::string_view format) {
    format = trimmed(format);
    if (format.size() >= 2 && std::tolower(static_cast<unsigned char>(format[0])) == 'm' &&
        std::tolower(static_cast<unsigned char>(format[1])) == 'm')
        return DateOrder::MonthFirst;
    return DateOrder::DayFirst;
}

std::string formatDate(const CalendarDate& date, DateOrder order) {
    char text[32];
    // Month-first dates use dashes and day-first dates use dots, the separators parseStoredDate
    // maps back to those orders; %04d pads year 987 to 0987.
    if (order == DateOrder::MonthFirst)
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
    else
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

std::string formatTime(const TimeOfDay& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 gives 0, so isValidDate rejects the date because no day is both at
    // least 1 and at most 0.
    if (month < 1 || month > 12) return 0;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool isValidDate(const CalendarDate& date) {
    return date.year >= 1 && date.year <= 9999 && date.day >= 1 &&
           date.day <= daysInMonth(date.year, date.month);
}

std::optional<CalendarDate> parseStoredDate(std::string_view text) {
    text = trimmed(text);
    size_t pos = 0;
    auto first = readNumber(text, pos, 2);
    if (!first || pos >= text.size()) return std::nullopt;
    char separator = text[pos];
    if (separator != '.' && separator != '-' && separator != '/') return std::nullopt;
    ++pos;
    auto second = readNumber(text, pos, 2);
    if (!second || pos >= text.size() || text[pos] != separator) return std::nullopt;
    ++pos;
    size_t yearStart = pos;
    auto year = readNumber(text, pos, 4);
    if (!year || pos != text.size()) return std::nullopt;
    // A year of one or two digits counts from 2000: "24" becomes 2024 and "7" becomes 2007, while
    // three or four digits are taken as written.
    if (pos - yearStart <= 2) *year += 2000;
    CalendarDate date;
    date.year = *year;
    // The separator picks the order, and both separators must match: a dot means day first, a dash
    // or slash means month first.
    if (separator == '.') {
        date.day = *first;
        date.month = *second;
    } else {
        date.month = *first;
        date.day = *second;
    }
    if (!isValidDate(date)) return std::nullopt;
    return date;
}

std::optional<TimeOfDay> parseStoredTime(std::string_view text) {
    text = trimmed(text);
    size_t pos = 0;
    TimeOfDay time;
    auto hour = readNumber(text, pos, 2);
    if (!hour || pos >= text.size() || text[pos] != ':') return std::nullopt;
    ++pos;
    auto minute = readNumber(text, pos, 2);
    if (!minute) return std::nullopt;
    time.hour = *hour;
    time.minute = *minute;
    // Seconds are optional: "9:05" keeps the seconds TimeOfDay starts with, while "9:05:" and
    // "9:05x" both fail.
    if (pos < text.size()) {
        if (text[pos] != ':') return std::nullopt;
        ++pos;
        auto second = readNumber(text, pos, 2);
        if (!second || pos != text.size()) return std::nullopt;
        time.second = *second;
    }
    if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    return time;
}

// The well-known days-from-civil computation over 400-year eras.
long long dayNumber(const CalendarDate& date) {
    // Years are counted from March so the leap day falls last: January and February belong to the
    // previous year, and mp runs from 0 for March to 11 for February. (153*mp+2)/5 gives the days
    // before that month, so mp 1 (April) gives 31. The final offset makes the Unix epoch day zero.
    long long y = date.year - (date.month <= 2 ? 1 : 0);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long mp = (date.month + 9) % 12;
    long long doy = (153 * mp + 2) / 5 + date.day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CalendarDate dateFromDayNumber(long long days) {
    days += 719468;
    // Floor division on negative counts picks the era that really contains the day; each era is
    // 146097 days, four centuries.
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long doe = days - era * 146097;
    // Removes the era's leap days before dividing by 365, giving the year within the era, 0..399.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    CalendarDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

// No time zone or daylight saving is applied; the local fields are counted as if they were
// universal time.
long long secondsSinceEpoch(const LocalDateTime& m) {
    return dayNumber({m.year, m.month, m.day}) * 86400LL + m.hour * 3600LL + m.minute * 60LL +
           m.second;
}

LocalDateTime dateTimeFromSeconds(long long seconds) {
    // Floor division keeps rest in 0..86399 for times before the epoch: -1 gives day -1 and rest
    // 86399, which is 23:59:59 of the previous day.
    long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    long long rest = seconds - days * 86400;
    CalendarDate date = dateFromDayNumber(days);
    return {date.year,
            date.month,
            date.day,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60)};
}

}  // namespace pelmar
