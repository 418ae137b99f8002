// Voice mode for a session: the port speed, the voice class and caller ID.
#include <algorithm>

#include "pelmar/engine/trace_format.h"
#include "pelmar/engine/voice_session.h"

namespace pelmar::engine {

// Gives each stop reason a fixed name for the trace.
std::string_view voiceStopName(VoiceStop stop) {
    switch (stop) {
        case VoiceStop::none:
            return "none";
        case VoiceStop::endOfData:
            return "end of data";
        case VoiceStop::faxTone:
            return "fax tone";
        case VoiceStop::busy:
            return "busy";
        case VoiceStop::quiet:
            return "quiet";
        case VoiceStop::dialTone:
            return "dial tone";
        case VoiceStop::timeLimit:
            return "time limit";
        case VoiceStop::stopped:
            return "stopped";
        case VoiceStop::key:
            return "key";
        case VoiceStop::portFailed:
            return "port failed";
        case VoiceStop::noData:
            return "no data";
    }
    // A value outside the enumerators falls through the switch and is named "none".
    return "none";
}

VoiceSession::VoiceSession(Engine& engine, EngineHost& host, VoiceSettings settings)
    : engine_(engine), host_(host), settings_(std::move(settings)) {
    // Any wave format other than 1, 6, 7 or 49 is replaced by 17, so later code sees only these
    // five.
    if (settings_.outWaveFormat != 1 && settings_.outWaveFormat != 6 &&
        settings_.outWaveFormat != 7 && settings_.outWaveFormat != 49)
        settings_.outWaveFormat = 17;
}

void VoiceSession::install() {
    // The lambda captures this, so the session must outlive every call the engine makes through
    // the initialiser.
    engine_.setVoiceInitialiser([this](Engine&) { return initVoice(); });
}

ReplyLimit VoiceSession::wait(int milliseconds) const {
    // Scales by fixedWaitScale with a floor of 2 ms. For example, 5000 ms at a scale of 0.5 waits
    // 2500 ms, and a scale of 0 waits 2 ms.
    return ReplyLimit::after(std::chrono::milliseconds(
        std::max(2, static_cast<int>(milliseconds * engine_.settings().fixedWaitScale))));
}

bool VoiceSession::command(const std::string& text, int milliseconds) {
    engine_.sendModemCommand(text);
    // Callers judge the reply by engine_.lastResult(), not by this return value.
    return engine_.waitModemReply(wait(milliseconds));
}

void VoiceSession::traceEvent(std::string_view text) {
    if (engine_.settings().showTrace)
        host_.trace(eventLine(traceTimeNow(), std::string(text)));
}

void VoiceSession::showStatus(StatusText text, StatusColour colour, std::string_view suffix) {
    std::string line(statusText(text, engine_.settings().english));
    line += suffix;
    host_.showStatus(line, colour, false);
}

void VoiceSession::restorePort() {
    // The port is reset only if a voice speed was set in serial mode. voiceSpeed_ is cleared
    // either way, so a second call does nothing.
    if (engine_.settings().serialMode && voiceSpeed_ > 0)
        engine_.line().setSpeed(line::SerialPort::kOpenSpeed);
    voiceSpeed_ = 0;
}

bool VoiceSession::initVoice() {
    EngineState& state = engine_.state();
    ModemProfile& p = state.profile;
    // The family is read again from the profile, and every compression flag is cleared. A family
    // that setCompression reset to 0, or a compression chosen in an earlier session, therefore
    // does not carry over.
    family_ = p.family;
    chosen_.reset();
    compressionSet_ = false;
    listed_ = false;
    const InitOptions& options = state.savedOptions;
    line::LineAccess& line = engine_.line();

    // 1. The port's speed for voice data, read back: a port that refuses custom speeds ends
    // the search at the next standard one.
    if (engine_.settings().serialMode) {
        // The probe returns the speed the port reads back, or 0 when the port refuses it. A search
        // that finds nothing leaves voiceSpeed_ at 0.
        voiceSpeed_ = searchVoiceSpeed(family_, [&](int speed) {
                          return line.setSpeed(speed) ? line.speed() : 0;
                      }).value_or(0);
        if (voiceSpeed_ == 0)
            line.setSpeed(line::SerialPort::kOpenSpeed);
    }

    // 2. The voice class.
    if (p.hashCommandSet) {
        // Family 2 gets an extra command first. Its result is not checked, because lastResult
        // below holds only the class command's reply.
        if (family_ == 2)
            command("AT&R2&I0", 10000);
        // Family 3 omits ATS30=0; every other family sends it.
        command(family_ == 3 ? "AT#CLS=8#BDR=0" : "ATS30=0#CLS=8#BDR=0", 10000);
    } else {
        command("AT+FCLASS=8", 10000);
    }
    // Anything but OK to the class command counts as no voice.
    if (engine_.lastResult() != ResultWord::ok) {
        // 3. No voice: a voice session fails; answering goes on as fax.
        if (options.voiceSession)
            return false;
        // The flag is stored in the shared profile, so it outlasts this call.
        p.voiceUsable = false;
        // Sets auto-answer to the configured ring count, only when answering now in serial mode
        // without waiting for calls.
        if (engine_.settings().serialMode && options.answerNow && !options.waitForCalls)
            command("ATS0=" + std::to_string(engine_.settings().waitCalls), 10000);
        // Returns true so the engine goes on answering as fax.
        restorePort();
        return true;
    }
    const VoiceFamily& row = voiceFamily(family_);
    // Only a warning for 8-bit PCM on a port too slow for it; the session goes ahead.
    if (row.streamType == 1 && voiceSpeed_ > 0 &&
        voiceSpeed_ < streamBytesPerSecond(1, row.sampleRate) * 10)
        traceEvent(" < 8-bit PCM needs " + std::to_string(row.sampleRate * 10) +
                   " bit/s; the port gives " + std::to_string(voiceSpeed_) +
                   ": the sound may break up");

    // 4. Caller ID on an answered call (the modem reports it in English mode only).
    bool answering = options.answerNow || options.waitForCalls;
    // Caller ID is requested only when answering, in English mode and in serial mode.
    if (settings_.callerId && answering && engine_.settings().english &&
        engine_.settings().serialMode) {
        command(p.hashCommandSet ? "AT#CID=1" : "AT+VCID=1", 5000);
        // Set whatever the modem replied to the caller ID command.
        state.callerIdentityExpected = true;
    }
    return true;
}

}  // namespace pelmar::engine
