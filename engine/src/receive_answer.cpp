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
bool FaxReceiver::answer(ReceiveMode mode) {
    EngineState& state = engine_.state();
    const EngineSettings& s = engine_.settings();
    bool answering = mode == ReceiveMode::answer;
    t30Path_.enter(T30State::answering);
    bool voiceAnswers = !answering || (state.waitingForCalls && !s.serialMode &&
                                       state.profile.voiceUsable && voiceAnswering_);
    if (answering && !cancelled())
        status(receiveText(ReceiveText::waitingForCall, s.english));
    if (!answering || voiceAnswers)
        return answerByVoice(mode);
    // Waiting for calls on a serial port, the modem answers by itself after the rings: until
    // they come the wait has no end but Stop and the answering period's end. Once the modem
    // answers (or is told to with "ATA") it must connect in time.
    bool modemAnswers = state.waitingForCalls && s.serialMode;
    std::optional<steady_clock::time_point> deadline;
    if (!modemAnswers) {
        engine_.sendModemCommand("ATA");
        deadline = steady_clock::now() + settings_.autoAnswerLimit;
    }
    for (;;) {
        ReplyLimit limit = ReplyLimit::none();
        if (deadline)
            limit = ReplyLimit::until(*deadline);
        bool got = engine_.waitModemReply(limit);
        std::optional<ResultWord> result = engine_.lastResult();
        if (!got) {
            if (state.waitingForCalls && state.yieldWait)
                finishCall(kEndSilent);  // given way before any call: nothing to say
            else if (cancelled())
                finishCall(kEndCancelledOrCompleted);
            else
                finishCall(deadline ? kEndNoReplyInTime : kEndPortClosed);
            return false;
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
            finishCall(kEndFailure);
            return false;
        }
        // Anything else is not the answer yet.
        if (!deadline)
            deadline = steady_clock::now() + settings_.autoAnswerLimit;
    }
    state.waitingForCalls = false;
    return true;
}

bool FaxReceiver::answerByVoice(ReceiveMode mode) {
    EngineState& state = engine_.state();
    state.waitingForCalls = false;
    if (!voiceAnswering_)
        return true;  // no voice functions: the connected line is taken as a fax call
    for (int round = 0; round < kMaxVoiceRounds; ++round) {
        switch (voiceAnswering_(mode)) {
            case VoiceAnswer::fax:
                return true;
            case VoiceAnswer::messageTaken:
                completed_ = true;
                state.receiving = false;
                return false;
            case VoiceAnswer::failed:
                state.receiving = false;
                return false;
            case VoiceAnswer::runAgain:
                if (cancelled()) {
                    state.receiving = false;
                    return false;
                }
                break;
        }
    }
    // A dialogue that never decided: the call is ended as a failure, and the line is free.
    finishCall(kEndFailure);
    return false;
}

}  // namespace pelmar::engine
