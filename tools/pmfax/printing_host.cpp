/*
 * Prints engine status texts and the protocol trace to the terminal for the command-line tool, and
 * records whether a red status was ever shown.
 */
#include "printing_host.h"

#include <cstdio>
#include <string>

namespace pmfax {

void PrintingHost::showStatus(std::string_view text, pelmar::engine::StatusColour colour, bool) {
    if (text.empty())
        return;
    bool red = colour == pelmar::engine::StatusColour::red;
    std::fprintf(red ? stderr : stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
    // Flushed even when the text went to standard error, so earlier output keeps its order.
    std::fflush(stdout);
    if (red)
        failed = true;
}

void PrintingHost::trace(std::string_view lines) {
    // Carriage returns are dropped so each trace line ends with a bare newline.
    std::string text;
    for (char c : lines)
        if (c != '\r')
            text += c;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace pmfax
