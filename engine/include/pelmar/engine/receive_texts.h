// The status line texts of fax reception, in English and Russian (UTF-8).
#pragma once

#include <string_view>

namespace pelmar::engine {

enum class ReceiveText {
    waitingForCall,
    definingParameters,
    receivingPage,  // followed by the page number
    closingSession,
    outOfMemory,
    noCarrier,
    highQuality,
    normalQuality,
    pressStop,
};

std::string_view receiveText(ReceiveText text, bool english);

}  // namespace pelmar::engine
