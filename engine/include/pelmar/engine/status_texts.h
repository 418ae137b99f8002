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
    recordSeconds,       // followed by the running seconds of a recording
    wrongWavFormat,      // a sound file could not be converted for the modem
    unknownError,        // the first step of an IMA ADPCM conversion failed
    unacceptableFormat,  // a file chosen for playing is no sound file of ours
    dialing,
};

// UTF-8 text of the status in English or Russian.
std::string_view statusText(StatusText text, bool english);

}  // namespace pelmar::engine
