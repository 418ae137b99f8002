// The transmitter's status and field texts in both languages.
#pragma once

#include <string>
#include <string_view>

namespace pelmar::engine {

enum class TransmitText {
    connecting,          // "CONNECTING ..."
    definingParameters,  // "DEFINING PARAMETERS ..."
    transmissionPage,    // "TRANSMISSION: PAGE " + number
    closingSession,      // "CLOSING SESSION ..."
    pressStop,           // PRESS THE "STOP" BUTTON
    highQuality,         // quality field
    normalQuality,
    errorInProgram,  // with its number
    redialPause,     // "REDIAL IN " + seconds
};

std::string_view transmitText(TransmitText text, bool english);

// The page header line's text in the page coder's code page (Windows-1251): a character that
// code page cannot show, or a byte that is not UTF-8, becomes "?"; the rest is kept.
std::string headerLineCp1251(std::string_view utf8);

}  // namespace pelmar::engine
