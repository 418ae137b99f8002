/*
 * Formats trace lines and session headers in local time. traceTimeNow reads the clock once, to the
 * millisecond. stampOf turns that into "HH:MM:SS.mmm", which commandLine, replyLine and eventLine
 * put in front of each CRLF-ended line, marking commands with " > " and replies with " < ".
 * sessionStartLines writes the dated heading in English or Russian.
 */
#include "pelmar/engine/trace_format.h"

#include <sys/time.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "pelmar/platform/date_text.h"

namespace pelmar::engine {
namespace {

constexpr std::array<std::string_view, 12> kMonthsEnglish = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthsRussian = {
    "янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
constexpr std::array<std::string_view, 7> kDaysEnglish = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kDaysRussian = {
    "воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};

std::string clockText(const LocalDateTime& m) {
    char text[16];
    // Each field is cut to two digits with % 100, so the text always fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", m.hour % 100, m.minute % 100,
                  m.second % 100);
    return text;
}

}  // namespace

TraceTime traceTimeNow() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    tm local{};
    time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    // Microseconds are cut down to milliseconds: 123456 µs gives 123.
    return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
             local.tm_sec},
            static_cast<int>(now.tv_usec / 1000)};
}

int weekdayOf(const LocalDateTime& moment) {
    long long days = dayNumber({moment.year, moment.month, moment.day});
    // The + 7 lifts C++'s negative remainder for days before 1970: day -1 gives (-1 + 11) % 7 = 3,
    // Wednesday, counting 0 as Sunday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

std::string stampOf(const TraceTime& time) {
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", time.millisecond % 1000);
    return clockText(time.moment) + millis;
}

std::string commandLine(const TraceTime& time, std::string_view command) {
    return stampOf(time) + " > " + std::string(command) + "\r\n";
}

std::string replyLine(const TraceTime& time, std::string_view text) {
    return stampOf(time) + " < " + std::string(text) + "\r\n";
}

std::string eventLine(const TraceTime& time, std::string_view text) {
    return stampOf(time) + std::string(text) + "\r\n";
}

std::string sessionStartLines(const TraceTime& time, bool english, std::string_view deviceName,
                              int family) {
    const LocalDateTime& m = time.moment;
    // A month outside 1 to 12 is shown as January instead of indexing past the table.
    int month = (m.month >= 1 && m.month <= 12) ? m.month - 1 : 0;
    std::string_view monthName = english ? kMonthsEnglish[month] : kMonthsRussian[month];
    std::string_view dayName = english ? kDaysEnglish[weekdayOf(m)] : kDaysRussian[weekdayOf(m)];
    // Gives the day, month name, year, weekday and start time, then a blank line, the device name
    // and a "Modem type:" line with the family number.
    return std::to_string(m.day) + " " + std::string(monthName) + " " + std::to_string(m.year) +
           ", " + std::string(dayName) + ". Start: " + clockText(m) + "\r\n\r\n" +
           std::string(deviceName) + "\r\nModem type: " + std::to_string(family) + "\r\n";
}

std::string sessionEndLine(const TraceTime& time) {
    return "End: " + clockText(time.moment) + "\r\n";
}

}  // namespace pelmar::engine
