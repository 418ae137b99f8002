// The forms of the trace lines: time stamps, command, reply and event lines, and the lines that
// open and close a session.
#pragma once

#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar::engine {

// A moment of the wall clock to the millisecond, as the trace shows it.
struct TraceTime {
    LocalDateTime moment;
    int millisecond = 0;
};

// The machine's local time now.
TraceTime traceTimeNow();

std::string stampOf(const TraceTime& time);                                // "hh:mm:ss.mmm"
std::string commandLine(const TraceTime& time, std::string_view command);  // "... > cmd\r\n"
std::string replyLine(const TraceTime& time, std::string_view text);       // "... < text\r\n"
// "... " + text + "\r\n", the text bringing its own arrow (" < RING", " > TCF Frame").
std::string eventLine(const TraceTime& time, std::string_view text);
// "d mmm yyyy, dddd. Start: hh:mm:ss" CR LF CR LF, the device name, "Modem type: " + family.
std::string sessionStartLines(const TraceTime& time, bool english, std::string_view deviceName,
                              int family);
std::string sessionEndLine(const TraceTime& time);  // "End: hh:mm:ss\r\n"

// 0 = Sunday.
int weekdayOf(const LocalDateTime& moment);

}  // namespace pelmar::engine
