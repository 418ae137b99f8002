// The engine's status line texts in both languages.
#pragma once

#include <string>
#include <string_view>

namespace pelmar::engine {

enum class StatusText {
    commPortError,
    tapiError,
    initializingTapi,
    initializingComm,  // followed by the port's name
    unknownFaxClass,
    endOfSession,
    sessionCancelled,
    waitTimeIsOver,
    abnormalTermination,
    portClosed,
    initializationError,
    lineBusy,  // the call ended: the number was busy at every attempt
    noAnswer,  // the call ended: nobody answered at any attempt
};

// UTF-8 text of the status in English or Russian.
std::string_view statusText(StatusText text, bool english);

}  // namespace pelmar::engine
