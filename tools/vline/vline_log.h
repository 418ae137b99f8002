// Diagnostics of the line (stderr) and the result lines (stdout and an optional file).
#pragma once

#include <string>

namespace vline {

void setVerbosity(int level);  // 0 quiet, 1 call events, 2 and up SpanDSP's own log too
int spandspLogLevel();
void logLine(const std::string& text);
void writeResult(const std::string& line, const std::string& file);

}  // namespace vline
