// Answering a call: "ATA" or the modem's own answer after the rings, or the voice functions
// handing over a connected line.
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/receive_texts.h"
#include "receive_limits.h"

namespace pelmar::engine {

using namespace receive;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// False when the session already ended (or the voice functions completed the call).
bool FaxReceiver::answer(int mode) {
    EngineState& state = engine_.state();
    const EngineSettings& s = engine_.settings();
    bool voiceAnswers = mode != 0 || (state.waitingForCalls && !s.serialMode &&
                                      state.profile.voiceUsable && voiceAnswering_);
    if (mode == 0) {
        if (!cancelled())
            status(receiveText(ReceiveText::waitingForCall, s.english));
    }
    if (mode == 0 && !voiceAnswers) {
        // Waiting for calls on a serial port, the modem answers by itself after the rings.
        bool modemAnswers = state.waitingForCalls && s.serialMode;
        if (!modemAnswers)
            engine_.sendModemCommand("ATA");
        std::optional<steady_clock::time_point> deadline;
        for (;;) {
            int limit = 1;  // no limit
            if (deadline) {
                auto left =
                    std::chrono::duration_cast<milliseconds>(*deadline - steady_clock::now());
                limit = std::max(2, static_cast<int>(left.count()));
            }
            bool got = engine_.waitModemReply(limit);
            std::optional<ResultWord> result = engine_.lastResult();
            if (!got) {
                if (cancelled()) {
                    finishCall(kEndCancelledOrCompleted);
                    return false;
                }
                {
                    finishCall(deadline ? kEndNoReplyInTime : kEndPortClosed);
                    return false;
                }
            }
            if (!result) {
                // The rings reached "WaitCalls": the modem is answering.
                state.waitingForCalls = false;
                deadline = steady_clock::now() + settings_.autoAnswerLimit;
                continue;
            }
            if (*result == ResultWord::connect)
                break;
            if (*result == ResultWord::noCarrier) {
                finishCall(kEndNoReplyInTime);
                return false;
            }
            if (*result == ResultWord::error) {
                status(receiveText(ReceiveText::noCarrier, s.english), StatusColour::red);
                if (s.playSound)
                    host_.playSound("Error.wav");
                {
                    finishCall(kEndFailure);
                    return false;
                }
            }
            // Anything else is not the answer yet.
            if (!deadline)
                deadline = steady_clock::now() + settings_.autoAnswerLimit;
        }
        state.waitingForCalls = false;
        return true;
    }
    state.waitingForCalls = false;
    if (!voiceAnswering_)
        return true;  // no voice functions: the connected line is taken as a fax call
    for (;;) {
        int result = voiceAnswering_(mode != 0 ? 2 : 0);
        if (result == 2) {
            completed_ = true;
            state.receiving = false;
            return false;
        }
        if (result == 3 && !cancelled())
            continue;
        if (result == 0 || result == 3) {
            state.receiving = false;
            return false;
        }
        return true;
    }
}

}  // namespace pelmar::engine
