// Handing a voice call to fax in either direction, and voice calls of their own: dialled in
// voice mode or answered off hook.
#include "pelmar/engine/voice_session.h"

namespace pelmar::engine {

namespace {

// The fax answer's "ATA" waits for the modem's own carrier limit (S7) and a margin.
constexpr int kAnswerMarginMs = 10000;

bool connected(const Engine& engine, bool okCounts) {
    auto word = engine.lastResult();
    return word == ResultWord::connect || word == ResultWord::vcon ||
           (okCounts && word == ResultWord::ok);
}

}  // namespace

bool VoiceSession::switchToFax(const std::string& connectCommand) {
    restorePort();
    compressionSet_ = false;
    char faxClass = engine_.state().profile.faxClass;
    if (hashSet())
        command("AT#CLS=0", 10000);
    command(std::string("AT+FCLASS=") + (faxClass == '0' ? '1' : faxClass), 10000);
    // Never an endless wait: the modem gives up after S7 seconds, we a little later.
    engine_.sendModemCommand(connectCommand);
    return engine_.waitModemReply(ReplyLimit::after(
        std::chrono::milliseconds(engine_.settings().hangUpIn * 1000 + kAnswerMarginMs)));
}

bool VoiceSession::switchToFaxAnswer() {
    switchToFax("ATA");
    return connected(engine_, false);
}

bool VoiceSession::switchToFaxOriginate(bool tone) {
    switchToFax(tone ? "ATS6=1X3DT" : "ATS6=1X3DP");
    return connected(engine_, true);
}

bool VoiceSession::dialVoice(const std::string& number, bool tone) {
    showStatus(StatusText::dialing, StatusColour::normal);
    if (!hashSet())
        command("AT+VLS=0", 5000);
    engine_.sendModemCommand(std::string(tone ? "ATDT" : "ATDP") + number);
    engine_.waitModemReply(ReplyLimit::after(
        std::chrono::milliseconds(engine_.settings().hangUpIn * 1000 + kAnswerMarginMs)));
    return connected(engine_, false);
}

bool VoiceSession::answerVoice(int rings) {
    EngineState& state = engine_.state();
    state.waitingForCalls = true;
    EngineSettings s = engine_.settings();
    int saved = s.waitCalls;
    s.waitCalls = std::max(1, rings);
    engine_.setSettings(s);
    // Rings are counted by the reply wait; it ends at the ring limit.
    while (!state.cancel && state.ringCount < s.waitCalls)
        if (!engine_.waitModemReply(ReplyLimit::none()) && state.ringCount < s.waitCalls)
            break;
    state.waitingForCalls = false;
    s.waitCalls = saved;
    engine_.setSettings(s);
    if (state.cancel || state.ringCount < std::max(1, rings))
        return false;
    if (hashSet()) {
        command("AT#VLS=0", 5000);
        command("ATA", 10000);
        return connected(engine_, true);
    }
    command("AT+VLS=1", 5000);
    return connected(engine_, true);
}

void VoiceSession::beep(bool longBeep) {
    command(beepCommand(hashSet(), longBeep), 5000);
}

bool VoiceSession::startSpeakerphone() {
    const ModemProfile& p = engine_.state().profile;
    command((hashSet() ? "AT#VLS=" : "AT+VLS=") + std::to_string(p.voiceLineCode), 5000);
    if (!connected(engine_, true)) {
        showStatus(StatusText::initializationError, StatusColour::red);
        return false;
    }
    setSpeakerphoneGains(settings_.speakerGain, settings_.microphoneGain);
    speakerphoneCall_ = true;
    return true;
}

void VoiceSession::setSpeakerphoneGains(int speakerGain, int microphoneGain) {
    ModemProfile p = engine_.state().profile;
    p.family = family_;
    for (const std::string& gain : speakerphoneGainCommands(p, speakerGain, microphoneGain))
        command(gain, 5000);
}

}  // namespace pelmar::engine
