/*
 * Keeps one verbosity level for the whole file and uses it to gate two outputs. logLine writes
 * timestamped lines to stderr from level 1 up, and spandspLogLevel turns SpanDSP's log on from
 * level 2, with debug detail from level 3. writeResult ignores the level.
 */
#include "vline_log.h"

#include <cstdio>
#include <ctime>

#include "spandsp_api.h"

namespace vline {

namespace {
int verbosity = 0;
}

void setVerbosity(int level) {
    verbosity = level;
}

int spandspLogLevel() {
    if (verbosity < 2)
        return SPAN_LOG_NONE;
    return SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_SHOW_TAG |
           (verbosity >= 3 ? SPAN_LOG_DEBUG : SPAN_LOG_FLOW);
}

void logLine(const std::string& text) {
    if (verbosity < 1)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are kept modulo 100000 and nanoseconds shown as milliseconds, so a stamp reads like
    // "1234.056".
    std::fprintf(stderr, "vline %ld.%03ld %s\n", static_cast<long>(now.tv_sec % 100000),
                 now.tv_nsec / 1000000, text.c_str());
}

// The result always goes to stdout and is flushed at once. It is also appended to the file when
// one is named, and if the file cannot be opened only a note goes to stderr.
void writeResult(const std::string& line, const std::string& file) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (file.empty())
        return;
    if (FILE* out = std::fopen(file.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    } else {
        std::fprintf(stderr, "vline: cannot write %s\n", file.c_str());
    }
}

}  // namespace vline
