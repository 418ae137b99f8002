// Modem replies made fit for the trace: line ends marked, an HDLC frame that follows the text
// split off, and remote bytes that are not text made visible instead of reaching the trace.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmar::engine {

struct TidiedReply {
    std::string text;                  // lines joined by CR LF "< "
    std::optional<std::string> frame;  // the bytes after the first CR LF followed by 0xFF
};

// Drops a leading and a trailing CR LF; marks each following line with "< " (an empty line
// gives one mark); at the first CR LF followed by 0xFF, the start of an HDLC frame, the text
// ends and the rest is the frame. Texts of three characters or fewer stay as they are.
TidiedReply tidyReply(std::string_view reply);

// Control bytes other than CR and LF become "."; the rest is read as Windows-1251 and returned
// as UTF-8, so the trace holds only text.
std::string traceSafeText(std::string_view bytes);

}  // namespace pelmar::engine
