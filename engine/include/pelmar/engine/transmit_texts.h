// The transmitter's status and field texts in both languages.
#pragma once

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

}  // namespace pelmar::engine
