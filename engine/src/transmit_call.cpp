// The transmitter's call set-up and ending: dialling, redialling with its pauses, DCN.
#include <thread>

#include "pelmar/engine/transmit_texts.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/platform/dle_codes.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Pauses are waited in steps of at most this, so a long pause shows its progress.
constexpr seconds kPauseStep{60};

}  // namespace

std::string Transmitter::BuildDialString() const {
    return engine::BuildDialString(job_.number, config_.dial, job_.numberSource);
}

bool Transmitter::DialNumber() {
    std::string digits = BuildDialString();
    std::string command = std::string("ATD") + (config_.pulseDialling ? "P" : "T") + digits;
    // The trace shows the number as typed: a calling-card number never reaches it.
    engine_.sendModemCommand(command, false,
                             "Dial: " + dialCharacters(job_.number, job_.numberSource));
    return engine_.waitModemReply(ReplyLimit::after(config_.timings.dialWait));
}

bool Transmitter::pauseBetweenAttempts() {
    seconds left{config_.secondsBeforeNext};
    while (left.count() > 0) {
        seconds step = std::min(left, kPauseStep);
        if (config_.pause) {
            if (!config_.pause(step))
                return false;
        } else {
            if (engine_.waitForStop(step))
                return false;
        }
        left -= step;
    }
    return !stopped();
}

bool Transmitter::RetryCall(FailureKind kind) {
    EngineState& state = engine_.state();
    lastFailure_ = kind;
    int& left = state.retriesLeft[static_cast<int>(kind)];
    --left;
    if (left <= 0 || stopped())
        return false;
    state.hdlcCarrierOn = false;
    engine_.sendModemCommand("ATH0");
    engine_.waitModemReply(ReplyLimit::after(kHangUpWait));
    if (!pauseBetweenAttempts())
        return false;
    // A new call: the modem is set up again as for the first.
    InitOptions options = state.savedOptions;
    std::string number = state.numberField;  // initialisation clears it; the journal needs it
    bool ready = engine_.initModem(options);
    state.numberField = number;
    return ready;
}

void Transmitter::CloseWithDcn(int endCode) {
    EngineState& state = engine_.state();
    enter(T30State::disconnecting);
    if (state.portOpen && !stopped()) {
        if (state.hdlcCarrierOn) {
            engine_.line().writeComm(kDleEtx);
            engine_.waitModemReply(ReplyLimit::after(kCarrierEndWait), true);
            state.hdlcCarrierOn = false;
        }
        // The DCN is written alone and its OK awaited: nothing else reaches the modem while it
        // sends the frame.
        if (link_.openHdlc(0, Direction::transmit))
            link_.sendFrame(frames_.dcn, frames_.identityText);
    }
    enter(T30State::callFinished);
    engine_.endSession(endCode);
}

}  // namespace pelmar::engine
